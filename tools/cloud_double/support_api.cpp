/*
 * Collects support tickets and crash reports in two lists and gives them back through the control.
 * A ticket needs a signed-in caller, whose company and user are stored with it; a crash report is
 * admitted by its header instead of a session. Both lists grow until reset.
 */
#include "support_api.h"

#include <QDateTime>
#include <QUuid>

namespace korvane::cloud_double {

// The session, the required texts and the types of the optional fields are all checked before the
// append, so a refused request leaves no ticket behind.
HttpResponse SupportApi::createTicket(const RequestContext &context)
{
    const Session &caller = context.caller();
    const QString subject = requiredText(context.body, "subject");
    const QString message = requiredText(context.body, "message");
    Json ticket = Json::object();
    ticket["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ticket["company_id"] = caller.companyId;
    ticket["user_id"] = caller.userId;
    ticket["subject"] = subject;
    ticket["message"] = message;
    ticket["priority"] = optionalText(context.body, "priority").value_or(QStringLiteral("normal"));
    ticket["category"] = optionalText(context.body, "category").value_or(QString());
    ticket["user_name"] = optionalText(context.body, "user_name").value_or(QString());
    ticket["user_email"] = optionalText(context.body, "user_email").value_or(QString());
    ticket["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_tickets.append(ticket);
    return HttpResponse::json(201, Json { { "id", ticket["id"] }, { "status", "open" } });
}

// Refusals are returned as responses here, where createTicket() throws them. The header is checked
// before the body is parsed, so a request that fails both checks gets the 401.
HttpResponse SupportApi::ingestCrashReport(const HttpRequest &request)
{
    if (!request.header("X-Sentry-Auth").contains("sentry_key="))
        return ApiError(401, "UNAUTHORIZED", "Rapor anahtarı eksik.").response();
    const auto parsed = json::parse(request.body);
    if (!parsed || !parsed->is_object())
        return ApiError(400, "INVALID_BODY", "Rapor bir JSON nesnesi olmalıdır.").response();
    Json report = Json::object();
    report["path"] = request.path;
    report["event"] = *parsed;
    m_crashReports.append(report);
    // The answer repeats the event's own id, or an empty text when it has none.
    return HttpResponse::json(200, Json { { "id", parsed->value("event_id", Json("")) } });
}

std::optional<HttpResponse> SupportApi::handleControl(const QString &name, const Json &) const
{
    const auto list = [](const QList<Json> &items) {
        Json all = Json::array();
        for (const Json &item : items)
            all.push_back(item);
        return all;
    };
    if (name == QLatin1String("support/tickets"))
        return HttpResponse::json(200, Json { { "tickets", list(m_tickets) } });
    if (name == QLatin1String("crash-reports"))
        return HttpResponse::json(200, Json { { "reports", list(m_crashReports) } });
    return std::nullopt;
}

void SupportApi::reset()
{
    m_tickets.clear();
    m_crashReports.clear();
}

} // namespace korvane::cloud_double
