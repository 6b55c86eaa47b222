/*
 * Reads one pulled change from the server's JSON into typed fields, and writes those fields back
 * out as the plain map the page application uses, with the payload unpacked on the way in.
 */
#include "infrastructure/sync_v4/sync_pull_change_dto.h"

#include "infrastructure/sync_v4/sync_values.h"

namespace korvane {
namespace {

Json payloadObject(const Json &value)
{
    if (value.is_object())
        return value;
    if (value.is_string()) {
        // Text that is not JSON gives no value here, and text such as "[1,2]" parses but is no
        // object; both fall through to the empty object below.
        std::optional<Json> parsed = korvane::json::parse(value.get_ref<const std::string &>());
        if (parsed && parsed->is_object())
            return std::move(*parsed);
    }
    return Json::object();
}

} // namespace

SyncPullChangeDto SyncPullChangeDto::fromJson(const Json &object)
{
    SyncPullChangeDto change;
    // This is the one field read here as a cursor, so a bad revision stops the read before any
    // text is taken.
    change.revision = syncCursor(syncField(object, "revision"));
    change.mutationId = syncText(syncField(object, "mutation_id"));
    change.deviceId = syncText(syncField(object, "device_id"));
    change.entityType = syncText(syncField(object, "entity_type"));
    change.entityId = syncText(syncField(object, "entity_id"));
    change.operation = syncText(syncField(object, "operation"), QStringLiteral("UPSERT"));
    change.payload = payloadObject(syncField(object, "payload"));
    change.createdAt = syncText(syncField(object, "created_at"));
    return change;
}

Json SyncPullChangeDto::toMap() const
{
    Json map = Json::object();
    map["revision"] = revision;
    map["mutation_id"] = mutationId;
    map["device_id"] = deviceId;
    map["entity_type"] = entityType;
    map["entity_id"] = entityId;
    map["operation"] = operation;
    map["payload"] = payload;
    map["created_at"] = createdAt;
    return map;
}

} // namespace korvane
