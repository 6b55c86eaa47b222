#include "domain/models/row_fields.h"

#include "domain/utils/flexible_date_time.h"
#include "domain/utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace korvane::row {
namespace {

// Integer reading of a number: an integer as it is, a finite real truncated.
std::optional<qint64> integerOfNumber(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max())
                ? std::numeric_limits<qint64>::max()
                : qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    const double real = value.get<double>();
    if (!std::isfinite(real))
        return std::nullopt;
    return truncateToInt64(real);
}

} // namespace

const Json &field(const Json &row, const char *key)
{
    static const Json null;
    if (!row.is_object())
        return null;
    // Sizes compare first: `find` with a C string measures the key again for every field.
    const std::string_view wanted(key);
    for (const auto &[name, value] : row.get_ref<const Json::object_t &>()) {
        if (name == wanted)
            return value;
    }
    return null;
}

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return QString::fromStdString(value.dump());
    }
}

QString text(const Json &row, const char *key, const QString &fallback)
{
    const Json &value = field(row, key);
    return value.is_null() ? fallback : textForm(value);
}

std::optional<QString> optionalText(const Json &row, const char *key)
{
    const Json &value = field(row, key);
    if (value.is_null())
        return std::nullopt;
    return textForm(value);
}

double real(const Json &row, const char *key)
{
    const Json &value = field(row, key);
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0.0;
    return parseFiniteReal(textForm(value)).value_or(0.0);
}

qint64 integer(const Json &row, const char *key, qint64 fallback)
{
    const Json &value = field(row, key);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return optionalInteger(row, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const Json &row, const char *key)
{
    const Json &value = field(row, key);
    if (value.is_number())
        return integerOfNumber(value);
    if (value.is_null())
        return std::nullopt;
    return parseDecimalInteger(textForm(value));
}

Number number(const Json &row, const char *key, Number fallback)
{
    const Json &value = field(row, key);
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return Number(double(u));
        return Number(qint64(u));
    }
    if (value.is_number_integer())
        return Number(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return Number(value.get<double>());
    if (value.is_null())
        return fallback;
    const QString text = textForm(value);
    if (const auto whole = parseDecimalInteger(text))
        return Number(*whole);
    if (const auto fractional = parseFiniteReal(text))
        return Number(*fractional);
    return fallback;
}

Json timeText(const QDateTime &when)
{
    return when.isValid() ? Json(toIso8601String(when)) : Json();
}

qint64 minorUnits(double amount)
{
    // TODO(money): use SafeMoney::toCents once the money helpers are in; this is the same rule.
    if (!std::isfinite(amount))
        return 0;
    return truncateToInt64(std::round(amount * 100.0));
}

int toInt(qint64 value)
{
    return int(std::clamp<qint64>(
            value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace korvane::row
