#pragma once

namespace SQLite {
class Database;
}

namespace korvane {

// The ready catalogue writes a seven-digit code with a leading "0", so an older file may hold a
// product twice: under the seven-digit id (the alias) and under the eight-digit one (the
// canonical row). The merge moves the alias's sale, order and refund lines to the canonical row,
// gives that row the newer side's data, retires the alias and drops both rows' pending outbox
// entries. It runs inside the upgrade; SQLite errors reach the caller.
class ReadyCatalogProductMerge
{
public:
    static void mergeLegacyReadyCatalogProducts(SQLite::Database &db);
};

} // namespace korvane
