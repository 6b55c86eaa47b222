/*
 * Converts, prints and compares a number held as either a 64-bit integer or a double, with
 * isInteger choosing the alternative to read.
 */
#include "domain/models/number.h"

#include "domain/utils/number_text.h"

namespace korvane {

double Number::toDouble() const
{
    return isInteger() ? double(std::get<qint64>(m_value)) : std::get<double>(m_value);
}

qint64 Number::toInt() const
{
    return isInteger() ? std::get<qint64>(m_value) : truncateToInt64(std::get<double>(m_value));
}

Json Number::toJson() const
{
    return isInteger() ? Json(std::get<qint64>(m_value)) : Json(std::get<double>(m_value));
}

QString Number::toString() const
{
    return isInteger() ? QString::number(std::get<qint64>(m_value))
                       : realText(std::get<double>(m_value));
}

bool Number::operator==(const Number &other) const
{
    // Integers are compared exactly, since 9007199254740993 and 9007199254740992 become the same
    // double.
    if (isInteger() && other.isInteger())
        return std::get<qint64>(m_value) == std::get<qint64>(other.m_value);
    // A mixed pair compares as doubles, so 3 equals 3.0.
    return toDouble() == other.toDouble();
}

} // namespace korvane
