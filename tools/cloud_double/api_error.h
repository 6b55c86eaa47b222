#pragma once

#include "http.h"

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QString>

namespace korvane::cloud_double {

// A refusal with its HTTP status and an upper-case code. The answer carries the message twice,
// at the top and inside `error`, because the program's screens read either place.
class ApiError : public AppError
{
public:
    ApiError(int status, QString code, QString message, Json extra = Json::object())
        : AppError(std::move(message))
        , m_status(status)
        , m_code(std::move(code))
        , m_extra(std::move(extra))
    { }

    int status() const { return m_status; }
    const QString &code() const { return m_code; }

    Json body() const
    {
        Json body = Json::object();
        body["message"] = message();
        body["error"]
                = Json { { "code", m_code.toStdString() }, { "message", message().toStdString() } };
        for (const auto &[key, value] : m_extra.items())
            body[key] = value;
        return body;
    }

    HttpResponse response() const { return HttpResponse::json(m_status, body()); }

private:
    int m_status;
    QString m_code;
    Json m_extra;
};

} // namespace korvane::cloud_double
