#pragma once

#include "platform/json/json.h"

#include <QString>

namespace korvane {

// One change of another device as the pull and the bootstrap deliver it. Reading is lenient:
// missing texts are empty, a missing operation is an upsert, and a payload that is neither an
// object nor the text of one reads as an empty object.
struct SyncPullChangeDto
{
    qint64 revision = 0;
    QString mutationId;
    QString deviceId;
    QString entityType;
    QString entityId;
    QString operation = QStringLiteral("UPSERT");
    Json payload = Json::object();
    QString createdAt;

    // Throws SyncFormatError for a revision that breaks the cursor rule.
    static SyncPullChangeDto fromJson(const Json &object);
    // The map the page application works on: revision, mutation_id, device_id, entity_type,
    // entity_id, operation, payload (an object), created_at.
    Json toMap() const;
};

} // namespace korvane
