#pragma once

// Json is the value type of every row, record and payload the program stores or sends: object
// keys keep insertion order and integers stay apart from reals. Qt's own JSON types are not used
// for anything stored or sent.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The serializers come first: any overload resolution involving Json and a Qt type must see
// them.
namespace nlohmann {

// QString as UTF-8 text; null reads as a null QString. Works with any basic_json.
template<>
struct adl_serializer<QString>
{
    template<typename BasicJsonType>
    static void to_json(BasicJsonType &j, const QString &s)
    {
        j = s.toStdString();
    }
    template<typename BasicJsonType>
    static void from_json(const BasicJsonType &j, QString &s)
    {
        if (j.is_null()) {
            s = QString();
            return;
        }
        const auto &utf8 = j.template get_ref<const typename BasicJsonType::string_t &>();
        s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
};

// QByteArray as Base64 text; null reads as empty. Works with any basic_json.
template<>
struct adl_serializer<QByteArray>
{
    template<typename BasicJsonType>
    static void to_json(BasicJsonType &j, const QByteArray &b)
    {
        j = b.toBase64().toStdString();
    }
    template<typename BasicJsonType>
    static void from_json(const BasicJsonType &j, QByteArray &b)
    {
        if (j.is_null()) {
            b = QByteArray();
            return;
        }
        const auto &text = j.template get_ref<const typename BasicJsonType::string_t &>();
        b = QByteArray::fromBase64(QByteArray(text.data(), qsizetype(text.size())));
    }
};

// QDateTime as the legacy ISO-8601 text (korvane::json::toIso8601); null for an invalid time.
// Reading goes through korvane::json::readDateTime; what it refuses reads as an invalid time.
template<>
struct adl_serializer<QDateTime>
{
    static void to_json(ordered_json &j, const QDateTime &d);
    static void from_json(const ordered_json &j, QDateTime &d);
};

} // namespace nlohmann

namespace korvane {

using Json = nlohmann::ordered_json;

namespace json {

// Number text as the cloud service and older stored payloads expect it (the way Dart's
// double.toString writes it): the shortest text that reads back to the same double, in plain
// decimal form for 1e-6 <= |x| < 1e21 and with an exponent otherwise, always with a decimal point
// or exponent ("10.0", "0.1", "0.000001", "1e-7", "1.5e-7", "1e+21", "-0.0"); "NaN", "Infinity"
// and "-Infinity" for the non-finite values.
std::string dartNumber(double value);
// The same for a Json number; integers print without a decimal point ("42"). Throws
// std::invalid_argument for a value that is not a number.
std::string dartNumber(const Json &number);

// ISO-8601 text exactly as Dart's DateTime.toIso8601String writes it, which is how legacy rows
// store time: local time without an offset ("2026-12-15T05:26:48.040"), a UTC time with "Z"
// ("2026-12-15T02:26:48.040Z"); milliseconds always (Qt holds no microseconds, so the optional
// microsecond digits never appear). A time of any other Qt::TimeSpec (a fixed offset, a named zone)
// is written as the same instant in UTC, as Dart reads an offset. Years -9999..9999 take four
// digits ("0999", "-0001"), others a sign and six ("+010000", "-010000"); years count
// astronomically as in Dart (year 0 is 1 BC, Qt's -1). An invalid time gives an empty text.
QString toIso8601(const QDateTime &when);

// toIso8601's text of the instant `msecsSinceEpoch` as a UTC time ("...Z"), for a stamp taken
// many times a write: years 1..9999 are written straight from the number, without a QDateTime.
QString utcIso8601(qint64 msecsSinceEpoch);

// The program clock's current time in that form, as rows stamp their changes.
QString nowIso8601();

// The one tolerant date reader. It accepts
//  - ISO text in the grammar of Dart's DateTime.parse: "2026-12-15", "2026-12-15T05:26",
//    "2026-12-15 05:26:48", "…:48.040", "…:48,5", "…:48.040123" (digits past milliseconds are
//    dropped), with an optional zone "Z", "+03:00", "+0300" or "+03" (a space may precede it).
//    Text without a zone is local time; text with a zone is that instant;
//  - epoch milliseconds, as a Json number or as a text of digits (an optional leading '-'); a
//    text of digits is always epoch time, never the compact date form;
//  - epoch seconds instead, when `allowEpochSeconds` is set and |n| < 1e11: such a number read as
//    milliseconds would lie before March 1973, while read as seconds it covers every date up to
//    the year 5138, so no real record falls on the wrong side.
// Out-of-range fields ("2026-02-30", "25:00"), instants outside Dart's range (±8.64e15 ms),
// null, empty text and anything else give nullopt. A result is always in local time
// (Qt::LocalTime), whatever zone the text named, so results compare and format alike.
std::optional<QDateTime> readDateTime(const Json &value, bool allowEpochSeconds = false);
std::optional<QDateTime> readDateTime(const QString &text, bool allowEpochSeconds = false);
// A literal would otherwise convert to both a QString and a Json.
inline std::optional<QDateTime> readDateTime(const char *text, bool allowEpochSeconds = false)
{
    return readDateTime(QString::fromUtf8(text), allowEpochSeconds);
}

// Compact text of a Json value, with every real written by dartNumber; a non-finite real, which
// JSON cannot carry, is written as null. Strings are escaped as Dart's jsonEncode escapes them;
// bytes that are not valid UTF-8 become U+FFFD. Binary values are written as an array of byte
// values, as Dart encodes a byte list.
std::string dump(const Json &value);
// Appends dump's text of `value`, or of the text `utf8` as a JSON string, to `out`: for a writer
// that puts a document together piece by piece in dump's exact form.
void appendDump(std::string &out, const Json &value);
void appendDumpString(std::string &out, std::string_view utf8);
// appendDumpString of the text's UTF-8.
void appendDumpText(std::string &out, const QString &text);
// Appends dump's text of the real `units` / 10^`decimals` (decimals 0 to 3: kuruş as lira, grams
// as kilograms, a count as a real). Below 10^15 units the decimal itself is the shortest text
// that reads back to that real, so it is written digit by digit without the search dartNumber
// makes.
void appendDumpScaled(std::string &out, qint64 units, int decimals);
// dump's text of a real (dartNumber, or null for a non-finite one) and of an integer.
void appendDumpReal(std::string &out, double value);
void appendDumpInteger(std::string &out, qint64 value);

// Parses text; nullopt when it is not valid JSON or nests deeper than 512 arrays and objects
// (no record of ours comes near that; a deeper one is hostile and would exhaust the stack of
// the recursive walks over it). Never throws for bad input.
std::optional<Json> parse(std::string_view text);
std::optional<Json> parse(const QByteArray &text);
inline std::optional<Json> parse(const char *text)
{
    return parse(std::string_view(text));
}

// A field as text, tolerant of rows that older versions wrote with another type: a string is
// itself, a number its text (dartNumber for reals), a bool "true"/"false"; an absent or null
// field, an array, an object, or an `object` that is not an object give `fallback`.
QString text(const Json &object, const char *key, const QString &fallback = {});

} // namespace json
} // namespace korvane
