#include "infrastructure/repositories/product_sync_outbox.h"

#include "infrastructure/database/db_gateway.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

namespace korvane {

void ProductSyncOutbox::enqueue(DbGateway &gateway,
                                const QString &productId,
                                SyncOperation operation,
                                const Json &payload)
{
    const QString op = operation == SyncOperation::upsert ? QStringLiteral("UPSERT")
                                                          : QStringLiteral("DELETE");
    const QString now = json::toIso8601(Clock::instance().nowUtc());
    const QString body = QString::fromStdString(json::dump(payload));
    const Rows pending = gateway.rawQuery(
            QStringLiteral("SELECT id FROM sync_outbox_v4 WHERE entity_type = 'product' AND "
                           "entity_id = ? AND state = 'PENDING' ORDER BY id DESC LIMIT 1"),
            { productId });
    if (!pending.empty()) {
        gateway.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET operation = ?, payload = ?, "
                                         "attempts = 0, created_at = ? WHERE id = ?"),
                          { op, body, now, pending.front()["id"] });
        return;
    }
    Json row = Json::object();
    row["mutation_id"] = crypto::uuidV4();
    row["entity_type"] = "product";
    row["entity_id"] = productId;
    row["operation"] = op;
    row["payload"] = body;
    row["base_revision"] = 0;
    row["state"] = "PENDING";
    row["attempts"] = 0;
    row["created_at"] = now;
    gateway.insert(QStringLiteral("sync_outbox_v4"), row);
}

} // namespace korvane
