#pragma once

#include "domain/models/audit_event.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The hashing of the audit trail. An event's digest covers its canonical text: a compact JSON
// object of "id", "event_type", "entity_type", "entity_id", "user_id", "user_name", "old_value",
// "new_value", "timestamp" (UTC, milliseconds, microseconds only when not zero, "Z"), "device_id",
// "notes" and "previous_hash", with only the quotation mark, the backslash and control characters
// escaped. Rows already stored were hashed this way, so the bytes must not change.
class AuditChain
{
public:
    // The UTF-8 canonical text of the event, with its own previous hash.
    static QByteArray canonicalText(const AuditEvent &event);
    // SHA-256 of the canonical text as 64 lower-case hexadecimal digits.
    static QString recordHash(const AuditEvent &event);

    // Whether the chained events (in any order) are intact: each one's digest matches its
    // content, exactly one starts the chain, each other one follows an event of the set, no two
    // follow the same event, and following the links from the start reaches every event. The
    // links, not the time stamps, give the order, so equal time stamps, a clock set back or
    // events stamped in local time cannot break a sound chain. Removing the newest events leaves
    // a sound chain and cannot be seen here. The start follows no event, or one of `anchors`:
    // the hashes of events outside the set that the chain continues from.
    static bool verify(const std::vector<AuditEvent> &events, const QSet<QString> &anchors = {});
};

} // namespace korvane
