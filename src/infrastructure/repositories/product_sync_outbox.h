#pragma once

#include "platform/json/json.h"

#include <QString>

namespace korvane {

class DbGateway;

enum class SyncOperation { upsert, remove };

// Queues a product change in `sync_outbox_v4` inside the caller's transaction: a change not yet
// pushed (a PENDING row of the product) takes the new operation and payload, otherwise a new
// PENDING row is added.
struct ProductSyncOutbox
{
    static void enqueue(DbGateway &gateway,
                        const QString &productId,
                        SyncOperation operation,
                        const Json &payload);
};

} // namespace korvane
