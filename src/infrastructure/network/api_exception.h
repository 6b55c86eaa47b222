#pragma once

#include "platform/errors/app_error.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace korvane {

// A failed exchange with the cloud API. Callers show message(); other parts of the program
// recognise failures by the text form ("ApiException: <message> (Status: <status or null>)"),
// which what() and toString() give, so that form is fixed.
class ApiException final : public AppError
{
public:
    ApiException(QString message,
                 std::optional<int> status = std::nullopt,
                 std::optional<QString> body = std::nullopt);

    std::optional<int> status() const noexcept { return m_status; }
    const std::optional<QString> &body() const noexcept { return m_body; }

    QString toString() const { return QString::fromStdString(m_text); }
    // The text the service gave with its refusal: the JSON body's "message", else its
    // "error"."message"; none for a body without one.
    std::optional<QString> serverMessage() const;
    const char *what() const noexcept override { return m_text.c_str(); }

    // The session has been given up: nothing goes out until a new sign-in.
    static ApiException sessionExpired();
    // No answer (or no further bytes of one) within the client's limit.
    static ApiException timeout();
    // An answer still arriving when the call's whole time ran out (status 408, as a time-out).
    static ApiException deadlineExceeded(std::chrono::milliseconds deadline);
    // An answer announcing or bringing more than the call accepts (no status: nothing usable
    // came).
    static ApiException answerTooLarge(qint64 maxBytes);
    // A failure of the transport (connection, TLS, reading the answer).
    static ApiException networkError(const QString &detail);

private:
    std::optional<int> m_status;
    std::optional<QString> m_body;
    std::string m_text;
};

} // namespace korvane
