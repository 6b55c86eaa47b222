#pragma once

#include "http_double/http_server.h"
#include "infrastructure/earchive/gib_earsiv_client.h"
#include "infrastructure/security/secret_store.h"
#include "portal_double/portal_service.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <memory>
#include <optional>

namespace korvane::test {

// A credential store in memory; `available` false makes it answer as a locked keyring does.
class MemorySecretStore final : public SecretStore
{
public:
    QMap<QString, QByteArray> secrets;
    bool available = true;

    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        if (!available)
            throw SecretStoreUnavailable(QStringLiteral("no keyring"));
        if (!secrets.contains(key))
            co_return std::nullopt;
        co_return secrets.value(key);
    }
    QCoro::Task<void> write(QString key, QByteArray secret) override
    {
        if (!available)
            throw SecretStoreUnavailable(QStringLiteral("no keyring"));
        secrets.insert(key, secret);
        co_return;
    }
};

// The portal double inside the test's own event loop, one account known ("kasa01" / "Gizli+1"),
// and the settings that point both portals at it. With `tls` it serves HTTPS as "localhost".
class PortalDouble
{
public:
    explicit PortalDouble(std::optional<QSslConfiguration> tls = std::nullopt)
        : server([this](const http_double::HttpRequest &request) { return service.handle(request); },
                 [](const http_double::HttpRequest &, QTcpSocket *) {
                     return std::optional(http_double::HttpResponse::json(400, Json::object()));
                 })
        , m_tls(tls.has_value())
    {
        service.addUser(QStringLiteral("kasa01"), QStringLiteral("Gizli+1"));
        if (tls)
            server.useTls(*tls);
        server.listen(0);
    }

    QString baseUrl() const
    {
        return m_tls ? QStringLiteral("https://localhost:%1").arg(server.port())
                     : QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    }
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

private:
    bool m_tls = false;
};

} // namespace korvane::test
