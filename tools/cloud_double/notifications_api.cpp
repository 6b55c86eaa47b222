/*
 * Checks a workstation's SMS report and acknowledges it without storing anything: the caller is
 * resolved first, then the four required texts must be present and not empty, or the answer is
 * 400.
 */
#include "notifications_api.h"

#include "api_error.h"

namespace korvane::cloud_double {

HttpResponse NotificationsApi::syncLocal(const RequestContext &context)
{
    context.caller();
    for (const char *key : { "recipient", "status", "channel", "client_message_id" }) {
        if (!context.body.value(key, Json()).is_string()
            || context.body[key].get<std::string>().empty())
            throw ApiError(400, "VALIDATION_ERROR",
                           QStringLiteral("'%1' zorunludur.").arg(QLatin1String(key)));
    }
    return HttpResponse::json(200, Json { { "recorded", true } });
}

} // namespace korvane::cloud_double
