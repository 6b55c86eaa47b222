#include "core_next/domain/models/sync_mutation.h"

#include "core_next/domain/models/core_next_records.h"

#include <QRegularExpression>

namespace korvane::core_next {

Json SyncMutation::toDbRow() const
{
    return toDbRow(json::dump(payload));
}

Json SyncMutation::toDbRow(std::string payloadJson) const
{
    Json row = Json::object();
    row["event_id"] = eventId;
    row["entity_type"] = entityType.toLower();
    row["entity_id"] = entityId;
    row["operation"] = operation;
    row["payload_json"] = std::move(payloadJson);
    row["base_revision"] = baseRevision;
    row["client_timestamp"] = clientTimestamp;
    row["sync_state"] = syncState;
    row["attempts"] = attempts;
    row["last_error"] = lastError ? Json(*lastError) : Json();
    row["group_id"] = groupId ? Json(*groupId) : Json();
    row["causal_sequence"] = causalSequence;
    return row;
}

SyncMutation SyncMutation::fromDbRow(const Json &row)
{
    SyncMutation mutation;
    const auto payloadIt = row.find("payload_json");
    if (payloadIt != row.end()) {
        if (payloadIt->is_string()) {
            const std::optional<Json> decoded = json::parse(payloadIt->get_ref<const std::string &>());
            if (decoded && decoded->is_object())
                mutation.payload = *decoded;
        } else if (payloadIt->is_object()) {
            mutation.payload = *payloadIt;
        }
    }
    mutation.eventId = rows::requiredText(row, "event_id");
    mutation.entityType = rows::requiredText(row, "entity_type").toLower();
    mutation.entityId = rows::requiredText(row, "entity_id");
    mutation.operation = rows::requiredText(row, "operation");
    mutation.baseRevision = rows::optionalNumber(row, "base_revision").value_or(0);
    mutation.clientTimestamp = rows::requiredNumber(row, "client_timestamp");
    mutation.syncState = rows::optionalText(row, "sync_state").value_or(QStringLiteral("PENDING"));
    mutation.attempts = rows::optionalNumber(row, "attempts").value_or(0);
    mutation.lastError = rows::optionalText(row, "last_error");
    mutation.groupId = rows::optionalText(row, "group_id");
    mutation.causalSequence = rows::optionalNumber(row, "causal_sequence").value_or(0);
    return mutation;
}

Json SyncMutation::toServerMutationDto() const
{
    Json dto = Json::object();
    dto["mutation_id"] = eventId;
    dto["entity_type"] = entityType.toLower();
    dto["entity_id"] = entityId;
    dto["operation"] = operation;
    dto["base_revision"] = baseRevision;
    dto["payload"] = payload;
    return dto;
}

bool SyncMutation::matchesUuidPattern(const QString &id)
{
    static const QRegularExpression pattern(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(id).hasMatch();
}

} // namespace korvane::core_next
