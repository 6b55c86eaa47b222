#pragma once

// The Core Next database's own client of the cloud sync API: push at most 100 outgoing events,
// pull the changes after a cursor. It has its own transport and headers (the installation's
// device activation identity, no idempotency key), one time limit for each whole exchange, and
// reports every failure as one SyncException kind, so callers classify failures by kind alone.

#include "core_next/domain/models/sync_mutation.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace korvane::core_next {

class SyncException : public std::exception
{
public:
    SyncException(QString message, std::optional<int> status = std::nullopt)
        : m_message(std::move(message))
        , m_status(status)
    { }

    const QString &message() const noexcept { return m_message; }
    std::optional<int> status() const noexcept { return m_status; }
    virtual const char *kindName() const noexcept { return "SyncException"; }
    // "<kind>: <message> (status: <status or null>)".
    QString textForm() const;
    const char *what() const noexcept override;

private:
    QString m_message;
    std::optional<int> m_status;
    mutable std::string m_text;
};

#define KORVANE_SYNC_EXCEPTION_KIND(Name)                                                          \
    class Name : public SyncException                                                              \
    {                                                                                              \
    public:                                                                                        \
        using SyncException::SyncException;                                                        \
        const char *kindName() const noexcept override { return #Name; }                          \
    };
KORVANE_SYNC_EXCEPTION_KIND(SyncFormatException)
KORVANE_SYNC_EXCEPTION_KIND(SyncNetworkException)
KORVANE_SYNC_EXCEPTION_KIND(SyncTimeoutException)
KORVANE_SYNC_EXCEPTION_KIND(SyncServerException)
KORVANE_SYNC_EXCEPTION_KIND(SyncBadRequestException)
KORVANE_SYNC_EXCEPTION_KIND(SyncForbiddenException)
KORVANE_SYNC_EXCEPTION_KIND(SyncUnauthorizedException)
KORVANE_SYNC_EXCEPTION_KIND(SyncProtocolUpgradeRequiredException)
#undef KORVANE_SYNC_EXCEPTION_KIND

class SyncConflictException : public SyncException
{
public:
    SyncConflictException(QString message, std::optional<QString> errorCode)
        : SyncException(std::move(message), 409)
        , m_errorCode(std::move(errorCode))
    { }
    const char *kindName() const noexcept override { return "SyncConflictException"; }
    const std::optional<QString> &errorCode() const noexcept { return m_errorCode; }

private:
    std::optional<QString> m_errorCode;
};

struct SyncPushAckResult
{
    QString mutationId;
    qint64 revision = 0;
};
struct SyncPushConflict
{
    QString mutationId;
    qint64 serverRevision = 0;
};
struct SyncPushRejected
{
    std::optional<QString> mutationId;
    QString error;
};
struct SyncPushResponseDto
{
    QList<SyncPushAckResult> results;
    QList<SyncPushConflict> conflicts;
    QList<SyncPushRejected> rejected;

    // Strict: revisions must be numbers and lists lists (TypeError otherwise).
    static SyncPushResponseDto fromJson(const Json &body);
};

struct SyncPullChange
{
    qint64 revision = 0;
    QString deviceId;
    QString entityType;
    QString entityId;
    QString operation = QStringLiteral("UPSERT");
    Json payload = Json::object();
    QString createdAt;
};
struct SyncPullResponseDto
{
    QList<SyncPullChange> changes;
    // 0 when the answer names none.
    qint64 nextCursor = 0;

    static SyncPullResponseDto fromJson(const Json &body);
};

class SyncV4HttpClient
{
public:
    static constexpr int kMaxPushMutations = 100;
    static constexpr std::chrono::milliseconds kDefaultTimeout { 15'000 };

    // The current access token, none when signed out.
    using AccessTokenSource = std::function<std::optional<QString>()>;
    // Asked to renew the session after a 401; true when the request may be repeated.
    using UnauthorizedHook = std::function<QCoro::Task<bool>()>;

    SyncV4HttpClient(QString baseUrl,
                     QString deviceActivationId,
                     QString deviceId,
                     AccessTokenSource accessToken,
                     UnauthorizedHook onUnauthorized = {},
                     std::chrono::milliseconds timeout = kDefaultTimeout);

    // An empty list answers at once; more than 100 is an ArgumentError before any request.
    QCoro::Task<SyncPushResponseDto> push(QList<SyncMutation> mutations);
    QCoro::Task<SyncPullResponseDto> pull(qint64 cursor);

    // The headers of one attempt, in the order they are set.
    QList<std::pair<QByteArray, QByteArray>> headers() const;

private:
    QCoro::Task<Json> execute(QByteArray verb, QString path, QByteArray body, bool isPush);
    QCoro::Task<Json> attempt(QByteArray verb, QString path, QByteArray body, bool isPush);

    QString m_baseUrl;
    QString m_activationId;
    QString m_deviceId;
    AccessTokenSource m_accessToken;
    UnauthorizedHook m_onUnauthorized;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace korvane::core_next
