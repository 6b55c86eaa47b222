/*
 * Reads the bootstrap answer into typed changes, in the order received, and takes the cursor from
 * the same answer. The first malformed entry throws, so the caller gets the whole list or nothing.
 */
#include "infrastructure/sync_v4/sync_bootstrap_response_dto.h"

#include "infrastructure/sync_v4/sync_values.h"

namespace korvane {

SyncBootstrapResponseDto SyncBootstrapResponseDto::fromJson(const Json &answer)
{
    requireSyncObject(answer);
    SyncBootstrapResponseDto bootstrap;
    const Json &changes = syncField(answer, "changes");
    // Null passes as an empty list, while text, a number or an object throws.
    if (!changes.is_null() && !changes.is_array())
        throw SyncFormatError(QStringLiteral("Sync bootstrap changes must be a list."));
    if (changes.is_array()) {
        for (const Json &entry : changes) {
            if (!entry.is_object())
                throw SyncFormatError(QStringLiteral("Sync bootstrap change must be an object."));
            bootstrap.changes.push_back(SyncPullChangeDto::fromJson(entry));
        }
    }
    bootstrap.nextCursor = syncCursor(syncField(answer, "next_cursor"));
    return bootstrap;
}

} // namespace korvane
