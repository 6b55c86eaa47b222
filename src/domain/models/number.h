#pragma once

#include "platform/json/json.h"

#include <QString>

#include <variant>

namespace korvane {

// A quantity that is an integer or a real and remembers which: stock counted in pieces stays an
// integer in the row (3), weighed goods carry fractions (2.5). Equality is by numeric value, so
// the integer 3 equals the real 3.0.
class Number
{
public:
    constexpr Number() = default;
    constexpr Number(int value)
        : m_value(qint64(value))
    { }
    constexpr Number(qint64 value)
        : m_value(value)
    { }
    constexpr Number(double value)
        : m_value(value)
    { }

    bool isInteger() const { return std::holds_alternative<qint64>(m_value); }
    double toDouble() const;
    // An integer as it is; a real truncated toward zero (saturating at the 64-bit limits).
    qint64 toInt() const;
    // A Json integer or real, as the row column takes it.
    Json toJson() const;
    // "3" for an integer, "2.5" or "3.0" for a real.
    QString toString() const;

    bool operator==(const Number &other) const;

private:
    std::variant<qint64, double> m_value = qint64(0);
};

} // namespace korvane
