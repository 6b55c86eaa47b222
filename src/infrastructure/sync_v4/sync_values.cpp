/*
 * Reads numbers, texts and lists out of sync messages whose JSON types may vary. Two policies
 * stand side by side: syncInt and syncDouble turn what they cannot read into 0, while syncCursor,
 * syncList and requireSyncObject throw SyncFormatError, so a broken message stops its reader
 * instead of passing as an empty one. Fields are looked up through syncField, which lets a missing
 * field and a null one take the same path.
 */
#include "infrastructure/sync_v4/sync_values.h"

#include "domain/models/row_fields.h"
#include "domain/utils/number_text.h"

#include <cmath>
#include <limits>

namespace korvane {
namespace {

constexpr double kInt64Bound = 9223372036854775808.0; // 2^63

SyncFormatError cursorError()
{
    return SyncFormatError(QStringLiteral("Sync cursor must be an integer."));
}

} // namespace

qint64 syncInt(const Json &value)
{
    // The unsigned test has to come first, because is_number_integer() is also true for unsigned
    // values and a number above the 64-bit signed maximum would then wrap to a negative one. Here
    // it gives 0.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double real = value.get<double>();
        return std::isfinite(real) ? truncateToInt64(real) : 0;
    }
    if (value.is_null())
        return 0;
    return parseDecimalInteger(row::textForm(value)).value_or(0);
}

double syncDouble(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0.0;
    return parseFiniteReal(row::textForm(value)).value_or(0.0);
}

qint64 syncCursor(const Json &value, qint64 fallback)
{
    switch (value.type()) {
    case Json::value_t::null:
        return fallback;
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw cursorError();
        return qint64(u);
    }
    case Json::value_t::number_float: {
        // A cursor beyond 64 bits is not a real revision; saturating it would stop every later
        // pull, so it is refused like any other unreadable cursor.
        const double whole = std::trunc(value.get<double>());
        // The upper test is >= because 2^63 itself no longer fits, while -2^63 does and passes.
        // Within the bounds the fraction is dropped: the number 12.9 gives 12.
        if (!std::isfinite(whole) || whole >= kInt64Bound || whole < -kInt64Bound)
            throw cursorError();
        return qint64(whole);
    }
    case Json::value_t::string:
        if (const auto parsed = parseDecimalInteger(row::textForm(value)))
            return *parsed;
        throw cursorError();
    default:
        throw cursorError();
    }
}

QString syncText(const Json &value, const QString &fallback)
{
    return value.is_null() ? fallback : row::textForm(value);
}

const Json &syncField(const Json &object, const char *key)
{
    return row::field(object, key);
}

const Json &syncList(const Json &object, const char *key)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json empty = Json::array();
    const Json &value = syncField(object, key);
    if (value.is_null())
        return empty;
    if (!value.is_array())
        throw SyncFormatError(
                QStringLiteral("Sync %1 must be a list.").arg(QString::fromLatin1(key)));
    return value;
}

void requireSyncObject(const Json &answer)
{
    if (!answer.is_object())
        throw SyncFormatError(QStringLiteral("Sync response must be an object."));
}

} // namespace korvane
