#pragma once

// One row of `sync_events`: a change the Core Next core must send to the cloud, stored with the
// change itself.

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane::core_next {

struct SyncMutation
{
    QString eventId;
    // Lower case.
    QString entityType;
    QString entityId;
    QString operation; // "UPSERT" or "DELETE"
    Json payload = Json::object();
    qint64 baseRevision = 0;
    qint64 clientTimestamp = 0;
    QString syncState = QStringLiteral("PENDING");
    qint64 attempts = 0;
    std::optional<QString> lastError;
    std::optional<QString> groupId;
    qint64 causalSequence = 0;

    // The row, keys in column order, the payload as JSON text.
    Json toDbRow() const;
    // The row with `payloadJson` in place of the payload's dump, for a writer that wrote that
    // text itself.
    Json toDbRow(std::string payloadJson) const;
    // A `sync_events` row; a missing required text or timestamp throws TypeError. A payload that
    // is not a JSON object reads as an empty one.
    static SyncMutation fromDbRow(const Json &row);
    // What the push sends: mutation_id, entity_type, entity_id, operation, base_revision, payload.
    Json toServerMutationDto() const;

    // A UUID of versions 1 to 5 with the standard variant, in either case; the push sends only
    // such ids unchanged.
    static bool matchesUuidPattern(const QString &id);

    bool operator==(const SyncMutation &) const = default;
};

} // namespace korvane::core_next
