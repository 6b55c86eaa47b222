#include "infrastructure/network/api_client.h"

#include "config/app_info.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/network/api_exception.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

#include "infrastructure/network/http1_exchange.h"

#include <QPointer>
#include <QRegularExpression>

#include <coroutine>
#include <vector>

namespace korvane {

namespace detail {

// One token refresh that every request meeting 401 while it runs waits for.
struct SharedRefresh
{
    bool finished = false;
    bool refreshed = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void complete()
    {
        finished = true;
        const std::vector<std::coroutine_handle<>> resumed = std::move(waiters);
        waiters.clear();
        for (std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }
};

// Holds a plain pointer: the waiting coroutine keeps the refresh alive. (g++ 12 destroys
// temporaries inside a co_await expression twice, so none with a destructor appear in one here;
// tasks are named first.)
struct SharedRefreshAwaiter
{
    SharedRefresh *refresh;

    bool await_ready() const noexcept { return refresh->finished; }
    void await_suspend(std::coroutine_handle<> waiter) { refresh->waiters.push_back(waiter); }
    void await_resume() const noexcept { }
};

} // namespace detail

namespace {

const QString kUpdateRequired = QStringLiteral(
        "Uygulama güncellemesi gerekli: sunucu daha yeni bir senkronizasyon protokolü istiyor.");
const QString kNoRefresher
        = QStringLiteral("Yetkilendirme hatası (HTTP 401). Lütfen tekrar giriş yapın.");
const QString kRefreshFailed = QStringLiteral(
        "Oturum yenilenemedi: Sunucudaki oturum süresi doldu veya oturum kapatıldı.");
const QString kRefreshedTokenRejected
        = QStringLiteral("Yenilenen oturum anahtarı sunucu tarafından reddedildi (HTTP 401).");

// A 401 of the sign-in endpoints is their own answer (wrong password, dead refresh token), not an
// expired access token.
bool isAuthPath(const QString &path)
{
    return path.startsWith(QStringLiteral("/auth/"))
            || path.startsWith(QStringLiteral("/api/v1/auth/"));
}

// The paths that still go out while the session is given up: the account endpoints, which do not
// rest on the lost session (signing in again, and the password recovery a user locked out needs
// most right then), and the update information a signed-out workstation needs.
bool goesOutWithoutSession(const QString &path)
{
    static const QStringList paths = {
        QStringLiteral("/api/v1/releases/history"),
        QStringLiteral("/api/v1/updates/latest-metadata"),
    };
    return isAuthPath(path) || paths.contains(path);
}

bool isIdempotentlyKeyedMethod(const QByteArray &verb)
{
    return verb == "POST" || verb == "PUT" || verb == "DELETE";
}

// A header value from outside must not be able to end its line and add headers of its own.
void requireHeaderSafe(const QString &value, const char *name)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            throw ArgumentError(QStringLiteral("%1 must not contain line breaks")
                                        .arg(QString::fromLatin1(name)));
    }
}

ApiException httpFailure(const ApiResponse &answer)
{
    return ApiException(QStringLiteral("HTTP Request failed with status code ")
                                + QString::number(answer.statusCode()),
                        answer.statusCode(),
                        answer.body());
}

ApiException clientClosed()
{
    return ApiException::networkError(QStringLiteral("Client is already closed."));
}

} // namespace

QString apiAppVersionText()
{
    const int build = AppInfo::buildNumber();
    return build > 0 ? AppInfo::version() + QLatin1Char('+') + QString::number(build)
                     : AppInfo::version();
}

QUrl resolveApiUrl(const QString &baseUrl, const QString &path)
{
    static const QString ownVersion = QStringLiteral("/api/v1");
    static const QRegularExpression versionAtEnd(QStringLiteral("/api/v[0-9]+\\z"));

    QString base = baseUrl;
    QString tail = path;
    if (tail.startsWith(ownVersion) && base.endsWith(ownVersion))
        tail.remove(0, ownVersion.size());
    if (tail.startsWith(QStringLiteral("/api/v"))) {
        const QRegularExpressionMatch match = versionAtEnd.match(base);
        if (match.hasMatch())
            base.chop(match.capturedLength());
    }
    const QString text = base + tail;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw ArgumentError(QStringLiteral("Invalid API address: ") + text);
    return url;
}

ApiClient::ApiClient(QString baseUrl, ApiClientOptions options, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_options(std::move(options))
{ }

ApiClient::~ApiClient()
{
    dispose();
}

QCoro::Task<ApiResponse> ApiClient::get(QString path)
{
    return send(QStringLiteral("GET"), std::move(path));
}

QCoro::Task<ApiResponse>
ApiClient::post(QString path, Json body, std::optional<QString> idempotencyKey)
{
    return send(
            QStringLiteral("POST"), std::move(path), std::move(body), std::move(idempotencyKey));
}

QCoro::Task<ApiResponse> ApiClient::put(QString path, Json body)
{
    return send(QStringLiteral("PUT"), std::move(path), std::move(body));
}

QCoro::Task<ApiResponse> ApiClient::send(QString method,
                                         QString path,
                                         std::optional<Json> body,
                                         std::optional<QString> idempotencyKey)
{
    if (m_sessionInvalidated && !goesOutWithoutSession(path))
        throw ApiException::sessionExpired();

    const QByteArray verb = method.toUpper().toLatin1();
    if (!idempotencyKey && isIdempotentlyKeyedMethod(verb))
        idempotencyKey = crypto::uuidV4();
    if (idempotencyKey)
        requireHeaderSafe(*idempotencyKey, "idempotencyKey");
    const QUrl url = resolveApiUrl(m_baseUrl, path);
    std::optional<QByteArray> payload;
    if (body)
        payload = QByteArray::fromStdString(korvane::json::dump(*body));

    try {
        QCoro::Task<ApiResponse> sending = sendChecked(
                verb, std::move(path), url, std::move(payload), std::move(idempotencyKey));
        co_return co_await sending;
    } catch (const ApiException &) {
        throw;
    } catch (const std::exception &e) {
        throw ApiException::networkError(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ApiResponse> ApiClient::sendChecked(QByteArray verb,
                                                QString path,
                                                QUrl url,
                                                std::optional<QByteArray> payload,
                                                std::optional<QString> idempotencyKey)
{
    const QPointer<ApiClient> self(this);
    const std::optional<QString> bearer = m_accessToken;
    QCoro::Task<ApiResponse> first = exchange(verb, url, payload, idempotencyKey, bearer);
    ApiResponse answer = co_await first;
    if (!self)
        throw clientClosed();

    if (answer.statusCode() == 401 && !isAuthPath(path)) {
        QCoro::Task<bool> renewing = renewRefusedToken(bearer);
        const bool renewed = co_await renewing;
        if (!self)
            throw clientClosed();
        if (!renewed)
            throw ApiException::sessionExpired();
    }

    if (answer.statusCode() == 401 && !isAuthPath(path)) {
        QCoro::Task<ApiResponse> repeat
                = exchange(verb, url, payload, idempotencyKey, m_accessToken);
        ApiResponse repeated = co_await repeat;
        if (!self)
            throw clientClosed();
        if (repeated.isSuccess())
            co_return repeated;
        if (repeated.statusCode() == 401) {
            invalidateSession(kRefreshedTokenRejected);
            throw ApiException::sessionExpired();
        }
        throw httpFailure(repeated);
    }

    if (answer.isSuccess())
        co_return answer;
    if (answer.statusCode() == 426)
        throw ApiException(kUpdateRequired, 426, answer.body());
    throw httpFailure(answer);
}

QCoro::Task<bool> ApiClient::renewRefusedToken(std::optional<QString> refused)
{
    // A 401 for a token that a refresh has replaced while the request was out says nothing
    // about the current one: refreshing again would spend a rotation for nothing.
    if (m_accessToken && m_accessToken != refused)
        co_return true;
    const QPointer<ApiClient> self(this);
    const std::shared_ptr<ApiTokenProvider> provider = m_tokenProvider.lock();
    if (!provider) {
        invalidateSession(kNoRefresher);
        co_return false;
    }
    bool refreshed = false;
    try {
        QCoro::Task<bool> refreshing = sharedRefresh(provider);
        refreshed = co_await refreshing;
    } catch (const ApiException &e) {
        const int status = e.status().value_or(0);
        // A refused refresh ends the session; any other failure (the refresh server is out of
        // reach) is the request's failure and the session stays.
        if (status != 400 && status != 401 && status != 403)
            throw;
    } catch (...) {
        refreshed = false;
    }
    if (!self)
        throw clientClosed();
    if (!refreshed)
        invalidateSession(kRefreshFailed);
    co_return refreshed;
}

void ApiClient::rejectRenewedToken(const std::optional<QString> &renewed)
{
    if (renewed && !renewed->isEmpty() && m_accessToken == renewed)
        invalidateSession(kRefreshedTokenRejected);
}

QCoro::Task<bool> ApiClient::sharedRefresh(std::shared_ptr<ApiTokenProvider> provider)
{
    std::shared_ptr<detail::SharedRefresh> refresh = m_pendingRefresh;
    if (!refresh) {
        refresh = std::make_shared<detail::SharedRefresh>();
        m_pendingRefresh = refresh;
        runRefresh(refresh, std::move(provider), QPointer<ApiClient>(this));
    }
    co_await detail::SharedRefreshAwaiter { refresh.get() };
    if (refresh->error)
        std::rethrow_exception(refresh->error);
    co_return refresh->refreshed;
}

QCoro::Task<> ApiClient::runRefresh(std::shared_ptr<detail::SharedRefresh> refresh,
                                    std::shared_ptr<ApiTokenProvider> provider,
                                    QPointer<ApiClient> client)
{
    bool refreshed = false;
    try {
        refreshed = co_await provider->refreshToken();
    } catch (...) {
        refresh->error = std::current_exception();
    }
    refresh->refreshed = refreshed;
    if (client && client->m_pendingRefresh == refresh)
        client->m_pendingRefresh.reset();
    refresh->complete();
}

QCoro::Task<ApiResponse> ApiClient::exchange(QByteArray verb,
                                             QUrl url,
                                             std::optional<QByteArray> payload,
                                             std::optional<QString> idempotencyKey,
                                             std::optional<QString> bearer)
{
    if (m_disposed)
        throw clientClosed();
    Http1Request request;
    request.url = std::move(url);
    request.verb = std::move(verb);
    request.headers = { { "Content-Type", "application/json; charset=utf-8" },
                        { "Accept", "application/json" },
                        { "x-sync-protocol-version", "6" } };
    if (!m_options.appVersion.isEmpty())
        request.headers.append({ "x-app-version", m_options.appVersion.toUtf8() });
    if (bearer)
        request.headers.append({ "Authorization", "Bearer " + bearer->toUtf8() });
    if (idempotencyKey)
        request.headers.append({ "Idempotency-Key", idempotencyKey->toUtf8() });
    request.payload = std::move(payload);

    HttpAnswerLimits limits;
    limits.maxBodyBytes = m_options.jsonAnswers.maxBodyBytes;
    limits.deadline = m_options.jsonAnswers.deadline;
    limits.answerTimeout = m_options.answerTimeout;
    limits.inactivityTimeout = m_options.bodyInactivityTimeout;
    limits.progressBytes = m_options.minimumProgressBytes;
    QCoro::Task<BoundedHttpReply> answering = exchangeHttp1(this, std::move(request), limits);
    co_return answerOf(co_await answering, limits);
}

QCoro::Task<ApiResponse> ApiClient::uploadImage(QByteArray bytes)
{
    if (m_disposed)
        throw clientClosed();
    const QByteArray boundary = "korvane-" + crypto::uuidV4().toLatin1();
    Http1Request request;
    request.url = resolveApiUrl(m_baseUrl, QStringLiteral("/api/v1/company/logo"));
    request.verb = "POST";
    request.headers = { { "Content-Type", "multipart/form-data; boundary=" + boundary },
                        { "Accept", "application/json" },
                        { "x-sync-protocol-version", "6" } };
    if (m_accessToken)
        request.headers.append({ "Authorization", "Bearer " + m_accessToken->toUtf8() });
    request.payload = "--" + boundary
            + "\r\nContent-Type: image/png\r\nContent-Disposition: form-data; name=\"logo\"; "
              "filename=\"company-logo.png\"\r\n\r\n"
            + bytes + "\r\n--" + boundary + "--\r\n";

    // An upload on a slow line may take long before any answer comes, so only silence and the
    // upload's own deadline count.
    HttpAnswerLimits limits;
    limits.maxBodyBytes = m_options.imageUpload.maxBodyBytes;
    limits.deadline = m_options.imageUpload.deadline;
    limits.inactivityTimeout = m_options.bodyInactivityTimeout;
    limits.progressBytes = m_options.minimumProgressBytes;
    QCoro::Task<BoundedHttpReply> answering = exchangeHttp1(this, std::move(request), limits);
    const ApiResponse answer = answerOf(co_await answering, limits);
    if (answer.isSuccess())
        co_return answer;
    throw ApiException(QStringLiteral("Logo upload failed with status code ")
                               + QString::number(answer.statusCode()),
                       answer.statusCode(),
                       answer.body());
}

ApiResponse ApiClient::answerOf(const BoundedHttpReply &answer, const HttpAnswerLimits &limits)
{
    switch (answer.cut) {
    case BoundedHttpReply::Cut::none:
        break;
    case BoundedHttpReply::Cut::answerTimeout:
    case BoundedHttpReply::Cut::stalled:
        throw ApiException::timeout();
    case BoundedHttpReply::Cut::deadline:
        throw ApiException::deadlineExceeded(limits.deadline);
    case BoundedHttpReply::Cut::tooLarge:
        throw ApiException::answerTooLarge(limits.maxBodyBytes);
    }
    if (answer.status == 0)
        throw ApiException::networkError(answer.networkError);
    return ApiResponse::fromBytes(answer.status, answer.contentType, answer.body);
}

void ApiClient::setJwtToken(std::optional<QString> token)
{
    if (token && token->isEmpty())
        token.reset();
    if (token)
        requireHeaderSafe(*token, "token");
    m_accessToken = std::move(token);
    if (m_accessToken)
        m_sessionInvalidated = false;
}

void ApiClient::setTokenProvider(std::weak_ptr<ApiTokenProvider> provider)
{
    m_tokenProvider = std::move(provider);
}

void ApiClient::invalidateSession(const QString &message)
{
    if (m_sessionInvalidated)
        return;
    m_sessionInvalidated = true;
    m_accessToken.reset();
    const std::shared_ptr<ApiTokenProvider> provider = m_tokenProvider.lock();
    if (!provider)
        return;
    try {
        provider->onSessionInvalidated(message);
    } catch (const std::exception &e) {
        TelemetryService::instance().logStructured(QStringLiteral("api_session_listener_failed"),
                                                   LogLevel::warning,
                                                   Json { { "error", e.what() } });
    }
}

void ApiClient::dispose()
{
    m_disposed = true;
    abortHttp1Exchanges(this);
}

} // namespace korvane
