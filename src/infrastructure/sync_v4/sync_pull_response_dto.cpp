/*
 * Builds one pull page from the server's answer, reading its entries one by one in the order
 * received.
 */
#include "infrastructure/sync_v4/sync_pull_response_dto.h"

#include "infrastructure/sync_v4/sync_values.h"

namespace korvane {

SyncPullResponseDto SyncPullResponseDto::fromJson(const Json &answer, qint64 requestCursor)
{
    requireSyncObject(answer);
    SyncPullResponseDto page;
    for (const Json &entry : syncList(answer, "changes")) {
        if (entry.is_object())
            page.changes.push_back(SyncPullChangeDto::fromJson(entry));
    }
    // With a request cursor of 40 and no next_cursor, the page keeps 40.
    page.nextCursor = syncCursor(syncField(answer, "next_cursor"), requestCursor);
    return page;
}

} // namespace korvane
