/*
 * Carries values between Json and SQLite statements in both directions. Writes go through
 * SqlBinding, one placeholder per call, or through bindEach, which walks a whole argument list;
 * readRow builds a row by calling readValue for each column. checkedIdentifier covers the names
 * that no placeholder can stand for, and rethrowTranslated turns SQLiteCpp errors into the
 * gateway's own types.
 */
#include "infrastructure/database/gateway/sql_value.h"

#include "infrastructure/database/gateway/database_exceptions.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace korvane {

SqlBinding &SqlBinding::null()
{
    // bind without a value sets NULL. The position moves on here too, so the values after it stay
    // aligned with their placeholders.
    m_statement.bind(m_next++);
    return *this;
}

SqlBinding &SqlBinding::integer(qint64 value)
{
    m_statement.bind(m_next++, static_cast<int64_t>(value));
    return *this;
}

SqlBinding &SqlBinding::real(double value)
{
    m_statement.bind(m_next++, value);
    return *this;
}

SqlBinding &SqlBinding::text(const QString &value)
{
    // The bytes Json's text of the value holds (QString::toStdString). Most arguments are ASCII
    // (ids, kinds, times), copied straight into a buffer that keeps its room from write to write;
    // SQLite copies the text as it is bound.
    thread_local std::string utf8;
    const qsizetype size = value.size();
    const ushort *const units = value.utf16();
    qsizetype i = 0;
    // resize cuts as well as grows: a 3-character text after a 10-character one must not keep
    // seven old bytes at its end.
    utf8.resize(size_t(size));
    for (; i < size && units[i] < 0x80; ++i)
        utf8[size_t(i)] = char(units[i]);
    // The loop stopped at a unit of 0x80 or above, so the whole value is converted from its start,
    // over the prefix already copied. The unit count would be the wrong length here: "aé" is 2
    // units but 3 bytes.
    if (i < size)
        utf8 = value.toStdString();
    m_statement.bind(m_next++, utf8);
    return *this;
}

SqlBinding &SqlBinding::text(const std::optional<QString> &value)
{
    // A present but empty text goes to the QString form and is bound as '', not as NULL.
    return value ? text(*value) : null();
}

SqlBinding &SqlBinding::text(const QByteArray &utf8)
{
    // bind's text form, with the bytes' length.
    thread_local std::string bytes;
    bytes.assign(utf8.constData(), size_t(utf8.size()));
    m_statement.bind(m_next++, bytes);
    return *this;
}

SqlBinding &SqlBinding::heldText(const std::string &utf8)
{
    m_statement.bindNoCopy(m_next++, utf8);
    return *this;
}

namespace sql {

namespace {

// One switch serves bindAll and bindAllBorrowed, so both accept and refuse the same values; Borrow
// changes only how strings and blobs are handed over. Positions count from 1, in the error texts
// as well. A throw part-way leaves the earlier positions bound.
template<bool Borrow>
void bindEach(SQLite::Statement &statement, const SqlArgs &args)
{
    int index = 1;
    for (const Json &arg : args) {
        switch (arg.type()) {
        case Json::value_t::null:
            statement.bind(index);
            break;
        case Json::value_t::boolean:
            statement.bind(index, arg.get<bool>() ? 1 : 0);
            break;
        case Json::value_t::number_integer:
            statement.bind(index, static_cast<int64_t>(arg.get<int64_t>()));
            break;
        case Json::value_t::number_unsigned: {
            const auto value = arg.get<uint64_t>();
            // SQLite integers are signed 64-bit: 9223372036854775808 would turn negative in the
            // cast below, so it is refused, while 42 held as unsigned binds as usual.
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                throw ArgumentError(QStringLiteral("SQL argument %1 is too large").arg(index));
            statement.bind(index, static_cast<int64_t>(value));
            break;
        }
        case Json::value_t::number_float:
            statement.bind(index, arg.get<double>());
            break;
        case Json::value_t::string:
            if constexpr (Borrow)
                statement.bindNoCopy(index, arg.get_ref<const std::string &>());
            else
                statement.bind(index, arg.get_ref<const std::string &>());
            break;
        case Json::value_t::binary: {
            const auto &bytes = arg.get_binary();
            if constexpr (Borrow)
                statement.bindNoCopy(index, bytes.data(), static_cast<int>(bytes.size()));
            else
                statement.bind(index, bytes.data(), static_cast<int>(bytes.size()));
            break;
        }
        case Json::value_t::object:
        case Json::value_t::array:
        case Json::value_t::discarded:
            throw ArgumentError(
                    QStringLiteral("SQL argument %1 is a JSON object or array; encode it as text")
                            .arg(index));
        }
        ++index;
    }
}

} // namespace

void bindAll(SQLite::Statement &statement, const SqlArgs &args)
{
    bindEach<false>(statement, args);
}

void bindAllBorrowed(SQLite::Statement &statement, const SqlArgs &args)
{
    bindEach<true>(statement, args);
}

// The class of the stored value decides, not the column's declared type, so one column may give an
// integer in one row and a string in the next.
Json readValue(SQLite::Statement &statement, int index)
{
    SQLite::Column column = statement.getColumn(index);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return static_cast<int64_t>(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT:
        return std::string(column.getText(), static_cast<size_t>(column.getBytes()));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const uint8_t *>(column.getBlob());
        return Json::binary(std::vector<uint8_t>(data, data + column.getBytes()));
    }
    default:
        return Json();
    }
}

Row readRow(SQLite::Statement &statement)
{
    Row row = Json::object();
    // Filled in place: `operator[]` would copy each name twice and regrow the object per column.
    auto &fields = row.get_ref<Json::object_t &>();
    const int count = statement.getColumnCount();
    fields.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Json value = readValue(statement, i);
        // A later column of a name already read takes its place, as a map of the row would.
        const std::string_view name = statement.getColumnName(i);
        // For SELECT 1 AS a, 2 AS b, 3 AS a the row becomes a = 3, b = 2: the later value takes
        // the slot of the first.
        const auto same = std::find_if(fields.begin(), fields.end(), [name](const auto &field) {
            return field.first == name;
        });
        if (same != fields.end())
            same->second = std::move(value);
        else
            fields.emplace_back(std::string(name), std::move(value));
    }
    return row;
}

namespace {

bool plainIdentifier(const QString &name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'_';
    });
}

} // namespace

// Hands back its own argument, so the reference lives no longer than the string passed in.
const QString &checkedIdentifier(const QString &name)
{
    // Every insert and update checks each of its columns: the usual name passes without the
    // pattern, which decides only the rest.
    if (plainIdentifier(name))
        return name;
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!pattern.match(name).hasMatch())
        throw ArgumentError(QStringLiteral("Geçersiz tablo veya sütun adı: ") + name);
    return name;
}

// Rethrowing the stored exception lets the catch sort it by type; an error that is not a
// SQLite::Exception leaves unchanged. `error` must hold an exception. Busy and locked get a type
// of their own, so a caller can tell them from other failures.
void rethrowTranslated(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        const int code = e.getErrorCode();
        const int extended = e.getExtendedErrorCode();
        const QString message = QString::fromUtf8(e.what())
                + QStringLiteral(" (code %1, extended code %2)").arg(code).arg(extended);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DatabaseLockedException(message, code, extended);
        throw SqliteException(message, code, extended);
    }
}

} // namespace sql
} // namespace korvane
