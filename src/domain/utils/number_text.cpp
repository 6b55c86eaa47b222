#include "domain/utils/number_text.h"

#include "platform/json/json.h"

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
    return QString::fromStdString(json::dartNumber(value));
}

} // namespace korvane
