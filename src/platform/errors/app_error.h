#pragma once

#include <QString>

#include <exception>
#include <string>

namespace korvane {

// Base of the program's own exceptions: a Turkish (user-facing) or technical message kept as
// QString, with what() giving its UTF-8 form so logs and matchers see the same text.
class AppError : public std::exception
{
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A call with an argument outside what the operation accepts.
class ArgumentError : public AppError
{
public:
    using AppError::AppError;
};

// A call at a moment the object's state does not allow.
class StateError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
