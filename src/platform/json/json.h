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

namespace korvane {

using Json = nlohmann::ordered_json;

namespace json {

// Number text as the cloud service and older stored payloads expect it: the shortest text that
// reads back to the same double, always with a decimal point or exponent for reals
// ("10.0", "0.1", "1e+21", "-0.0"); integers print without one.
std::string dartNumber(double value);
std::string dartNumber(const Json &number);

// ISO-8601 text as legacy rows store it: local time without an offset
// ("2026-12-15T05:26:48.040"), UTC with "Z"; milliseconds always, microseconds only when
// non-zero (Qt holds milliseconds, so never here).
QString toIso8601(const QDateTime &when);

// The one tolerant date reader: ISO text with or without a zone (a bare date too), epoch
// milliseconds as a number or digit text, and epoch seconds when `allowEpochSeconds` is set and
// the number is small enough to be seconds. Anything else (null, empty, garbage) gives nullopt.
std::optional<QDateTime> readDateTime(const Json &value, bool allowEpochSeconds = false);
std::optional<QDateTime> readDateTime(const QString &text);

// Text form of a Json value with Dart-compatible number text.
std::string dump(const Json &value);

// Parses text; nullopt when it is not valid JSON.
std::optional<Json> parse(const std::string &text);
std::optional<Json> parse(const QByteArray &text);

// Typed, tolerant field access for rows that older versions may have written differently.
QString text(const Json &object, const char *key, const QString &fallback = {});

} // namespace json
} // namespace korvane

namespace nlohmann {

// QString as UTF-8 text.
template<>
struct adl_serializer<QString>
{
    static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
    static void from_json(const ordered_json &j, QString &s)
    {
        s = j.is_null() ? QString() : QString::fromStdString(j.get<std::string>());
    }
    static void to_json(json &j, const QString &s) { j = s.toStdString(); }
    static void from_json(const json &j, QString &s)
    {
        s = j.is_null() ? QString() : QString::fromStdString(j.get<std::string>());
    }
};

// QByteArray as Base64 text.
template<>
struct adl_serializer<QByteArray>
{
    static void to_json(ordered_json &j, const QByteArray &b) { j = b.toBase64().toStdString(); }
    static void from_json(const ordered_json &j, QByteArray &b)
    {
        b = QByteArray::fromBase64(QByteArray::fromStdString(j.get<std::string>()));
    }
};

// QDateTime as the legacy ISO-8601 text; null for an invalid time.
template<>
struct adl_serializer<QDateTime>
{
    static void to_json(ordered_json &j, const QDateTime &d);
    static void from_json(const ordered_json &j, QDateTime &d);
};

} // namespace nlohmann
