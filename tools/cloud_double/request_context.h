#pragma once

#include "api_error.h"
#include "http.h"

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane::cloud_double {

// The signed-in caller behind a bearer token. The tenant is always the user's company, never a
// value the client sends.
struct Session
{
    QString sessionId;
    QString userId;
    QString companyId;
    QString role;
    bool active = true;
};

struct RequestContext
{
    const HttpRequest &request;
    std::optional<Session> session;
    Json body; // the JSON object of a JSON request, null otherwise
    QString origin; // "http://host:port" as the client addressed us

    const Session &caller() const
    {
        if (!session)
            throw ApiError(401, "UNAUTHORIZED", "Oturum gerekli.");
        return *session;
    }
};

// Body fields: texts must be JSON strings; a wrong type is the client's fault and says so.
inline std::optional<QString> optionalText(const Json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || body[key].is_null())
        return std::nullopt;
    if (!body[key].is_string())
        throw ApiError(400,
                       "VALIDATION_ERROR",
                       QStringLiteral("'%1' alanı metin olmalıdır.").arg(QLatin1String(key)));
    return body[key].get<QString>();
}

inline QString requiredText(const Json &body, const char *key)
{
    const auto value = optionalText(body, key);
    if (!value || value->trimmed().isEmpty())
        throw ApiError(400,
                       "VALIDATION_ERROR",
                       QStringLiteral("'%1' alanı zorunludur.").arg(QLatin1String(key)));
    return *value;
}

} // namespace korvane::cloud_double
