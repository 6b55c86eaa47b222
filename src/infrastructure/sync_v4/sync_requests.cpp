/*
 * Builds the paths and bodies of the push, pull, bootstrap and reset requests, and reads the
 * revision out of a reset's answer. Nothing is sent or stored here. A push is made in two steps:
 * each outbox row becomes a mutation object, then the batch is wrapped with the identity fields
 * that the reset body shares.
 */
#include "infrastructure/sync_v4/sync_requests.h"

#include "infrastructure/sync_v4/sync_values.h"

#include <QUrl>

namespace korvane {
namespace {

// Encoding keeps an id from breaking the query: "a&b" becomes "a%26b". The result is plain ASCII,
// so reading it as Latin-1 loses nothing.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

Json identity(const QString &deviceActivationId, const QString &deviceId)
{
    Json body = Json::object();
    body["device_activation_id"] = deviceActivationId;
    body["device_id"] = deviceId;
    return body;
}

} // namespace

Json SyncPushRequest::mutationFromOutboxRow(const Json &row)
{
    const QString mutationId = syncText(syncField(row, "mutation_id"));
    const Json &stored = syncField(row, "payload");
    // Stays empty both for text that does not parse and for a value that is neither object nor
    // text, so one check below refuses both.
    std::optional<Json> payload;
    if (stored.is_object())
        payload = stored;
    else if (stored.is_string())
        payload = korvane::json::parse(stored.get_ref<const std::string &>());
    if (!payload)
        throw SyncFormatError(
                QStringLiteral("Outbox payload of mutation %1 is not JSON text.").arg(mutationId));

    Json mutation = Json::object();
    mutation["mutation_id"] = mutationId;
    mutation["entity_type"] = syncText(syncField(row, "entity_type"));
    mutation["entity_id"] = syncText(syncField(row, "entity_id"));
    mutation["operation"] = syncText(syncField(row, "operation"));
    mutation["base_revision"] = syncInt(syncField(row, "base_revision"));
    mutation["payload"] = std::move(*payload);
    return mutation;
}

Json SyncPushRequest::toJson() const
{
    Json body = identity(deviceActivationId, deviceId);
    body["mutations"] = mutations;
    return body;
}

QString syncPullPath(qint64 cursor, const QString &deviceActivationId, const QString &deviceId)
{
    // All values go into one arg call, which fills the places in a single pass. Chained calls
    // could take the "%26" of an encoded id for another place to fill.
    return QStringLiteral(
                   "/api/v4/sync/pull?cursor=%1&limit=%2&device_activation_id=%3&device_id=%4")
            .arg(QString::number(cursor),
                 QString::number(kSyncPullLimit),
                 queryValue(deviceActivationId),
                 queryValue(deviceId));
}

QString syncBootstrapPath(const QString &deviceActivationId, const QString &deviceId)
{
    return QStringLiteral("/api/v4/sync/bootstrap?device_activation_id=%1&device_id=%2")
            .arg(queryValue(deviceActivationId), queryValue(deviceId));
}

QString syncResetPath(SyncResetScope scope)
{
    // Any scope other than operational gets the catalog path, so a new scope needs its own branch
    // here.
    return scope == SyncResetScope::operational ? QStringLiteral("/api/v4/sync/operational-reset")
                                                : QStringLiteral("/api/v4/sync/catalog-reset");
}

Json syncResetBody(const QString &deviceActivationId, const QString &deviceId)
{
    return identity(deviceActivationId, deviceId);
}

// A null revision reads as 0, which the reset code refuses because it accepts nothing below 1.
qint64 syncResetRevision(const Json &answer)
{
    return syncInt(syncField(answer, "reset_revision"));
}

} // namespace korvane
