#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

// A stored record's fields as one table: each entry names the member, the member of the record's
// Changes that replaces it in copyWith (where the record has one), the column (or JSON key) and
// the kind with the read rule that field has. fromMap, toMap and copyWith all walk the same table,
// so a field cannot be left out of one of them. The kinds carry what differs from field to field;
// what holds for every field of a record (its error texts, how strict it is with a value of the
// wrong kind, what a missing time stamp reads as) is that record's reader's and writer's, so no
// stored form moves.
namespace korvane::fields {

// Text; nullable when the member is optional. A missing or null column keeps the member's
// default (unless the record's reader refuses a row without it), once the older column an earlier
// version wrote the value under has been tried.
struct Text
{
    const char *olderColumn = nullptr;
};

// Text the record cannot do without: a missing one fails the read.
struct RequiredText
{
};

// Text a query joins in from another table (a name beside an id): read, never written.
struct JoinedText
{
    static constexpr bool readOnly = true;
};

// A whole number; nullable when the member is optional. Missing or null keeps the default, as
// for Text.
struct Integer
{
};

// A number with a fraction, such as an amount; missing or null keeps the default, as for Text.
struct Real
{
};

// A switch stored as 1 or 0; `missing` is what a missing or null column reads as (the older
// column, when one is named, is tried first). The record's own default plays no part: several
// switches are on in a new record yet off in a row that lacks them. For an optional member a
// missing or null column reads as none.
struct Flag
{
    enum Missing { Off, On };
    Missing missing;
    const char *olderColumn = nullptr;
};

// A time stamp stored as ISO-8601 text; nullable when the member is optional. Unreadable text
// fails unless the field is lenient, when it reads as missing.
struct Time
{
    bool lenient = false;
};

// An enumeration stored by its value name; `parse` reads a name back.
template<typename E>
struct Named
{
    constexpr explicit Named(std::optional<E> (*parse)(const QString &))
        : parse(parse)
    { }

    std::optional<E> (*parse)(const QString &);
};

// A JSON object stored as its text.
struct JsonObject
{
};

// A record, or a list of records, stored as the JSON text of its map (or of the list of maps).
struct Nested
{
};

// The row id: read, never written, since the table hands it out.
struct RowId
{
    static constexpr bool readOnly = true;
};

// The Changes of a record without copyWith.
struct NoChanges
{
};

// One entry of a record's field table.
template<typename Record, typename Value, typename Changes, typename Change, typename Kind>
struct Field
{
    constexpr Field(Value Record::*member, Change Changes::*change, const char *column, Kind kind)
        : member(member)
        , change(change)
        , column(column)
        , kind(kind)
    { }

    // A record without copyWith.
    constexpr Field(Value Record::*member, const char *column, Kind kind)
        : member(member)
        , change(nullptr)
        , column(column)
        , kind(kind)
    { }

    Value Record::*member;
    Change Changes::*change;
    const char *column;
    Kind kind;
};

template<typename Record, typename Value, typename Kind>
Field(Value Record::*, const char *, Kind) -> Field<Record, Value, NoChanges, int, Kind>;

template<typename Table, typename Visit>
void forEachField(const Table &table, Visit &&visit)
{
    std::apply([&](const auto &...field) { (visit(field), ...); }, table);
}

// Reads the fields in table order, so a row with several bad columns fails on the first of
// them: row.read(column, kind, member) for each entry.
template<typename Record, typename Row, typename Table>
void readFields(Record &record, const Row &row, const Table &table)
{
    forEachField(table, [&](const auto &field) {
        row.read(field.column, field.kind, record.*field.member);
    });
}

// The row of every field but the read-only ones, in table order: writer.write(kind, member) for
// each.
template<typename Record, typename Writer, typename Table>
Json writeFields(const Record &record, const Writer &writer, const Table &table)
{
    Json row = Json::object();
    forEachField(table, [&](const auto &field) {
        if constexpr (!requires { std::decay_t<decltype(field.kind)>::readOnly; })
            row[field.column] = writer.write(field.kind, record.*field.member);
    });
    return row;
}

// writeFields's row as json::dump writes it, without the row: each column's key and value are
// written straight into the text, in the same order, by writer.writeText(text, kind, member).
template<typename Record, typename Writer, typename Table>
std::string writeFieldsText(const Record &record, const Writer &writer, const Table &table)
{
    std::string text = "{";
    forEachField(table, [&](const auto &field) {
        if constexpr (!requires { std::decay_t<decltype(field.kind)>::readOnly; }) {
            if (text.size() > 1)
                text += ',';
            // A column of plain ASCII, as every one is, is written as it stands.
            const std::string_view column(field.column);
            if (std::all_of(column.begin(), column.end(), [](char c) {
                    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
                })) {
                text += '"';
                text += column;
                text += '"';
            } else {
                json::appendDumpString(text, column);
            }
            text += ':';
            writer.writeText(text, field.kind, record.*field.member);
        }
    });
    text += '}';
    return text;
}

// Where a record's row goes value by value in table order, as the arguments of a prepared
// insert: the values writeFields's row holds, in the forms the gateway binds them (Json's
// integers, reals, text and null), without the row.
class RowSink
{
public:
    virtual void null() = 0;
    virtual void integer(qint64 value) = 0;
    virtual void real(double value) = 0;
    virtual void text(const QString &value) = 0;
    virtual void text(QByteArray utf8) = 0;

protected:
    ~RowSink() = default;
};

// A value of writeFields's row handed to a sink as the gateway would bind it.
void putJson(RowSink &sink, const Json &value);

// "(a, b, c) VALUES (?, ?, ?)": the columns writeFields writes, in its order, for an insert
// that writeFieldsTo fills.
template<typename Table>
std::string insertColumns(const Table &table)
{
    std::string columns;
    std::string marks;
    forEachField(table, [&](const auto &field) {
        if constexpr (!requires { std::decay_t<decltype(field.kind)>::readOnly; }) {
            if (!columns.empty()) {
                columns += ", ";
                marks += ", ";
            }
            columns += field.column;
            marks += '?';
        }
    });
    return '(' + columns + ") VALUES (" + marks + ')';
}

// writeFields's values put into `sink` in table order: writer.put(sink, kind, member) for each.
template<typename Record, typename Writer, typename Table>
void writeFieldsTo(const Record &record, const Writer &writer, const Table &table, RowSink &sink)
{
    forEachField(table, [&](const auto &field) {
        if constexpr (!requires { std::decay_t<decltype(field.kind)>::readOnly; })
            writer.put(sink, field.kind, record.*field.member);
    });
}

// copyWith: each change given replaces its field, each one left unset keeps it.
template<typename Record, typename Changes, typename Table>
void applyChanges(Record &record, const Changes &changes, const Table &table)
{
    forEachField(table, [&](const auto &field) {
        if (const auto &change = changes.*field.change)
            record.*field.member = *change;
    });
}

// The forms most rows hold: text and numbers as they are, switches as 1/0, none as null. A
// record's writer derives from it, naming itself, and adds its own forms (its time stamps'); a
// nullable field is written in the writer's form for its value.
template<typename Writer>
struct PlainWriter
{
    static Json write(Text, const QString &value) { return value; }
    static Json write(RequiredText, const QString &value) { return value; }
    static Json write(Integer, int value) { return value; }
    static Json write(Integer, qint64 value) { return value; }
    static Json write(Real, double value) { return value; }
    static Json write(Flag, bool value) { return value ? 1 : 0; }

    template<typename Kind, typename T>
    static Json write(Kind kind, const std::optional<T> &value)
    {
        return value ? Writer::write(kind, *value) : Json(nullptr);
    }

    // The same values as json::dump writes them, appended to a row's text: the plain forms
    // straight, any other kind as the dump of its Json.
    static void writeText(std::string &out, Text, const QString &value) { appendText(out, value); }
    static void writeText(std::string &out, RequiredText, const QString &value)
    {
        appendText(out, value);
    }
    static void writeText(std::string &out, Integer, int value)
    {
        json::appendDumpInteger(out, value);
    }
    static void writeText(std::string &out, Integer, qint64 value)
    {
        json::appendDumpInteger(out, value);
    }
    static void writeText(std::string &out, Real, double value)
    {
        json::appendDumpReal(out, value);
    }
    static void writeText(std::string &out, Flag, bool value) { out += value ? '1' : '0'; }

    template<typename Kind, typename T>
    static void writeText(std::string &out, Kind kind, const std::optional<T> &value)
    {
        if (value)
            Writer::writeText(out, kind, *value);
        else
            out += "null";
    }

    template<typename Kind, typename T>
    static void writeText(std::string &out, Kind kind, const T &value)
    {
        json::appendDump(out, Writer::write(kind, value));
    }

    // A text as dump writes its UTF-8; plain ASCII (ids, codes, most names) is copied as it stands.
    static void appendText(std::string &out, const QString &value)
    {
        json::appendDumpText(out, value);
    }

    // The same values into a sink: the plain forms straight, any other kind as its Json.
    static void put(RowSink &sink, Text, const QString &value) { sink.text(value); }
    static void put(RowSink &sink, RequiredText, const QString &value) { sink.text(value); }
    static void put(RowSink &sink, Integer, int value) { sink.integer(value); }
    static void put(RowSink &sink, Integer, qint64 value) { sink.integer(value); }
    static void put(RowSink &sink, Real, double value) { sink.real(value); }
    static void put(RowSink &sink, Flag, bool value) { sink.integer(value ? 1 : 0); }

    template<typename Kind, typename T>
    static void put(RowSink &sink, Kind kind, const std::optional<T> &value)
    {
        if (value)
            Writer::put(sink, kind, *value);
        else
            sink.null();
    }

    template<typename Kind, typename T>
    static void put(RowSink &sink, Kind kind, const T &value)
    {
        putJson(sink, Writer::write(kind, value));
    }
};

} // namespace korvane::fields
