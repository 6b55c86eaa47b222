#pragma once

// The requests of the record synchronisation protocol (version 6): what the workstation sends,
// built as pure values so the cycle only has to hand them to the API client.

#include "platform/json/json.h"

#include <QString>

namespace korvane {

inline constexpr int kSyncPushBatchLimit = 100;
inline constexpr int kSyncPullLimit = 200;

// The push of local mutations: POST `path` with toJson().
struct SyncPushRequest
{
    static inline const QString path = QStringLiteral("/api/v4/sync/push");

    QString deviceActivationId;
    QString deviceId;
    // Mutation objects, as mutationFromOutboxRow makes them, in the order they are to be applied.
    Json mutations = Json::array();

    // The mutation object of one `sync_outbox_v4` row: mutation_id, entity_type, entity_id,
    // operation, base_revision (0 when null), payload (the row's JSON text, sent parsed). Throws
    // SyncFormatError when the payload is not JSON text, so a corrupt row fails its batch.
    static Json mutationFromOutboxRow(const Json &row);

    // {device_activation_id, device_id, mutations}.
    Json toJson() const;
};

// GET paths of the pull (after `cursor`, 200 at most) and of the first full download; the
// identity values are percent-encoded.
QString syncPullPath(qint64 cursor, const QString &deviceActivationId, const QString &deviceId);
QString syncBootstrapPath(const QString &deviceActivationId, const QString &deviceId);

// The two server-side resets: POST to their path with syncResetBody; the answer's
// `reset_revision` (read leniently) is the server revision of the reset.
enum class SyncResetScope { operational, catalog };
QString syncResetPath(SyncResetScope scope);
Json syncResetBody(const QString &deviceActivationId, const QString &deviceId);
qint64 syncResetRevision(const Json &answer);

} // namespace korvane
