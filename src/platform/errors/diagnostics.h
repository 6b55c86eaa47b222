#pragma once

#include <QString>

#include <exception>
#include <typeinfo>

namespace korvane {

// The readable name of a class, without our namespace ("SaleCreatedEvent", "std::out_of_range").
QString typeName(const std::type_info &type);

// What a log entry or a crash report says about a failure: the failing class and its text.
struct ErrorInfo
{
    QString type;
    QString text;

    ErrorInfo(QString type, QString text)
        : type(std::move(type))
        , text(std::move(text))
    { }
    // Implicit on purpose: every `catch (const std::exception &e)` can hand `e` on as it is.
    ErrorInfo(const std::exception &error); // NOLINT(google-explicit-constructor)

    // Describes the exception held by `error` (for `catch (...)`); a null pointer or a thrown
    // value that is not a std::exception is named as such.
    static ErrorInfo from(const std::exception_ptr &error);

    // "Type: text", the form the expected-condition filter reads.
    QString describe() const { return type + QStringLiteral(": ") + text; }
};

// The calling thread's stack, one frame a line, where the platform can give it; empty otherwise.
// Exceptions carry no stack of their own, so a handler records the stack at the point it caught.
QString currentStackTrace(int skipFrames = 0);

} // namespace korvane
