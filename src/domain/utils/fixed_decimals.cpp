#include "domain/utils/fixed_decimals.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace korvane {

QString fixedDecimals(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (!std::isfinite(value))
        value = 0.0;
    // A double's exact decimal expansion has at most 1074 fractional digits, so with this many
    // the text is exact and rounding it by hand is correct rounding.
    constexpr int kExactDigits = 1100;
    std::string exact(1500, '\0');
    const auto result = std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(value),
                                      std::chars_format::fixed, kExactDigits);
    exact.resize(std::size_t(result.ptr - exact.data()));
    const std::size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, std::size_t(decimals));
    const bool up = exact[point + 1 + std::size_t(decimals)] >= '5';
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9')
            digits[std::size_t(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[std::size_t(i)];
    }
    std::string text = digits.substr(0, digits.size() - std::size_t(decimals));
    if (decimals > 0)
        text += '.' + digits.substr(digits.size() - std::size_t(decimals));
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (std::signbit(value) && !zero)
        text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}

double roundToDecimals(double value, int decimals)
{
    // The text's rounding done in binary where binary is exact, without the text: below 2^52 the
    // scaled value p, its rounding error e (p + e is the exact product) and p's fraction less a
    // half are all exact doubles, so the halfway test is exact; the rounded integer over the
    // power of ten is then the one double the text reads back as.
    static constexpr double kPowers[] = { 1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    if (std::isfinite(value) && decimals >= 0 && decimals < int(std::size(kPowers))) {
        const double scale = kPowers[decimals];
        const double magnitude = std::fabs(value);
        const double p = magnitude * scale;
        if (p < 0x1p52 && (magnitude == 0 || magnitude >= 0x1p-900)) {
            const double e = std::fma(magnitude, scale, -p);
            const double whole = std::floor(p);
            const double n = (p - whole) - 0.5 >= -e ? whole + 1 : whole;
            if (n == 0)
                return 0.0;
            return std::signbit(value) ? -(n / scale) : n / scale;
        }
    }
    return fixedDecimals(value, decimals).toDouble();
}

} // namespace korvane
