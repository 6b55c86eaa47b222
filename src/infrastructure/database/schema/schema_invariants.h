#pragma once

#include <QStringList>

namespace SQLite {
class Database;
}

namespace korvane {

// What every legacy file must hold, compared with what a new one has.
class SchemaInvariants
{
public:
    // Adds `sales.receipt_no` and `sync_quarantine_v4` where they are missing, then fails with a
    // StateError naming the first required table or column that is absent.
    static void verifyDatabaseSchemaInvariants(SQLite::Database &db);

    // The tables, columns, indexes, views and triggers a new database has and `db` lacks, as
    // "table:sales", "column:sales.receipt_no", "index:…", "view:…", "trigger:…". The product
    // search index is left out: without FTS5 a database lives without it.
    static QStringList missingSchemaObjects(SQLite::Database &db);
};

} // namespace korvane
