#pragma once

// Tolerant field readers shared by the legacy records' fromMap. A column may be missing (older
// schema), null, or hold a number as text or an integer as a real (rows that came through the
// server or an import); each reader says what it makes of that. Keys are looked up exactly.

#include "domain/models/number.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane::row {

// The column's value, or null when the row has no such key (or is not an object).
const Json &field(const Json &row, const char *key);

// The text form of any value: a text as it is, numbers as older versions printed them ("3",
// "2.5", "10.0"), booleans as "true"/"false", other values as JSON text; null gives "null".
QString textForm(const Json &value);

// The text form; absent or null gives the fallback.
QString text(const Json &row, const char *key, const QString &fallback = {});
// The text form; nullopt when absent or null.
std::optional<QString> optionalText(const Json &row, const char *key);

// A number as a real; anything else read as real text; absent, null or unreadable gives 0.0.
double real(const Json &row, const char *key);

// A number truncated to an integer, a boolean as 1/0 (flag columns); any other value read as a
// decimal integer; absent, null or unreadable gives the fallback.
qint64 integer(const Json &row, const char *key, qint64 fallback = 0);
// A number truncated to an integer, any other value read as a decimal integer; nullopt when
// absent, null or unreadable (a boolean included: it is no rate or count).
std::optional<qint64> optionalInteger(const Json &row, const char *key);

// A number unchanged (integer or real); a text read as an integer when it is one, else as a
// real; absent, null or unreadable gives the fallback.
Number number(const Json &row, const char *key, Number fallback);

// Writing side: a time as the rows' ISO-8601 text (null for an invalid time), and an optional
// value as itself or null.
Json timeText(const QDateTime &when);
template<typename T>
Json optionalJson(const std::optional<T> &value)
{
    return value ? Json(*value) : Json();
}

// Integer kuruş of a real lira amount as the legacy `_minor` columns hold it: amount × 100
// rounded half away from zero; not-a-number and infinite amounts give 0.
qint64 minorUnits(double amount);

// A whole number that must fit an int (rates, grams, flags): out-of-range values saturate.
int toInt(qint64 value);

} // namespace korvane::row
