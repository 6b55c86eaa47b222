#pragma once

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <functional>

namespace korvane {

// An amount as whole kuruş (1/100 lira): the money type of Core Next, exact under addition.
class MoneyCents
{
public:
    constexpr explicit MoneyCents(qint64 value = 0) noexcept
        : m_value(value)
    { }

    constexpr qint64 value() const noexcept { return m_value; }
    constexpr bool isNegative() const noexcept { return m_value < 0; }
    double toLira() const noexcept { return static_cast<double>(m_value) / 100.0; }

    constexpr MoneyCents operator+(MoneyCents other) const noexcept
    {
        return MoneyCents(m_value + other.m_value);
    }
    constexpr MoneyCents operator-(MoneyCents other) const noexcept
    {
        return MoneyCents(m_value - other.m_value);
    }
    constexpr MoneyCents operator-() const noexcept { return MoneyCents(-m_value); }

    // value × factor as a real, rounded to the nearest kuruş with halves away from zero. A result
    // that is not a finite number or lies beyond the 64-bit range is refused with an
    // ArgumentError.
    MoneyCents operator*(double factor) const;

    // −1, 0 or 1.
    constexpr int compareTo(MoneyCents other) const noexcept
    {
        return m_value < other.m_value ? -1 : (m_value > other.m_value ? 1 : 0);
    }
    constexpr bool operator==(const MoneyCents &) const noexcept = default;
    constexpr auto operator<=>(const MoneyCents &) const noexcept = default;

    // "1234,56 ₺", "-0,05 ₺": lira digits without grouping, two kuruş digits.
    QString formatTL() const;
    // "1250c (12,50 ₺)".
    QString toString() const;

private:
    qint64 m_value;
};

inline size_t qHash(MoneyCents money, size_t seed = 0) noexcept
{
    return ::qHash(money.value(), seed);
}

} // namespace korvane

template<>
struct std::hash<korvane::MoneyCents>
{
    size_t operator()(korvane::MoneyCents money) const noexcept
    {
        return std::hash<qint64>()(money.value());
    }
};
