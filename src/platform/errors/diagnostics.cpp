/*
 * Describes errors as text: a readable type name, the message and, with glibc, a stack trace. A
 * stored exception is rethrown to reach its real type, which is then turned into a name.
 */
#include "platform/errors/diagnostics.h"

#include <QStringList>

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace korvane {

QString typeName(const std::type_info &type)
{
    QString name;
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns malloc memory, hence std::free. If it fails, the raw name is used.
    std::unique_ptr<char, void (*)(void *)> demangled(
            abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
#else
    name = QString::fromUtf8(type.name());
    for (const char *prefix : { "class ", "struct " }) {
        if (name.startsWith(QLatin1String(prefix)))
            name.remove(0, int(qstrlen(prefix)));
    }
#endif
    // Only the leading namespace goes: `korvane::crypto::CryptoError` becomes
    // `crypto::CryptoError`.
    static const QString ours = QStringLiteral("korvane::");
    if (name.startsWith(ours))
        name.remove(0, ours.size());
    return name;
}

ErrorInfo::ErrorInfo(const std::exception &error)
    : type(typeName(typeid(error)))
    , text(QString::fromUtf8(error.what()))
{ }

ErrorInfo ErrorInfo::from(const std::exception_ptr &error)
{
    if (!error)
        return { QStringLiteral("UnknownError"), QStringLiteral("no exception") };
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Caught by reference, so typeid in the constructor sees the thrown class and not
        // std::exception.
        return ErrorInfo(e);
    } catch (...) {
        return { QStringLiteral("UnknownError"),
                 QStringLiteral("a value that is not an exception") };
    }
}

QString currentStackTrace(int skipFrames)
{
#if defined(__GLIBC__)
    void *frames[64];
    const int count = backtrace(frames, 64);
    // The pointers and their strings share one allocation, so a single free releases both. Frames
    // beyond the 64 collected are missing from the trace.
    std::unique_ptr<char *, void (*)(void *)> symbols(backtrace_symbols(frames, count), std::free);
    if (!symbols)
        return {};
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1 + skipFrames; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols.get()[i]);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skipFrames)
    return {};
#endif
}

} // namespace korvane
