#pragma once

// Internal to the schema folder: the statements of the legacy schema, kept as named objects so
// the creation order can be written as a list of names and the table allow-list can be derived
// from the same source.

#include <span>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane::schema {

enum class SchemaObjectKind { Table, Index, Row };

struct SchemaObject
{
    std::string_view name;
    SchemaObjectKind kind;
    std::string_view sql;
};

// Users, catalogue, customers, sales, ledger, refunds, orders and the order counter.
std::span<const SchemaObject> businessTables();
// Synchronisation, audit, cash, settings, business profile, telemetry, SMS log, old print queue.
std::span<const SchemaObject> bookkeepingTables();
// The table the ledger insert trigger writes to; the bypass flag is seeded separately.
std::span<const SchemaObject> ledgerAuditTables();
std::span<const SchemaObject> terminalAndInstallmentTables();
std::span<const SchemaObject> hazelnutTables();
std::span<const SchemaObject> printingTables();

// The object of that name in the business or bookkeeping groups; throws std::logic_error for a
// name no group holds (a typo in a creation order).
const SchemaObject &findObject(std::string_view name);

void run(SQLite::Database &db, const SchemaObject &object);
void run(SQLite::Database &db, std::span<const SchemaObject> objects);

// Legacy rows stamp local time as ISO-8601 with milliseconds and no offset.
std::string isoLocalNow();

} // namespace korvane::schema
