/*
 * Sends pushes and pulls to the sync service and turns its answers into typed values or
 * exceptions. push and pull build the request, execute runs it through attempt, and attempt checks
 * the transport, then the status, then the shape of the body. A failure of the first attempt
 * leaves execute as a SyncException of a fitting kind. A 401 gets one renewal through the hook
 * and, if that succeeds, one repeat.
 */
#include "core_next/infrastructure/sync/sync_v4_http_client.h"

#include "infrastructure/network/bounded_http_request.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace korvane::core_next {
namespace {

// 33554432 bytes, handed to the bounded request as the limit for one answer's body.
constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;
const QString kTimeoutMessage = QStringLiteral("Sunucu bağlantısı zaman aşımına uğradı.");

// The strict readers: a revision or cursor must be a JSON number, a list a list.
qint64 syncClientInteger(const Json &object, const char *key)
{
    // A missing or null field reads as 0, but a number sent as text, such as "12", throws
    // TypeError.
    if (!object.contains(key) || object[key].is_null())
        return 0;
    const Json &value = object[key];
    if (!value.is_number())
        throw TypeError(QStringLiteral("'%1' bir sayı olmalıdır.").arg(QString::fromLatin1(key)));
    // Fractions are cut towards zero: 12.9 gives 12 and -12.9 gives -12.
    return value.is_number_float() ? static_cast<qint64>(std::trunc(value.get<double>()))
                                   : value.get<qint64>();
}

// The lenient counterpart of the strict readers: missing or null gives the fallback, and a value
// that is not a string is given as its JSON text, so the number 42 becomes "42".
QString syncClientText(const Json &object, const char *key, const QString &fallback)
{
    if (!object.contains(key) || object[key].is_null())
        return fallback;
    const Json &value = object[key];
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(json::dump(value));
}

const Json &syncClientList(const Json &object, const char *key)
{
    // Static because a reference to it is returned. In the other case the reference points into
    // the object, which must outlive its use.
    static const Json empty = Json::array();
    if (!object.contains(key) || object[key].is_null())
        return empty;
    if (!object[key].is_array())
        throw TypeError(QStringLiteral("'%1' bir liste olmalıdır.").arg(QString::fromLatin1(key)));
    return object[key];
}

// The body's text in the character set the answer names (UTF-8 unless told otherwise).
QByteArray syncClientUtf8Body(const BoundedHttpReply &reply)
{
    const QByteArray type = reply.contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at < 0)
        return reply.body;
    // Skips the 8 characters of "charset=", stops at the next semicolon and drops quotes: from
    // charset="iso-8859-1"; x=y remains iso-8859-1.
    const QByteArray charset = type.mid(at + 8).split(';').front().trimmed().replace('"', "");
    // Latin-1 bytes are encoded anew, so the single byte E9 becomes C3 A9. A body in another named
    // set is passed on as it came.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        return QString::fromLatin1(reply.body).toUtf8();
    return reply.body;
}

// The refusal's text and code: `error` as a text, or the object form {code, message} the service
// also sends; then `message`; then "HTTP <status>".
std::pair<QString, std::optional<QString>> syncClientFailure(const std::optional<Json> &body,
                                                             int status)
{
    const QString fallback = QStringLiteral("HTTP %1").arg(status);
    if (!body || !body->is_object())
        return { fallback, std::nullopt };
    // The text form has no separate code, so the same text serves as message and code.
    if (body->contains("error") && (*body)["error"].is_string()) {
        const QString error = (*body)["error"].get<QString>();
        return { error, error };
    }
    std::optional<QString> code;
    QString message;
    if (body->contains("error") && (*body)["error"].is_object()) {
        const Json &error = (*body)["error"];
        if (error.contains("code") && !error["code"].is_null())
            code = syncClientText(error, "code", {});
        message = syncClientText(error, "message", {});
    }
    // Reached also when the object form has no message; a code found there is kept and joined with
    // the outer message.
    if (message.isEmpty())
        message = syncClientText(*body, "message", {});
    return { message.isEmpty() ? fallback : message, code };
}

Json syncClientHandle(const BoundedHttpReply &reply)
{
    const int status = reply.status;
    const QByteArray text = syncClientUtf8Body(reply);
    const std::optional<Json> body = json::parse(text);
    const bool success = status >= 200 && status < 300;
    // An unreadable body is an error of its own only for a 2xx status. With 502 and an HTML page
    // the status decides: the message becomes "HTTP 502" in a SyncServerException.
    if (!body && success)
        throw SyncFormatException(QStringLiteral("Geçersiz JSON yanıtı: ") + QString::fromUtf8(text));
    // The check above guarantees a body here. Other 2xx codes do not return: a 202 with valid JSON
    // goes to the default branch below.
    if (status == 200 || status == 201)
        return *body;
    const auto [message, code] = syncClientFailure(body, status);
    switch (status) {
    case 400:
        throw SyncBadRequestException(message, status);
    case 401:
        throw SyncUnauthorizedException(message, status);
    case 403:
        throw SyncForbiddenException(message, status);
    case 409:
        // Takes the service's code in place of the status, so a caller can tell one conflict from
        // another.
        throw SyncConflictException(message, code);
    case 426:
        throw SyncProtocolUpgradeRequiredException(message, status);
    default:
        throw SyncServerException(message, status);
    }
}

} // namespace

// Gives "kind: message (status: 401)", or "(status: null)" when no answer was received to take a
// status from.
QString SyncException::textForm() const
{
    return QString::fromLatin1(kindName()) + QStringLiteral(": ") + m_message
            + QStringLiteral(" (status: ")
            + (m_status ? QString::number(*m_status) : QStringLiteral("null")) + QLatin1Char(')');
}

// The text is built on first use and kept in the exception, because the returned pointer must stay
// valid after the call.
const char *SyncException::what() const noexcept
{
    if (m_text.empty())
        m_text = textForm().toStdString();
    return m_text.c_str();
}

// Entries that are not objects are skipped, while a list or revision of the wrong type throws
// TypeError and so fails the whole answer.
SyncPushResponseDto SyncPushResponseDto::fromJson(const Json &body)
{
    SyncPushResponseDto out;
    for (const Json &e : syncClientList(body, "results"))
        if (e.is_object())
            out.results << SyncPushAckResult { syncClientText(e, "mutation_id", {}),
                                               syncClientInteger(e, "revision") };
    for (const Json &e : syncClientList(body, "conflicts"))
        if (e.is_object())
            out.conflicts << SyncPushConflict { syncClientText(e, "mutation_id", {}),
                                                syncClientInteger(e, "server_revision") };
    for (const Json &e : syncClientList(body, "rejected"))
        if (e.is_object()) {
            SyncPushRejected r;
            // A rejection without an id leaves mutationId at its default, so it can be told from
            // one with an empty id.
            if (e.contains("mutation_id") && !e["mutation_id"].is_null())
                r.mutationId = syncClientText(e, "mutation_id", {});
            r.error = syncClientText(e, "error", QStringLiteral("rejected"));
            out.rejected << r;
        }
    return out;
}

SyncPullResponseDto SyncPullResponseDto::fromJson(const Json &body)
{
    SyncPullResponseDto out;
    for (const Json &e : syncClientList(body, "changes")) {
        if (!e.is_object())
            continue;
        SyncPullChange c;
        c.revision = syncClientInteger(e, "revision");
        c.deviceId = syncClientText(e, "device_id", {});
        c.entityType = syncClientText(e, "entity_type", {});
        c.entityId = syncClientText(e, "entity_id", {});
        c.operation = syncClientText(e, "operation", QStringLiteral("UPSERT"));
        c.createdAt = syncClientText(e, "created_at", {});
        if (e.contains("payload")) {
            const Json &payload = e["payload"];
            // The payload may be an object or a text holding one. Anything else leaves the field
            // at its default, and the change is still added to the list.
            if (payload.is_object()) {
                c.payload = payload;
            } else if (payload.is_string()) {
                const std::optional<Json> parsed = json::parse(payload.get<std::string>());
                if (parsed && parsed->is_object())
                    c.payload = *parsed;
            }
        }
        out.changes << c;
    }
    // An answer without next_cursor gives 0 here.
    out.nextCursor = syncClientInteger(body, "next_cursor");
    return out;
}

SyncV4HttpClient::SyncV4HttpClient(QString baseUrl,
                                   QString deviceActivationId,
                                   QString deviceId,
                                   AccessTokenSource accessToken,
                                   UnauthorizedHook onUnauthorized,
                                   std::chrono::milliseconds timeout)
    : m_baseUrl(std::move(baseUrl))
    , m_activationId(std::move(deviceActivationId))
    , m_deviceId(std::move(deviceId))
    , m_accessToken(std::move(accessToken))
    , m_onUnauthorized(std::move(onUnauthorized))
    , m_timeout(timeout)
    , m_network(std::make_shared<QNetworkAccessManager>())
{
    // A malformed address is refused at construction, before any request is made.
    if (!QUrl(m_baseUrl, QUrl::StrictMode).isValid())
        throw ArgumentError(QStringLiteral("Geçersiz senkronizasyon adresi: ") + m_baseUrl);
}

QList<std::pair<QByteArray, QByteArray>> SyncV4HttpClient::headers() const
{
    QList<std::pair<QByteArray, QByteArray>> out {
        { "Content-Type", "application/json; charset=utf-8" },
        { "Accept", "application/json" },
        { "x-sync-protocol-version", "6" },
        { "x-device-activation-id", m_activationId.toUtf8() },
        { "x-device-id", m_deviceId.toUtf8() },
    };
    // The source is asked on each call, and attempt calls this for each request, so a repeat after
    // a renewal carries the new token.
    const std::optional<QString> token = m_accessToken ? m_accessToken() : std::nullopt;
    // A blank token counts as none: the request then goes out without an Authorization header.
    if (token && !token->trimmed().isEmpty())
        out.append({ "Authorization", QByteArray("Bearer ") + token->trimmed().toUtf8() });
    return out;
}

QCoro::Task<SyncPushResponseDto> SyncV4HttpClient::push(QList<SyncMutation> mutations)
{
    // Nothing to push is answered with an empty response and no request.
    if (mutations.isEmpty())
        co_return SyncPushResponseDto {};
    // A list that is too long is refused whole, not split; the caller has to divide it.
    if (mutations.size() > kMaxPushMutations)
        throw ArgumentError(QStringLiteral("Tek seferde en fazla 100 mutasyon push edilebilir."));
    Json list = Json::array();
    for (const SyncMutation &m : mutations)
        list.push_back(m.toServerMutationDto());
    Json body = Json::object();
    body["device_activation_id"] = m_activationId;
    body["device_id"] = m_deviceId;
    body["mutations"] = std::move(list);
    QCoro::Task<Json> sending = execute("POST", QStringLiteral("/push"),
                                        QByteArray::fromStdString(json::dump(body)), true);
    const Json answer = co_await sending;
    // attempt has already parsed this same answer once, so a wrong type has surfaced before this
    // point.
    co_return SyncPushResponseDto::fromJson(answer);
}

QCoro::Task<SyncPullResponseDto> SyncV4HttpClient::pull(qint64 cursor)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cursor"), QString::number(cursor));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
    query.addQueryItem(QStringLiteral("device_activation_id"), m_activationId);
    query.addQueryItem(QStringLiteral("device_id"), m_deviceId);
    // A GET without a body; the query is percent-encoded and follows "/pull?" in the path.
    QCoro::Task<Json> fetching = execute(
            "GET", QStringLiteral("/pull?") + query.toString(QUrl::FullyEncoded), {}, false);
    const Json answer = co_await fetching;
    co_return SyncPullResponseDto::fromJson(answer);
}

// Makes a single request and returns only a JSON object that the matching response type can read.
// It does not handle a 401 itself; that is left to execute.
QCoro::Task<Json> SyncV4HttpClient::attempt(QByteArray verb, QString path, QByteArray body, bool isPush)
{
    BoundedHttpRequest request;
    request.request = QNetworkRequest(QUrl(m_baseUrl + path));
    for (const auto &[name, value] : headers())
        request.request.setRawHeader(name, value);
    request.verb = verb;
    request.payload = body;
    request.maxBodyBytes = kMaxAnswerBytes;
    request.timeoutMs = static_cast<int>(m_timeout.count());
    QCoro::Task<BoundedHttpReply> sending = sendBounded(m_network, std::move(request));
    const BoundedHttpReply reply = co_await sending;
    // Asked before isComplete(), so that running out of time is reported as a timeout and not as a
    // general network error.
    if (reply.cut == BoundedHttpReply::Cut::deadline)
        throw SyncTimeoutException(kTimeoutMessage);
    // A reply cut short is dropped before its status or body is looked at; a missing network error
    // text is replaced by a fixed one.
    if (!reply.isComplete())
        throw SyncNetworkException(
                QStringLiteral("Ağ bağlantı hatası: ")
                + (reply.networkError.isEmpty() ? QStringLiteral("yanıt tamamlanmadı")
                                                : reply.networkError));
    const Json answer = syncClientHandle(reply);
    if (!answer.is_object())
        throw SyncFormatException(isPush ? QStringLiteral("Push yanıtı geçerli bir JSON nesnesi olmalıdır.")
                                         : QStringLiteral("Pull yanıtı geçerli bir JSON nesnesi olmalıdır."));
    // Parse here, so a type error of the answer is mapped like any other failure of the action.
    if (isPush)
        (void)SyncPushResponseDto::fromJson(answer);
    else
        (void)SyncPullResponseDto::fromJson(answer);
    co_return answer;
}

QCoro::Task<Json> SyncV4HttpClient::execute(QByteArray verb, QString path, QByteArray body, bool isPush)
{
    // Holds the 401 beyond its handler, because C++ does not allow co_await inside a catch block
    // and the renewal has to be awaited.
    std::optional<SyncUnauthorizedException> unauthorized;
    try {
        QCoro::Task<Json> first = attempt(verb, path, body, isPush);
        co_return co_await first;
    } catch (const SyncUnauthorizedException &e) {
        unauthorized = e;
    } catch (const SyncException &) {
        // Stands before the wider handlers, so a timeout, conflict or server error keeps its kind;
        // only foreign errors are wrapped below.
        throw;
    } catch (const FormatError &e) {
        throw SyncFormatException(QStringLiteral("Veri format hatası: ") + e.message());
    } catch (const AppError &e) {
        // A TypeError from the strict readers also ends as a SyncNetworkException, with its
        // message kept.
        throw SyncNetworkException(QStringLiteral("Bilinmeyen istemci hatası: ") + e.message());
    } catch (const std::exception &e) {
        throw SyncNetworkException(QStringLiteral("Bilinmeyen istemci hatası: ")
                                   + QString::fromUtf8(e.what()));
    }
    if (!m_onUnauthorized)
        throw *unauthorized;
    bool repeat = false;
    try {
        QCoro::Task<bool> renewing = m_onUnauthorized();
        repeat = co_await renewing;
        if (repeat) {
            // Calls attempt and not execute, so a second 401 does not start another renewal.
            QCoro::Task<Json> second = attempt(verb, path, body, isPush);
            co_return co_await second;
        }
    } catch (const std::exception &e) {
        // Takes errors of the renewal and of the repeated request alike.
        qWarning().noquote() << "[SyncHttpClient] Token refresh failed:" << e.what();
    }
    // Reached when the hook answered false or something above threw: the caller gets the first
    // 401.
    throw *unauthorized;
}

} // namespace korvane::core_next
