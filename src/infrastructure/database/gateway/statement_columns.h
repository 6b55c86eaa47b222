#pragma once

#include "domain/models/number.h"
#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QString>

#include <optional>

namespace korvane {

// The typed read of a stepped statement's row: each column straight from the statement, read as
// the row readers of row_fields.h read it from a Json row. A value of a storage class the column
// does not usually hold (a price stored as text, a rate as a real) goes through the same row
// reader as there, so a record mapped either way comes out the same.
class StatementColumns
{
public:
    explicit StatementColumns(SQLite::Statement &row)
        : m_row(row)
    { }

    QString text(int i, const QString &fallback = {}) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        switch (column.getType()) {
        case SQLITE_TEXT:
            return QString::fromUtf8(column.getText(), column.getBytes());
        case SQLITE_NULL:
            return fallback;
        default:
            return row::textForm(value(i));
        }
    }
    std::optional<QString> optionalText(int i) const
    {
        if (m_row.isColumnNull(i))
            return std::nullopt;
        return text(i);
    }
    double real(int i) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (const std::optional<double> number = storedNumber(column))
            return *number;
        return column.isNull() ? 0.0 : row::real(single(i), "v");
    }
    // The column's value when it is stored as a number; nothing for any other storage class.
    static std::optional<double> storedNumber(const SQLite::Column &column)
    {
        switch (column.getType()) {
        case SQLITE_FLOAT:
            return column.getDouble();
        case SQLITE_INTEGER:
            return double(column.getInt64());
        default:
            return std::nullopt;
        }
    }
    Number number(int i, Number fallback) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        switch (column.getType()) {
        case SQLITE_FLOAT:
            return Number(column.getDouble());
        case SQLITE_INTEGER:
            return Number(qint64(column.getInt64()));
        case SQLITE_NULL:
            return fallback;
        default:
            return row::number(single(i), "v", fallback);
        }
    }
    std::optional<qint64> optionalInteger(int i) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        switch (column.getType()) {
        case SQLITE_INTEGER:
            return qint64(column.getInt64());
        case SQLITE_NULL:
            return std::nullopt;
        default:
            return row::optionalInteger(single(i), "v");
        }
    }
    // The column as a Json row holds it, for readers that take a Json value.
    Json value(int i) const { return sql::readValue(m_row, i); }

private:
    // The column as the one field "v" of a Json row, for the row readers.
    Json single(int i) const
    {
        Json one = Json::object();
        one["v"] = value(i);
        return one;
    }

    SQLite::Statement &m_row;
};

} // namespace korvane
