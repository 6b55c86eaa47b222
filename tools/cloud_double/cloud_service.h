#pragma once

#include "account_api.h"
#include "cloud_database.h"
#include "company_api.h"
#include "hardware_api.h"
#include "http.h"
#include "notifications_api.h"
#include "operations_api.h"
#include "product_image_api.h"
#include "realtime_hub.h"
#include "catalogs_api.h"
#include "releases_api.h"
#include "support_api.h"
#include "request_context.h"
#include "sync_api.h"
#include "test_control.h"
#include "whatsapp_pairing_api.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace korvane::cloud_double {

// Every call passes the same gate before its handler: the route, the client headers
// (protocol version, application version, Idempotency-Key on POST/PUT/DELETE), the bearer
// token that names the tenant, the JSON body, and the idempotency cache that answers a replayed
// key from its first result. Paths live under "/api/v1" except the sync paths, which carry
// their own "/api/v4", and the picture downloads under "/uploads/". "/__control/..." belongs to the
// test control and answers 404 unless the double was started with --test-control.
class CloudService
{
public:
    struct Options
    {
        bool testControl = false;
        // The program leaves x-app-version out until it knows its own version; a run for
        // development may let that through.
        bool allowMissingAppVersion = false;
        bool logRequests = false;
    };

    CloudService(const QString &dataFolder, Options options);

    HttpResponse handle(const HttpRequest &request);
    // A web-socket handshake (see HttpServer::Upgrade).
    std::optional<HttpResponse> upgrade(const HttpRequest &request, QTcpSocket *socket);

    AccountApi &accounts() { return m_accounts; }

private:
    enum class Access {
        Public, // no token needed; a token sent along is ignored (refresh sends the old one)
        Bearer, // a live token is required
        OptionalBearer, // anonymous is fine, but a token that is sent must be live
        PublicFile, // a plain download: no client headers are checked
    };
    struct Route
    {
        QByteArray method;
        QString path;
        bool prefix = false;
        Access access = Access::Bearer;
        bool jsonBody = false;
        bool multipart = false; // the logo upload sends no app version and no key
        std::function<HttpResponse(const RequestContext &)> handler;
        // The picture transfers send the bearer token and their own headers only.
        bool plainClient = false;
    };

    HttpResponse process(const HttpRequest &request);
    HttpResponse handleControl(const HttpRequest &request);
    const Route &route(const HttpRequest &request, QString &relativePath) const;
    void checkHeaders(const HttpRequest &request, const Route &route) const;
    std::optional<Session> authenticate(const HttpRequest &request, const Route &route);
    HttpResponse
    idempotent(const HttpRequest &request, const RequestContext &context, const Route &route);

    struct StoredReply
    {
        QString fingerprint;
        HttpResponse response;
    };

    Options m_options;
    CloudDatabase m_database;
    TestControl m_control;
    CompanyApi m_companies;
    AccountApi m_accounts;
    SyncApi m_sync;
    OperationsApi m_operations;
    NotificationsApi m_notifications;
    ProductImageApi m_productImages;
    HardwareApi m_hardware;
    RealtimeHub m_realtime;
    ReleasesApi m_releases;
    CatalogsApi m_catalogs;
    SupportApi m_support;
    WhatsappPairingApi m_whatsappPairing;
    QList<Route> m_routes;
    QHash<QString, StoredReply> m_replies;
    QList<QString> m_replyOrder;
};

} // namespace korvane::cloud_double
