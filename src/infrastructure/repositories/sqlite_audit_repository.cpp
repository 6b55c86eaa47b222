#include "infrastructure/repositories/sqlite_audit_repository.h"

#include "domain/services/audit_chain.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/errors/type_error.h"

namespace korvane {
namespace {

const QString kAuditTable = QStringLiteral("audit_events");
const QString kChained = QStringLiteral("record_hash IS NOT NULL AND record_hash != ''");

} // namespace

SqliteAuditRepository::SqliteAuditRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

AuditEvent SqliteAuditRepository::logEvent(const AuditEvent &event)
{
    AuditEvent::Fields f = event.fields();
    f.timestamp = f.timestamp.toUtc();
    const AuditEvent utc(std::move(f));
    return m_gateway->transaction([&] {
        // The row written last, by rowid: the table's own insertion order, which no clock can
        // disturb.
        const Rows last = m_gateway->query(kAuditTable,
                                           { .columns = { QStringLiteral("record_hash") },
                                             .where = kChained,
                                             .orderBy = QStringLiteral("rowid DESC"),
                                             .limit = 1 });
        std::optional<QString> previous;
        if (!last.empty())
            previous = last.front().at("record_hash").get<QString>();
        const AuditEvent linked = utc.copyWithHashes(previous, std::nullopt);
        const AuditEvent stored = linked.copyWithHashes(previous, AuditChain::recordHash(linked));
        m_gateway->insert(kAuditTable, stored.toMap(), ConflictAlgorithm::abort);
        return stored;
    });
}

std::vector<AuditEvent> SqliteAuditRepository::getEvents(const std::optional<QString> &eventType,
                                                         const std::optional<AuditTimestamp> &from,
                                                         const std::optional<AuditTimestamp> &to)
{
    QStringList conditions;
    SqlArgs args;
    if (eventType && !eventType->isEmpty()) {
        conditions.append(QStringLiteral("event_type = ?"));
        args.push_back(*eventType);
    }
    if (from) {
        conditions.append(QStringLiteral("timestamp >= ?"));
        args.push_back(from->toUtc().toIso8601());
    }
    if (to) {
        conditions.append(QStringLiteral("timestamp <= ?"));
        args.push_back(to->toUtc().toIso8601());
    }
    return read(m_gateway->query(kAuditTable,
                                 { .where = conditions.join(QStringLiteral(" AND ")),
                                   .whereArgs = args,
                                   .orderBy = QStringLiteral("timestamp DESC") }));
}

std::vector<AuditEvent> SqliteAuditRepository::search(const QString &query)
{
    const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
    return read(m_gateway->query(
            kAuditTable,
            { .where = QStringLiteral("user_name LIKE ? OR notes LIKE ? OR entity_id LIKE ? OR "
                                      "event_type LIKE ? OR entity_type LIKE ?"),
              .whereArgs = { pattern, pattern, pattern, pattern, pattern },
              .orderBy = QStringLiteral("timestamp DESC") }));
}

bool SqliteAuditRepository::verifyIntegrity()
{
    if (m_gateway->isClosed())
        throw DatabaseClosedException();
    // Rows without a hash may only predate the chain (older versions wrote none); one written
    // after the chain began has been slipped in past the hashing writer.
    const Rows loose = m_gateway->rawQuery(
            QStringLiteral("SELECT 1 FROM audit_events WHERE NOT (%1) AND rowid > "
                           "(SELECT MIN(rowid) FROM audit_events WHERE %1) LIMIT 1")
                    .arg(kChained));
    if (!loose.empty())
        return false;
    const Rows rows = m_gateway->query(kAuditTable, { .where = kChained });
    try {
        return AuditChain::verify(read(rows));
    } catch (const TypeError &) {
        return false; // a chained row whose columns have the wrong kind was altered
    }
}

std::vector<AuditEvent> SqliteAuditRepository::read(const Rows &rows) const
{
    std::vector<AuditEvent> events;
    events.reserve(rows.size());
    for (const Json &row : rows)
        events.push_back(AuditEvent::fromMap(row));
    return events;
}

} // namespace korvane
