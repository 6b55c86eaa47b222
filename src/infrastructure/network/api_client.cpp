#include "infrastructure/network/api_client.h"

#include "config/app_info.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/network/api_exception.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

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

// Qt reports an HTTP error status as a reply error too; those replies carry a complete answer.
// Every other error (connection, TLS, a transfer cut short) means there is no usable answer.
bool carriesServerAnswer(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError)
        return true;
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied
            && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError
                && error <= QNetworkReply::UnknownServerError);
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

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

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
    , m_network(new QNetworkAccessManager(this))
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
    QCoro::Task<ApiResponse> first = exchange(verb, url, payload, idempotencyKey);
    ApiResponse answer = co_await first;
    if (!self)
        throw clientClosed();

    if (answer.statusCode() == 401 && !isAuthPath(path)) {
        const std::shared_ptr<ApiTokenProvider> provider = m_tokenProvider.lock();
        if (!provider) {
            invalidateSession(kNoRefresher);
            throw ApiException::sessionExpired();
        }
        bool refreshed = false;
        try {
            QCoro::Task<bool> refreshing = sharedRefresh(provider);
            refreshed = co_await refreshing;
        } catch (const ApiException &e) {
            const int status = e.status().value_or(0);
            // A refused refresh ends the session; any other failure (the refresh server is out
            // of reach) is this request's failure and the session stays.
            if (status != 400 && status != 401 && status != 403)
                throw;
        } catch (...) {
            refreshed = false;
        }
        if (!self)
            throw clientClosed();
        if (!refreshed) {
            invalidateSession(kRefreshFailed);
            throw ApiException::sessionExpired();
        }

        QCoro::Task<ApiResponse> repeat = exchange(verb, url, payload, idempotencyKey);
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
                                             std::optional<QString> idempotencyKey)
{
    if (m_disposed)
        throw clientClosed();
    QNetworkRequest request = baseRequest(url);
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("x-sync-protocol-version", "6");
    if (!m_options.appVersion.isEmpty())
        request.setRawHeader("x-app-version", m_options.appVersion.toUtf8());
    if (m_accessToken)
        request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    if (idempotencyKey)
        request.setRawHeader("Idempotency-Key", idempotencyKey->toUtf8());

    QNetworkReply *reply = payload ? m_network->sendCustomRequest(request, verb, *payload)
                                   : m_network->sendCustomRequest(request, verb);
    QCoro::Task<ApiResponse> answering = awaitAnswer(reply, true, m_options);
    co_return co_await answering;
}

QCoro::Task<ApiResponse> ApiClient::uploadImage(QByteArray bytes)
{
    if (m_disposed)
        throw clientClosed();
    QNetworkRequest request
            = baseRequest(resolveApiUrl(m_baseUrl, QStringLiteral("/api/v1/company/logo")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("x-sync-protocol-version", "6");
    if (m_accessToken)
        request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());

    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart logo;
    logo.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
    logo.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"logo\"; filename=\"company-logo.png\""));
    logo.setBody(bytes);
    form->append(logo);
    QNetworkReply *reply = m_network->post(request, form);
    form->setParent(reply);

    // An upload on a slow line may take long before any answer comes, so only silence counts.
    QCoro::Task<ApiResponse> answering = awaitAnswer(reply, false, m_options);
    const ApiResponse answer = co_await answering;
    if (answer.isSuccess())
        co_return answer;
    throw ApiException(QStringLiteral("Logo upload failed with status code ")
                               + QString::number(answer.statusCode()),
                       answer.statusCode(),
                       answer.body());
}

QCoro::Task<ApiResponse>
ApiClient::awaitAnswer(QNetworkReply *reply, bool limitAnswerWait, ApiClientOptions options)
{
    enum class Stop { none, noAnswer, stalled };
    const auto stop = std::make_shared<Stop>(Stop::none);
    auto *answerTimer = new QTimer(reply);
    auto *idleTimer = new QTimer(reply);
    answerTimer->setSingleShot(true);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(options.bodyInactivityTimeout);
    QObject::connect(answerTimer, &QTimer::timeout, reply, [reply, stop] {
        *stop = Stop::noAnswer;
        reply->abort();
    });
    QObject::connect(idleTimer, &QTimer::timeout, reply, [reply, stop] {
        *stop = Stop::stalled;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [answerTimer, idleTimer] {
        answerTimer->stop();
        idleTimer->start();
    });
    const auto activity = [answerTimer, idleTimer] {
        if (!answerTimer->isActive())
            idleTimer->start();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, activity);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, activity);
    if (limitAnswerWait)
        answerTimer->start(options.answerTimeout);
    else
        idleTimer->start();

    co_await reply;

    const std::unique_ptr<QNetworkReply, DeleteLater> finished(reply);
    answerTimer->stop();
    idleTimer->stop();
    if (*stop != Stop::none)
        throw ApiException::timeout();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !carriesServerAnswer(reply->error()))
        throw ApiException::networkError(reply->errorString());
    co_return ApiResponse::fromBytes(
            status.toInt(), reply->rawHeader("Content-Type"), reply->readAll());
}

QNetworkRequest ApiClient::baseRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // The bearer token must never follow a redirect to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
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
    QList<QPointer<QNetworkReply>> inFlight;
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        inFlight.append(reply);
    for (const QPointer<QNetworkReply> &reply : inFlight) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

} // namespace korvane
