#pragma once

#include "platform/errors/diagnostics.h"

#include <QString>
#include <QtGlobal>

#include <exception>

class QMessageLogContext;

namespace korvane {

// Catches what no code handled, so that no failure goes unrecorded: Qt's own warnings and errors
// (the message handler), exceptions that reach the event loop (KorvaneApplication::notify, the
// top of detached tasks, guarded callbacks) and std::terminate. Each is written to the telemetry
// log, and through it to the crash reporter, under an error reference ("ERR-" and six hex digits)
// that the user can quote and that is the entry's correlation id.
class ErrorBoundary
{
public:
    // The reference of an error text: Jenkins' one-at-a-time hash over the UTF-16 code units,
    // finalised to 30 bits (0 becomes 1), modulo 0xFFFFFF, as six upper-case hex digits.
    // Stable across runs and machines: the same text always gives the same reference.
    static QString generateErrorReference(const QString &errorText);

    // Installs the Qt message handler and the terminate handler, once per process, after the
    // telemetry log is configured. Installing again changes nothing.
    static void install();

    // Qt's warnings, criticals and fatals: logged with their category and source position. Debug
    // and info messages pass through to the handler that was installed before.
    static void
    handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // An error nobody caught that reached the event loop; `where` names the place (an event
    // delivery, a task). Logged as critical, and the program goes on.
    static void reportUnhandledError(const ErrorInfo &error,
                                     const QString &stackTrace,
                                     const QString &where = {});

    // An error that ends the process (std::terminate): logged and sent as a fatal crash report.
    static void reportUncaughtError(const QString &errorText, const QString &stackText);

    // Runs `body`; whatever it throws is reported as unhandled instead of crossing the event loop.
    // For slots and timer callbacks.
    template<typename Body>
    static void guard(const QString &where, Body &&body) noexcept
    {
        try {
            std::forward<Body>(body)();
        } catch (...) {
            reportUnhandledError(
                    ErrorInfo::from(std::current_exception()), currentStackTrace(), where);
        }
    }
};

} // namespace korvane
