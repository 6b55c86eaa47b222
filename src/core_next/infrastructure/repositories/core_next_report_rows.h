#pragma once

// The owner's figures after a switch read what the Core Next file recorded together with what
// stays in the legacy file. Every figure reads the legacy tables by name, so the report
// connection is given, for the tables both cores write, a view of the same name and shape that
// holds the legacy rows and the Core Next rows converted to them: one reader per figure, over
// whichever core recorded each row.
//
// The copy made at the switch carries legacy rows over under their own ids; such a row is read
// from the legacy file alone. Sales, their lines, returns and the ledger are recorded where they
// happened; customers and products are kept by Core Next from the switch on, so its rows stand
// for the legacy ones (a legacy row it does not hold still counts). Orders, their lines, the
// hazelnut books, cash counts and expenses are read from the legacy file as they stand.

#include <QString>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

// Attaches the Core Next file at `coreNextPath` to the read-only report connection `db` (read
// only too) and puts the views in its temporary schema, where they answer before the legacy
// tables of the same names. Tables the legacy file lacks get no view.
void readCoreNextRowsAsLegacy(SQLite::Database &db, const QString &coreNextPath);

} // namespace korvane::core_next
