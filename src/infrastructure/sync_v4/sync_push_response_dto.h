#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// A mutation the server accepted, with the revision it gave the change.
struct SyncPushAckResult
{
    QString mutationId;
    qint64 revision = 0;

    // Throws SyncFormatError for a revision that breaks the cursor rule.
    static SyncPushAckResult fromJson(const Json &object);
};

// A mutation refused because the record has a newer revision from another device.
struct SyncPushConflict
{
    QString mutationId;
    QString entityType;
    QString entityId;
    qint64 serverRevision = 0;

    static SyncPushConflict fromJson(const Json &object);
    // The row of `sync_conflicts_v4` (written with replace, so a repeated conflict is open again):
    // mutation_id, entity_type, entity_id, server_revision, detected_at (now, UTC ISO-8601).
    Json toDbRow() const;
};

// A mutation refused for another reason; the server may leave out which one.
struct SyncPushRejected
{
    std::optional<QString> mutationId;
    QString error = QStringLiteral("rejected");

    static SyncPushRejected fromJson(const Json &object);
};

// The answer to a push. Entries that are not objects are skipped.
struct SyncPushResponseDto
{
    std::vector<SyncPushAckResult> results;
    std::vector<SyncPushConflict> conflicts;
    std::vector<SyncPushRejected> rejected;

    // Throws SyncFormatError for an answer that is not an object, a list field that is not a
    // list, or an acknowledgement with a bad revision.
    static SyncPushResponseDto fromJson(const Json &answer);
};

} // namespace korvane
