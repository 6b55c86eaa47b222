#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

// The schema version of the legacy database `korvane_pos.db` as this code creates it. The opener
// stores it in `PRAGMA user_version`; nothing here touches that pragma.
inline constexpr int kLegacySchemaVersion = 63;

struct SchemaCreation
{
    // Whether the trigram product index is in place; without it product search runs on LIKE.
    bool productSearchIndex = false;
};

// The legacy database's schema at version 63: every table, index, view and seeded row a new
// file gets. Everything runs on the connection it is given and joins the transaction open there.
// Tables and indexes are IF NOT EXISTS and seeds INSERT OR IGNORE, so running it on a complete
// database changes nothing; the views are always replaced by their current definition.
class DatabaseSchema
{
public:
    // The tables, indexes, views and seeds in their fixed creation order (the views need the
    // ledger, the product index needs `products`). The first failing statement ends the call
    // with its SQLite error; only the product index absorbs its own failure.
    static SchemaCreation createTables(SQLite::Database &db);

    // createTables followed by the ledger triggers, as one savepoint: a failure leaves the
    // database as it was. This is what a new file gets before its default rows.
    static SchemaCreation createAll(SQLite::Database &db);

    // Drops and recreates `v_financial_ledger` and `v_customer_ledger_effect`.
    static void createViews(SQLite::Database &db);

    // The SQL expression of how much one ledger row moves its customer's balance (debt
    // negative, payment positive, a deleted row nothing). With a prefix ("NEW", "OLD", a table
    // alias) every column is written as prefix.column. The prefix is spliced as SQL text and
    // must come from code, never from outside input.
    static std::string balanceEffectSql(std::string_view prefix = {});

    // The allow-list of the schema's tables, for code that must splice a table name into SQL.
    // The product search index (a virtual table that may be absent) is not among them.
    static const QStringList &tableNames();
    static const QStringList &viewNames();
    static bool isSchemaTable(const QString &name);

    // The CREATE ... IF NOT EXISTS statement of one table or index, for code that must make sure
    // an object of its own exists on a connection it is handed. Throws std::logic_error for a
    // name the schema does not hold.
    static std::string_view createStatement(std::string_view name);
};

} // namespace korvane
