#pragma once

#include "http_double/http_server.h"
#include "infrastructure/services/gib_earsiv_client.h"
#include "portal_double/portal_service.h"

#include <QNetworkAccessManager>

#include <memory>

namespace korvane::test {

// The portal double inside the test's own event loop, one account known ("kasa01" / "Gizli+1"),
// and the settings that point both portals at it.
class PortalDouble
{
public:
    PortalDouble()
        : server([this](const http_double::HttpRequest &request) { return service.handle(request); },
                 [](const http_double::HttpRequest &, QTcpSocket *) {
                     return std::optional(http_double::HttpResponse::json(400, Json::object()));
                 })
    {
        service.addUser(QStringLiteral("kasa01"), QStringLiteral("Gizli+1"));
        server.listen(0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    GibPortalSettings settings(int timeoutMs = 5000) const
    {
        GibPortalSettings settings;
        settings.productionBaseUrl = baseUrl();
        settings.testBaseUrl = baseUrl() + QStringLiteral("/");
        settings.answerTimeout = std::chrono::milliseconds(timeoutMs);
        settings.inactivityTimeout = std::chrono::milliseconds(timeoutMs);
        return settings;
    }
    std::shared_ptr<GibEArsivClient> client(bool testMode = false, int timeoutMs = 5000) const
    {
        return std::make_shared<GibEArsivClient>(network, settings(timeoutMs), testMode);
    }
    // Requests the double refused as breaking the protocol.
    QStringList violations() const
    {
        QStringList found;
        for (const auto &request : service.requests()) {
            if (!request.violation.isEmpty())
                found << request.cmd + QStringLiteral(": ") + request.violation;
        }
        return found;
    }

    portal_double::PortalService service;
    http_double::HttpServer server;
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

} // namespace korvane::test
