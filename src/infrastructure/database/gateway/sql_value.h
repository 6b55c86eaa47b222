#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane {

// Rows cross the gateway as Json objects: integer, real, text, null, or binary for blobs.
using Row = Json;
using Rows = std::vector<Json>;
// Statement arguments, bound by position to the "?" placeholders.
using SqlArgs = std::vector<Json>;
// Reads one row of a stepped statement where it stands, for reads that build no Json row.
// `index` counts the rows of one run of the statement from 0; a read run again from the start
// (on a new connection, after the old one stopped answering) counts from 0 again. A reader must
// not step, reset or keep the statement.
using RowReader = std::function<void(SQLite::Statement &row, qsizetype index)>;

// The arguments of a hot write put on its prepared statement one by one in placeholder order,
// as bindAll would bind the same values held as Json (text as its UTF-8 bytes, none as null),
// without building them as Json first.
class SqlBinding
{
public:
    explicit SqlBinding(SQLite::Statement &statement)
        : m_statement(statement)
    { }
    SqlBinding(const SqlBinding &) = delete;
    SqlBinding &operator=(const SqlBinding &) = delete;

    SqlBinding &null();
    SqlBinding &integer(qint64 value);
    SqlBinding &real(double value);
    SqlBinding &text(const QString &value);
    SqlBinding &text(const std::optional<QString> &value);
    SqlBinding &text(const QByteArray &utf8);
    // UTF-8 text the caller keeps unchanged until the write has returned: bound where it
    // stands, not copied.
    SqlBinding &heldText(const std::string &utf8);

private:
    SQLite::Statement &m_statement;
    int m_next = 1;
};

// Binds a write's arguments; it may run again when the write is retried.
using SqlBinder = std::function<void(SqlBinding &)>;

namespace sql {

// Binds each argument by position. Booleans bind as 0/1; objects and arrays are refused, a
// caller must encode them as text on purpose.
void bindAll(SQLite::Statement &statement, const SqlArgs &args);
// The same, with texts and blobs bound where `args` holds them instead of copied into the
// statement (a sale binds some three hundred texts): `args` must outlive the statement's run, and
// the statement's bindings must be cleared before `args` goes.
void bindAllBorrowed(SQLite::Statement &statement, const SqlArgs &args);

// Reads the current row of a stepped statement, keeping SQLite's storage classes.
Row readRow(SQLite::Statement &statement);
// One column of the current row, as readRow holds it.
Json readValue(SQLite::Statement &statement, int index);

// A table or column name that may be spliced into SQL text: letters, digits and underscores,
// not starting with a digit. Anything else throws ArgumentError, so no outside text ever becomes
// SQL.
const QString &checkedIdentifier(const QString &name);

// Translates whatever SQLiteCpp or SQLite threw into our typed exceptions and rethrows it.
[[noreturn]] void rethrowTranslated(std::exception_ptr error);

} // namespace sql
} // namespace korvane
