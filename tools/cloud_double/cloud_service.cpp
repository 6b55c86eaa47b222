/*
 * Takes each HTTP request of the double to the API object that answers it. The constructor fills a
 * route table once; handle() sends control calls to handleControl() and other calls through
 * process(), where the matched route decides which headers, token and body are demanded. Steps
 * refuse by throwing ApiError, which guarded() turns into an answer, so a handler runs only after
 * the checks before it have passed. Scripts from the test control wrap around process() from
 * outside, and the store of replayed answers sits inside it, directly around the handler.
 */
#include "cloud_service.h"

#include "api_error.h"

#include "platform/crypto/digest.h"

#include <SQLiteCpp/Exception.h>

#include <cstdio>

namespace korvane::cloud_double {
namespace {

// Upper bound of the replay store; beyond it idempotent() drops the oldest entry first.
constexpr qsizetype MaxStoredReplies = 10000;
constexpr QLatin1StringView ControlPrefix("/__control/");
constexpr QLatin1StringView V1Prefix("/api/v1/");
// route() compares paths under this prefix and under the uploads prefix whole, so their table
// entries are written out in full, while the others omit "/api/v1".
constexpr QLatin1StringView SyncPrefix("/api/v4/sync/");
constexpr QLatin1StringView UploadsPrefix("/uploads/");
constexpr QLatin1StringView ProductImagesPrefix("/uploads/product-images/");

// A control flag given as a JSON boolean or, in a query, as the text "true".
bool flag(const Json &args, const char *key)
{
    // The test for the key comes first because reading a missing key of a const object is not
    // allowed. Other values count as false, so "enabled=1" in a query does not switch anything on.
    return args.contains(key) && (args[key] == true || args[key] == "true");
}

// Runs a handler and turns what it throws into the JSON answer of a refusal or a 500.
template<typename Handler>
HttpResponse guarded(Handler handler)
{
    // Because the whole of process() runs in here, a refusal thrown at any depth ends the request
    // without the later steps running.
    try {
        return handler();
    } catch (const ApiError &error) {
        return error.response();
    } catch (const std::exception &error) {
        // Other exceptions, a SQLite error for one, become a 500 that carries their text.
        return ApiError(500, "INTERNAL_ERROR", QString::fromUtf8(error.what())).response();
    }
}

// PATCH is left out: it passes checkHeaders() without a key, and idempotent() ignores a key sent
// with it, so a repeated PATCH runs its handler again.
bool needsIdempotencyKey(const QByteArray &method)
{
    return method == "POST" || method == "PUT" || method == "DELETE";
}

Json parseJsonBody(const QByteArray &body)
{
    // An empty or blank body counts as an empty object, so a POST without arguments need not send
    // "{}".
    if (body.trimmed().isEmpty())
        return Json::object();
    const auto parsed = json::parse(body);
    if (!parsed)
        throw ApiError(400, "INVALID_JSON", "İstek gövdesi geçerli JSON değil.");
    // Arrays and bare values are refused here, which lets handlers look up keys without first
    // checking the type.
    if (!parsed->is_object())
        throw ApiError(400, "INVALID_BODY", "İstek gövdesi bir JSON nesnesi olmalıdır.");
    return *parsed;
}

} // namespace

// Members are built in the order the class declares them, so the database, the control and the
// companies must stay declared before the objects that take them here. The handlers below capture
// this, so the service must stay at one address once built.
CloudService::CloudService(const QString &dataFolder, Options options)
    : m_options(options)
    , m_database(dataFolder)
    , m_control(options.testControl)
    , m_companies(m_database)
    , m_accounts(m_database, m_companies, m_control)
    , m_sync(m_database, m_control)
    , m_operations(m_database, m_control)
    , m_productImages(m_database)
{
    // Passes changes reported by the sync API on to the realtime hub. The hub is declared after
    // m_sync and does not exist yet while m_sync is built, but all members are ready once this
    // body runs.
    m_sync.setChangeListener([this](const QString &companyId, const Json &change) {
        m_realtime.publishChange(companyId, change);
    });
    using C = const RequestContext &;
    // Builds an exact-path route that is neither multipart nor a plain client. Routes that need a
    // prefix match or one of those flags are appended directly. Order counts in both cases, since
    // route() returns the first entry that fits.
    const auto add = [this](QByteArray method,
                            QString path,
                            Access access,
                            bool json,
                            std::function<HttpResponse(C)> handler) {
        m_routes.append(Route { std::move(method),
                                std::move(path),
                                false,
                                access,
                                json,
                                false,
                                std::move(handler) });
    };
    // Public lifts the token only: the protocol version, the application version and the
    // Idempotency-Key are still demanded from these calls.
    add("POST", "/auth/register", Access::Public, true, [this](C c) {
        return m_accounts.registerCompany(c);
    });
    add("POST", "/auth/login", Access::Public, true, [this](C c) { return m_accounts.login(c); });
    add("POST", "/auth/refresh", Access::Public, true, [this](C c) {
        return m_accounts.refresh(c);
    });
    add("POST", "/auth/logout", Access::Public, true, [this](C c) { return m_accounts.logout(c); });
    add("POST", "/auth/forgot-password", Access::Public, true, [this](C c) {
        return m_accounts.forgotPassword(c);
    });
    add("POST", "/auth/reset-password", Access::Public, true, [this](C c) {
        return m_accounts.resetPassword(c);
    });
    add("POST", "/auth/recovery/authorize-code", Access::Public, true, [this](C c) {
        return m_accounts.authorizeRecoveryCode(c);
    });
    add("POST", "/auth/recovery/claim", Access::Public, true, [this](C c) {
        return m_accounts.claimRecovery(c);
    });
    add("POST", "/auth/change-password", Access::Bearer, true, [this](C c) {
        return m_accounts.changePassword(c);
    });
    // authenticate() compares this path by its text to let a deactivated user through, so the two
    // have to change together.
    add("GET", "/users/me", Access::Bearer, false, [this](C c) { return m_accounts.me(c); });
    add("PATCH", "/users/me", Access::Bearer, true, [this](C c) { return m_accounts.updateMe(c); });
    add("GET", "/company", Access::Bearer, false, [this](C c) { return m_companies.get(c); });
    add("PATCH", "/company", Access::Bearer, true, [this](C c) { return m_companies.patch(c); });
    // The body is not parsed as JSON; the handler reads it raw from the request. The multipart
    // flag waives the application version and the key, but not the protocol version.
    m_routes.append(
            Route { "POST", "/company/logo", false, Access::Bearer, false, true, [this](C c) {
                       return m_companies.uploadLogo(c);
                   } });
    // The handler gets the last path segment: "/api/v1/company/logo/abc" gives "abc".
    m_routes.append(
            Route { "GET", "/company/logo/", true, Access::PublicFile, false, false, [this](C c) {
                       return m_companies.logo(c.request.path.section(QLatin1Char('/'), -1));
                   } });
    // The closing true sets plainClient, which is declared after the handler. It waives the client
    // header checks, while Bearer still demands a token.
    m_routes.append(Route { "POST",
                            "/products/image",
                            false,
                            Access::Bearer,
                            false,
                            false,
                            [this](C c) { return m_productImages.upload(c); },
                            true });
    // Everything after the prefix is passed on, slashes included: "/uploads/product-images/7/a"
    // gives "7/a".
    m_routes.append(Route { "GET",
                            ProductImagesPrefix,
                            true,
                            Access::Bearer,
                            false,
                            false,
                            [this](C c) {
                                return m_productImages.download(
                                        c, c.request.path.mid(ProductImagesPrefix.size()));
                            },
                            true });
    add("POST", "/realtime/ticket", Access::Bearer, true, [this](C c) {
        return m_realtime.issueTicket(c);
    });
    add("GET", "/remote-config", Access::OptionalBearer, false, [this](C c) {
        return m_operations.remoteConfig(c);
    });
    add("GET", "/analytics/export", Access::Bearer, false, [this](C c) {
        return m_operations.analyticsExport(c);
    });
    add("POST", "/support/tickets", Access::Bearer, true, [this](C c) {
        return m_support.createTicket(c);
    });
    add("POST", "/telemetry/upload", Access::Bearer, true, [this](C c) {
        return m_operations.uploadTelemetry(c);
    });
    add("POST", "/whatsapp/events", Access::Bearer, true, [this](C c) {
        return m_operations.whatsappEvent(c);
    });
    add("POST", "/notifications/sync-local", Access::Bearer, true, [this](C c) {
        return m_notifications.syncLocal(c);
    });
    add("GET", "/whatsapp/evolution/qr", Access::Bearer, false, [this](C c) {
        return m_whatsappPairing.qr(c);
    });
    add("GET", "/whatsapp/evolution/status", Access::Bearer, false, [this](C c) {
        return m_whatsappPairing.status(c);
    });
    add("POST", "/whatsapp/evolution/disconnect", Access::Bearer, true, [this](C c) {
        return m_whatsappPairing.disconnect(c);
    });

    // The release check goes out through the updater's own client: a bearer token at most,
    // which the double does not need.
    m_routes.append(Route { "GET",
                            "/releases/check",
                            false,
                            Access::Public,
                            false,
                            false,
                            [this](C c) { return m_releases.check(c); },
                            true });
    m_routes.append(Route { "GET",
                            "/releases/file/",
                            true,
                            Access::PublicFile,
                            false,
                            false,
                            [this](C c) {
                                return m_releases.download(
                                        c, c.request.path.section(QLatin1Char('/'), -1));
                            } });
    add("GET", "/catalogs/ready", Access::Bearer, false, [this](C c) {
        return m_catalogs.metadata(c);
    });
    // The catalogue file comes through the program's own download, which sends the bearer
    // token and the Accept header only.
    m_routes.append(Route { "GET",
                            "/catalogs/ready/download",
                            false,
                            Access::Bearer,
                            false,
                            false,
                            [this](C c) { return m_catalogs.download(c); },
                            true });
    add("POST", "/api/v4/sync/push", Access::Bearer, true, [this](C c) { return m_sync.push(c); });
    add("GET", "/api/v4/sync/pull", Access::Bearer, false, [this](C c) { return m_sync.pull(c); });
    add("GET", "/api/v4/sync/bootstrap", Access::Bearer, false, [this](C c) {
        return m_sync.bootstrap(c);
    });
    add("POST", "/api/v4/sync/operational-reset", Access::Bearer, true, [this](C c) {
        return m_sync.operationalReset(c);
    });
    add("POST", "/api/v4/sync/catalog-reset", Access::Bearer, true, [this](C c) {
        return m_sync.catalogReset(c);
    });
    add("POST", "/api/v4/sync/device-activation", Access::Bearer, true, [this](C c) {
        return m_sync.deviceActivation(c);
    });
    add("PUT", "/api/v4/sync/device-hardware-profile", Access::Bearer, true, [this](C c) {
        return m_sync.putDeviceHardwareProfile(c);
    });
    add("POST", "/api/v4/sync/device-hardware-profile/restore", Access::Bearer, true, [this](C c) {
        return m_sync.restoreDeviceHardwareProfile(c);
    });
    add("PUT", "/api/v4/sync/shared-hardware/presence", Access::Bearer, true, [this](C c) {
        return m_hardware.publishPresence(c);
    });
    add("POST", "/api/v4/sync/shared-hardware/list", Access::Bearer, true, [this](C c) {
        return m_hardware.list(c);
    });
    add("POST", "/api/v4/sync/hardware-jobs", Access::Bearer, true, [this](C c) {
        return m_hardware.queueJob(c);
    });
    add("POST", "/api/v4/sync/hardware-jobs/claim", Access::Bearer, true, [this](C c) {
        return m_hardware.claim(c);
    });
    // Takes what follows the slash as a job action, such as "42/done". The exact claim route has
    // to stay above this one; below it, "claim" would match the prefix and be handled as a job.
    m_routes.append(Route { "POST", "/api/v4/sync/hardware-jobs/", true, Access::Bearer, true,
                            false, [this](C c) {
                                constexpr QLatin1StringView jobs("/api/v4/sync/hardware-jobs/");
                                return m_hardware.jobAction(c, c.request.path.mid(jobs.size()));
                            } });
}

std::optional<HttpResponse> CloudService::upgrade(const HttpRequest &request, QTcpSocket *socket)
{
    // Handshakes are recorded like API calls, but no script is taken for them and the route table
    // is not consulted; the hub alone decides on them.
    m_control.record(request);
    return m_realtime.upgrade(request, socket);
}

HttpResponse CloudService::handle(const HttpRequest &request)
{
    HttpResponse response;
    // Control calls are neither recorded nor matched against scripts, so a test can still steer
    // the double while a script is waiting.
    if (request.path.startsWith(ControlPrefix)) {
        response = handleControl(request);
    } else {
        m_control.record(request);
        const auto script = m_control.takeScript(request);
        std::optional<HttpResponse> real;
        // A script without the handle flag replaces the call: no handler runs, nothing is stored,
        // and shape() receives an empty optional.
        if (!script || script->handle)
            real = process(request);
        // Without a script process() has always run, so real holds a value here. Shaping comes
        // after the reply was stored, so a retry with the same key that meets no script gets the
        // real answer, even if the first one was distorted.
        response = script ? TestControl::shape(*script, std::move(real)) : std::move(*real);
    }
    // The status printed is the one after shaping, which may differ from what the handler
    // returned.
    if (m_options.logRequests) {
        std::fprintf(stderr,
                     "%s %s -> %d\n",
                     request.method.constData(),
                     request.target.constData(),
                     response.status);
        std::fflush(stderr);
    }
    return response;
}

HttpResponse CloudService::process(const HttpRequest &request)
{
    // Crash reports come from the reporter's own client, which sends none of the API's headers.
    if (request.path.startsWith(SupportApi::CrashReportPrefix))
        return guarded([&] { return m_support.ingestCrashReport(request); });
    return guarded([&]() -> HttpResponse {
        QString relativePath;
        // The route comes first because it decides which checks apply. Headers are checked before
        // the token, so a call that lacks both gets the 400, and a body is parsed only for a
        // caller who got past both.
        const Route &found = route(request, relativePath);
        checkHeaders(request, found);
        RequestContext context { request, authenticate(request, found), Json(), QString() };
        const QByteArray host = request.header("Host");
        context.origin = QStringLiteral("http://")
                + QString::fromLatin1(host.isEmpty() ? QByteArray("127.0.0.1") : host);
        // On other routes the context's body stays a JSON null, and handlers have to read the raw
        // request instead.
        if (found.jsonBody)
            context.body = parseJsonBody(request.body);
        return idempotent(request, context, found);
    });
}

// Returns a reference into m_routes, which stays valid because the table is not changed after
// construction.
const CloudService::Route &CloudService::route(const HttpRequest &request,
                                               QString &relativePath) const
{
    const QString &path = request.path;
    // Cutting one character less than the prefix keeps the slash: "/api/v1/auth/login" becomes
    // "/auth/login". Without the check for "/api/", a path such as "/api/v1/api/v4/sync/push"
    // would be cut down to a valid sync path and accepted.
    if (path.startsWith(SyncPrefix) || path.startsWith(UploadsPrefix))
        relativePath = path;
    else if (path.startsWith(V1Prefix) && !path.mid(V1Prefix.size() - 1).startsWith(u"/api/"))
        relativePath = path.mid(V1Prefix.size() - 1); // a doubled version segment is no path
    else
        throw ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen adres: ") + path);
    // Tells a wrong method from an unknown address: GET on "/api/v1/auth/login" gives 405, a path
    // that is not in the table 404.
    bool pathKnown = false;
    for (const Route &candidate : m_routes) {
        // A prefix entry needs at least one character after it, so "/company/logo/" alone does not
        // match.
        const bool matches = candidate.prefix ? relativePath.startsWith(candidate.path)
                        && relativePath.size() > candidate.path.size()
                                              : relativePath == candidate.path;
        if (!matches)
            continue;
        // The search goes on after a wrong method, since one path may have several entries, as
        // "/company" has for GET and PATCH.
        pathKnown = true;
        if (candidate.method == request.method)
            return candidate;
    }
    if (pathKnown)
        throw ApiError(
                405, "METHOD_NOT_ALLOWED", QStringLiteral("Bu adres bu yöntemi kabul etmez."));
    throw ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen adres: ") + path);
}

void CloudService::checkHeaders(const HttpRequest &request, const Route &route) const
{
    if (route.access == Access::PublicFile || route.plainClient)
        return;
    const auto missing = [](const char *name) {
        return ApiError(400,
                        "MISSING_HEADER",
                        QStringLiteral("Eksik başlık: %1").arg(QLatin1String(name)),
                        Json { { "header", name } });
    };
    // An absent header and an unreadable one get different codes: none at all is MISSING_HEADER,
    // while an empty value or "abc" is INVALID_HEADER.
    if (!request.hasHeader("x-sync-protocol-version"))
        throw missing("x-sync-protocol-version");
    bool ok = false;
    const int version = request.header("x-sync-protocol-version").trimmed().toInt(&ok);
    if (!ok)
        throw ApiError(400,
                       "INVALID_HEADER",
                       QStringLiteral("x-sync-protocol-version bir tam sayı olmalıdır."),
                       Json { { "header", "x-sync-protocol-version" } });
    // A version equal to the minimum passes. The answer names the minimum, so the client can tell
    // which version it needs.
    if (version < m_control.minProtocolVersion())
        throw ApiError(426,
                       "PROTOCOL_UPGRADE_REQUIRED",
                       QStringLiteral("Senkronizasyon protokolü %1 gerekli.")
                               .arg(m_control.minProtocolVersion()),
                       Json { { "min_protocol_version", m_control.minProtocolVersion() } });
    // The Core Next sync client names its device in headers and sends neither an application
    // version nor a key; the logo upload sends neither either.
    const bool ownClient = route.multipart || request.hasHeader("x-device-activation-id");
    // The option waives the application version only; the key below is still demanded. A header of
    // blanks counts as missing in both checks.
    if (!ownClient && !m_options.allowMissingAppVersion
        && request.header("x-app-version").trimmed().isEmpty())
        throw missing("x-app-version");
    if (!ownClient && needsIdempotencyKey(request.method)
        && request.header("Idempotency-Key").trimmed().isEmpty())
        throw missing("Idempotency-Key");
}

// Returns a session or throws on Bearer routes, so their handlers can count on one. On
// OptionalBearer routes it may be empty, and on public ones it always is, even when a token was
// sent.
std::optional<Session> CloudService::authenticate(const HttpRequest &request, const Route &route)
{
    if (route.access == Access::Public || route.access == Access::PublicFile)
        return std::nullopt;
    const QByteArray header = request.header("Authorization").trimmed();
    if (header.isEmpty() && route.access == Access::OptionalBearer)
        return std::nullopt;
    if (header.isEmpty())
        throw ApiError(401, "UNAUTHORIZED", "Oturum gerekli.");
    std::optional<Session> session;
    // The scheme is compared without regard to case. Any other scheme leaves the session empty and
    // ends in the same 401 as an expired token.
    if (header.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        session = m_accounts.authenticate(QString::fromLatin1(header.mid(7).trimmed()));
    if (!session)
        throw ApiError(401, "INVALID_TOKEN", "Oturum anahtarı geçersiz veya süresi dolmuş.");
    // A switched-off user may still read its own record, which is how the program learns of it.
    const bool ownRecord = request.method == "GET" && route.path == QLatin1String("/users/me");
    // This holds for OptionalBearer routes too once a token is sent. Only the GET of the own
    // record is exempt; a PATCH of it is refused.
    if (!session->active && !ownRecord)
        throw ApiError(403,
                       "USER_DEACTIVATED",
                       "Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
    return session;
}

HttpResponse CloudService::idempotent(const HttpRequest &request,
                                      const RequestContext &context,
                                      const Route &route)
{
    const QString key = QString::fromLatin1(request.header("Idempotency-Key").trimmed());
    // Calls without a key run the handler each time. That includes the clients whose headers
    // checkHeaders() waives.
    if (key.isEmpty() || !needsIdempotencyKey(request.method))
        return route.handler(context);
    // Keys are the caller's: the same key from another tenant is another request.
    const QString scope = (context.session ? context.session->userId : QStringLiteral("-"))
            + QLatin1Char(' ') + key;
    // Covers the method, the target with its query, and the body, so a key reused for anything
    // else is noticed. Hashing the body keeps the stored entry short even for large uploads.
    const QString fingerprint = QString::fromLatin1(request.method + ' ' + request.target + ' ')
            + crypto::toHex(crypto::sha256(request.body));
    if (const auto stored = m_replies.constFind(scope); stored != m_replies.constEnd()) {
        if (stored->fingerprint != fingerprint)
            throw ApiError(422,
                           "IDEMPOTENCY_KEY_REUSED",
                           "Bu Idempotency-Key başka bir istekte kullanıldı.");
        // Works on a copy, so the replay mark does not end up in the stored answer. The handler is
        // not run again.
        HttpResponse replay = stored->response;
        replay.setHeader("Idempotent-Replayed", "true");
        return replay;
    }
    HttpResponse response = route.handler(context);
    // Failures of the server itself are not remembered: a retry deserves a new attempt.
    if (response.status < 500) {
        // A refusal the handler returns is stored like a success. One it throws leaves this method
        // before this point and is not remembered, so a retry runs the handler again.
        m_replies.insert(scope, StoredReply { fingerprint, response });
        // Reached only when the scope was not in the store, so the list and the hash hold the same
        // keys, each once. The 10001st entry pushes out the oldest; a retry with that key then
        // counts as new.
        m_replyOrder.append(scope);
        if (m_replyOrder.size() > MaxStoredReplies)
            m_replies.remove(m_replyOrder.takeFirst());
    }
    return response;
}

HttpResponse CloudService::handleControl(const HttpRequest &request)
{
    if (!m_control.enabled())
        return ApiError(404, "NOT_FOUND", "Bilinmeyen adres.").response();
    return guarded([&]() -> HttpResponse {
        Json args = parseJsonBody(request.body);
        // Query items overwrite body fields of the same name and arrive as text, which is why
        // flag() also accepts "true" as a string.
        for (const auto &[name, value] : request.query.queryItems(QUrl::FullyDecoded))
            args[name.toStdString()] = value.toStdString();
        const QString name = request.path.mid(ControlPrefix.size());
        // The control objects are asked in turn and the first to answer ends the search, so a name
        // used by two of them reaches only the earlier one.
        if (std::optional<HttpResponse> answer = m_control.handle(name, args))
            return std::move(*answer);
        if (std::optional<HttpResponse> answer = m_releases.handleControl(name, args))
            return std::move(*answer);
        if (std::optional<HttpResponse> answer = m_catalogs.handleControl(name, args))
            return std::move(*answer);
        if (std::optional<HttpResponse> answer = m_whatsappPairing.handleControl(name, args))
            return std::move(*answer);
        if (std::optional<HttpResponse> answer = m_hardware.handleControl(name, args))
            return std::move(*answer);
        if (name == QLatin1String("sync/inject"))
            return m_sync.inject(args);
        if (name == QLatin1String("realtime/event")) {
            const int delivered
                    = m_realtime.publish(requiredText(args, "company_id"),
                                         requiredText(args, "type"),
                                         args.value("payload", Json::object()),
                                         optionalText(args, "correlation_id").value_or(QString()));
            return HttpResponse::json(200, Json { { "delivered", delivered } });
        }
        if (name == QLatin1String("realtime/close")) {
            // Only a JSON integer is taken as the code; a text, which is what a query gives, falls
            // back to 1000, the normal closure.
            const Json given = args.value("code", Json(1000));
            const int code = given.is_number_integer() ? given.get<int>() : 1000;
            const int closed
                    = m_realtime.closeAll(code, optionalText(args, "reason").value_or(QString()));
            return HttpResponse::json(200, Json { { "closed", closed } });
        }
        if (std::optional<HttpResponse> answer = m_support.handleControl(name, args))
            return std::move(*answer);
        if (name == QLatin1String("realtime/pong")) {
            // A call without "enabled" switches the pongs off; a reset switches them on again.
            m_realtime.setAnswerPings(flag(args, "enabled"));
            return HttpResponse::json(200, Json { { "ok", true } });
        }
        if (name == QLatin1String("reset")) {
            m_control.resetState();
            m_releases.reset();
            m_catalogs.reset();
            m_hardware.reset();
            m_whatsappPairing.reset();
            m_realtime.setAnswerPings(true);
            // The store and its order list have to be cleared together, or later evictions would
            // work from keys that are gone. Clearing them also lets a test reuse its keys.
            m_replies.clear();
            m_replyOrder.clear();
            m_support.reset();
            // Without "data" the database is left alone, so accounts and their sessions outlive a
            // reset.
            if (flag(args, "data"))
                m_database.wipe();
            return HttpResponse::json(200, Json { { "ok", true } });
        }
        if (name == QLatin1String("recovery-request"))
            return HttpResponse::json(
                    200, m_accounts.createRecoveryRequest(requiredText(args, "email")));
        if (name == QLatin1String("expire-access-tokens"))
            return HttpResponse::json(200, Json { { "expired", m_accounts.expireAccessTokens() } });
        if (name == QLatin1String("users/active")) {
            // Leaving out "active" counts as false and deactivates the user.
            m_accounts.setUserActive(requiredText(args, "email"), flag(args, "active"));
            return HttpResponse::json(200, Json { { "ok", true } });
        }
        if (name == QLatin1String("users/role")) {
            m_accounts.setUserRole(requiredText(args, "email"), requiredText(args, "role"));
            return HttpResponse::json(200, Json { { "ok", true } });
        }
        if (name == QLatin1String("users/permissions")) {
            QStringList keys;
            // Entries that are not strings are skipped, and a missing list is passed on as an
            // empty one.
            for (const Json &key : args.value("permissions", Json::array()))
                if (key.is_string())
                    keys << QString::fromStdString(key.get<std::string>());
            m_accounts.setUserPermissions(requiredText(args, "email"), keys);
            return HttpResponse::json(200, Json { { "ok", true } });
        }
        return ApiError(404, "NOT_FOUND", QStringLiteral("Bilinmeyen kontrol: ") + name).response();
    });
}

} // namespace korvane::cloud_double
