#include "domain/utils/fixed_decimals.h"

#include <charconv>
#include <cmath>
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
    return fixedDecimals(value, decimals).toDouble();
}

} // namespace korvane
