#include "domain/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace korvane {
namespace {

// The trimmed text as ASCII bytes with one leading '+' removed (std::from_chars accepts only
// '-'); nullopt when nothing is left or a sign follows the '+'.
std::optional<std::string> numberBytes(const QString &text)
{
    std::string bytes = text.trimmed().toStdString();
    if (!bytes.empty() && bytes.front() == '+') {
        bytes.erase(0, 1);
        if (!bytes.empty() && (bytes.front() == '+' || bytes.front() == '-'))
            return std::nullopt;
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<qint64> parseDecimalInteger(const QString &text)
{
    const auto bytes = numberBytes(text);
    if (!bytes)
        return std::nullopt;
    qint64 value = 0;
    const char *end = bytes->data() + bytes->size();
    const auto [ptr, ec] = std::from_chars(bytes->data(), end, value, 10);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseFiniteReal(const QString &text)
{
    const auto bytes = numberBytes(text);
    if (!bytes)
        return std::nullopt;
    double value = 0.0;
    const char *end = bytes->data() + bytes->size();
    const auto [ptr, ec] = std::from_chars(bytes->data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 truncateToInt64(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63, exact as a double
    const double whole = std::trunc(value);
    if (std::isnan(whole))
        return 0;
    if (whole >= limit)
        return std::numeric_limits<qint64>::max();
    if (whole <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits and exponent, then laid out by the ECMAScript rules: plain
    // notation for 1e-7 < |x| < 1e21, exponent notation outside; integers keep a ".0".
    char buffer[64];
    const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const auto ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits

    std::string out = negative ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += "e" + std::string(n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
    }
    return QString::fromStdString(out);
}

} // namespace korvane
