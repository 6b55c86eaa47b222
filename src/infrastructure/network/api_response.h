#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// One answer of the cloud API: the HTTP status and the body as text.
class ApiResponse
{
public:
    ApiResponse(int statusCode, QString body)
        : m_statusCode(statusCode)
        , m_body(std::move(body))
    { }

    // Decodes raw body bytes by the charset the Content-Type names; without one, UTF-8 for
    // application/json and ISO-8859-1 for any other type or no type at all (as HTTP/1.1 says).
    // A charset the platform does not know is read as ISO-8859-1, which accepts every byte.
    static ApiResponse
    fromBytes(int statusCode, const QByteArray &contentType, const QByteArray &bytes);

    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    bool isSuccess() const { return m_statusCode >= 200 && m_statusCode <= 299; }

    // The body parsed as any JSON value; throws ApiException (with this status and body) when the
    // body is not JSON, so a proxy's HTML page reads as a failed exchange.
    Json json() const;

private:
    int m_statusCode;
    QString m_body;
};

} // namespace korvane
