/*
 * Turns the server's answer to a push into three typed lists: accepted, conflicting and otherwise
 * refused mutations. The three lists share one reading loop, which hands each object entry to its
 * type's own reader. A conflict can then be turned into a database row.
 */
#include "infrastructure/sync_v4/sync_push_response_dto.h"

#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"

namespace korvane {
namespace {

// Entry needs a static fromJson that takes a Json. An exception from it leaves the loop, so one
// malformed entry fails the whole answer instead of being dropped.
template<typename Entry>
std::vector<Entry> readEntries(const Json &answer, const char *key)
{
    std::vector<Entry> entries;
    for (const Json &entry : syncList(answer, key)) {
        if (entry.is_object())
            entries.push_back(Entry::fromJson(entry));
    }
    return entries;
}

} // namespace

SyncPushAckResult SyncPushAckResult::fromJson(const Json &object)
{
    return { syncText(syncField(object, "mutation_id")),
             syncCursor(syncField(object, "revision")) };
}

SyncPushConflict SyncPushConflict::fromJson(const Json &object)
{
    return { syncText(syncField(object, "mutation_id")),
             syncText(syncField(object, "entity_type")),
             syncText(syncField(object, "entity_id")),
             syncCursor(syncField(object, "server_revision")) };
}

Json SyncPushConflict::toDbRow() const
{
    Json row = Json::object();
    row["mutation_id"] = mutationId;
    row["entity_type"] = entityType;
    row["entity_id"] = entityId;
    row["server_revision"] = serverRevision;
    // The time is read on each call, so it tells when the row was built, not when the answer
    // arrived.
    row["detected_at"] = korvane::json::toIso8601(Clock::instance().nowUtc());
    return row;
}

SyncPushRejected SyncPushRejected::fromJson(const Json &object)
{
    SyncPushRejected rejection;
    const Json &id = syncField(object, "mutation_id");
    // A null id leaves the optional empty, which keeps "no mutation named" apart from an empty
    // text.
    if (!id.is_null())
        rejection.mutationId = syncText(id);
    rejection.error = syncText(syncField(object, "error"), QStringLiteral("rejected"));
    return rejection;
}

SyncPushResponseDto SyncPushResponseDto::fromJson(const Json &answer)
{
    requireSyncObject(answer);
    SyncPushResponseDto response;
    response.results = readEntries<SyncPushAckResult>(answer, "results");
    response.conflicts = readEntries<SyncPushConflict>(answer, "conflicts");
    response.rejected = readEntries<SyncPushRejected>(answer, "rejected");
    return response;
}

} // namespace korvane
