#pragma once

#include "infrastructure/network/api_response.h"
#include "infrastructure/network/api_token_provider.h"
#include "infrastructure/network/bounded_http_request.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

namespace detail {
struct SharedRefresh;
}

// The application version as the cloud API hears it: "1.2.3+45" (the build number only when
// there is one).
QString apiAppVersionText();

// The most one kind of call may bring back and how long it may take as a whole.
struct ApiAnswerBounds
{
    qint64 maxBodyBytes;
    std::chrono::milliseconds deadline;
};

struct ApiClientOptions
{
    // Sent as "x-app-version"; empty sends no such header.
    QString appVersion = apiAppVersionText();
    // Longest wait from sending a request until the answer's status and headers arrive.
    std::chrono::milliseconds answerTimeout { 20000 };
    // Longest stretch in which the body of an answer (or an upload) moves less than
    // `minimumProgressBytes`: a stalled transfer, or one dripping a byte at a time, fails within
    // seconds instead of holding its caller until the call's deadline.
    std::chrono::milliseconds bodyInactivityTimeout { 5000 };
    // Every JSON call.
    ApiAnswerBounds jsonAnswers { 64 * 1024 * 1024, std::chrono::minutes(2) };
    // The logo upload, whose answer is a small record but whose picture may leave slowly.
    ApiAnswerBounds imageUpload { 1024 * 1024, std::chrono::minutes(10) };
    // Far less than the slowest line a shop is on moves in `bodyInactivityTimeout`.
    qint64 minimumProgressBytes = 1024;
};

// The full address of `path` under the API base address (which ends in "/api/v1"): a path that
// repeats "/api/v1" loses it, a path with its own version segment ("/api/v4/...") replaces the
// base's, any other path is appended. A query in the path is kept as written. Throws
// ArgumentError for an address that does not parse.
QUrl resolveApiUrl(const QString &baseUrl, const QString &path);

// The one HTTP client of the cloud API (one per process). Every call carries the protocol and
// application versions, the bearer token while one is held and, for POST, PUT and DELETE, an
// idempotency key; an answer that does not come within the limits fails with the time-out
// ApiException, one that is still arriving at the call's deadline with the deadline's, and one
// larger than the call's cap with the too-large one; an answer whose head or framing breaks
// HTTP/1.1's grammar is a network error, never a success. A 401 starts one token refresh that all
// requests meeting 401 meanwhile share; each then repeats once. A 401 for a token that a refresh
// has replaced while the request was out repeats with the current token at once. When the session
// cannot be saved the client gives it up, tells the token provider once, and sends nothing but the
// account paths
// ("/auth/...") until a new token arrives.
//
// All calls run on the thread the client lives on.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    explicit ApiClient(QString baseUrl, ApiClientOptions options = {}, QObject *parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<ApiResponse> get(QString path);
    QCoro::Task<ApiResponse>
    post(QString path, Json body, std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<ApiResponse> put(QString path, Json body);
    // Any method ("PATCH" goes only this way). Returns the answer of a 2xx status; every other
    // outcome is an ApiException, apart from an address that does not parse or a header value
    // that would break the request (ArgumentError, thrown before anything is sent).
    QCoro::Task<ApiResponse> send(QString method,
                                  QString path,
                                  std::optional<Json> body = std::nullopt,
                                  std::optional<QString> idempotencyKey = std::nullopt);
    // Uploads the company logo as a multipart form ("logo", "company-logo.png", image/png).
    QCoro::Task<ApiResponse> uploadImage(QByteArray bytes);

    // Stores the access token (none or empty clears it). A non-empty token also ends an
    // invalidated session. Throws ArgumentError for a token holding line breaks.
    void setJwtToken(std::optional<QString> token);
    std::optional<QString> jwtToken() const { return m_accessToken; }
    bool isSessionInvalidated() const { return m_sessionInvalidated; }

    // The sign-in service, once it holds a session. Without one, a 401 gives the session up.
    void setTokenProvider(std::weak_ptr<ApiTokenProvider> provider);

    // A request sent with `refused` as its token met a 401: renews the session as this client's
    // own requests do (one refresh shared with them; at once true when the token has been
    // replaced since) and answers whether a request may be repeated. A refused refresh, or no
    // sign-in service to ask, gives the session up. Throws the refresh's failure to reach the
    // server, which leaves the session.
    QCoro::Task<bool> renewRefusedToken(std::optional<QString> refused);
    // The token a renewal gave was refused as well: the session is given up, unless the token
    // has been replaced since.
    void rejectRenewedToken(const std::optional<QString> &renewed);

    const QString &baseUrl() const { return m_baseUrl; }

    // The "x-app-version" of the calls sent from now on (empty: none).
    void setAppVersion(QString version) { m_options.appVersion = std::move(version); }
    const QString &appVersion() const { return m_options.appVersion; }

    // Aborts the requests in flight (they fail with a network error) and refuses new ones.
    void dispose();

private:
    QCoro::Task<ApiResponse> sendChecked(QByteArray verb,
                                         QString path,
                                         QUrl url,
                                         std::optional<QByteArray> payload,
                                         std::optional<QString> idempotencyKey);
    // Sends one request with `bearer` as its token (none: no Authorization header).
    QCoro::Task<ApiResponse> exchange(QByteArray verb,
                                      QUrl url,
                                      std::optional<QByteArray> payload,
                                      std::optional<QString> idempotencyKey,
                                      std::optional<QString> bearer);
    QCoro::Task<bool> sharedRefresh(std::shared_ptr<ApiTokenProvider> provider);
    // Runs one refresh to its end, whoever waits for it; started and not awaited.
    static QCoro::Task<> runRefresh(std::shared_ptr<detail::SharedRefresh> refresh,
                                    std::shared_ptr<ApiTokenProvider> provider,
                                    QPointer<ApiClient> client);
    static ApiResponse answerOf(const BoundedHttpReply &answer, const HttpAnswerLimits &limits);
    void invalidateSession(const QString &message);

    QString m_baseUrl;
    ApiClientOptions m_options;
    std::optional<QString> m_accessToken;
    bool m_sessionInvalidated = false;
    bool m_disposed = false;
    std::weak_ptr<ApiTokenProvider> m_tokenProvider;
    std::shared_ptr<detail::SharedRefresh> m_pendingRefresh;
};

} // namespace korvane
