#pragma once

#include "http.h"
#include "request_context.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane::cloud_double {

// The vendor's help desk and its crash-report intake. Tickets are kept with the caller's company
// and user; crash reports arrive at a store address of their own (what a crash-report project
// address on this double resolves to) and must carry the reporter's key header.
class SupportApi
{
public:
    // The path crash reports are posted to starts with this; the project's address is
    // "http://<key>@host:port/crash-reports/<project>".
    static constexpr QLatin1StringView CrashReportPrefix { "/crash-reports/" };

    // {subject, message, priority, category, user_name, user_email}: 201 {id, status: "open"}.
    HttpResponse createTicket(const RequestContext &context);
    // One report event (JSON): 200 {id}. 401 without the X-Sentry-Auth key, 400 for a body that
    // is no JSON object.
    HttpResponse ingestCrashReport(const HttpRequest &request);

    // The control: "support/tickets" and "crash-reports". nullopt for other names.
    std::optional<HttpResponse> handleControl(const QString &name, const Json &args) const;
    void reset();

private:
    QList<Json> m_tickets;
    QList<Json> m_crashReports;
};

} // namespace korvane::cloud_double
