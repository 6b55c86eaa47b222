#pragma once

// Small helpers for the legacy record tests.

#include "domain/models/number.h"
#include "platform/json/json.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane {

inline void PrintTo(const Number &n, std::ostream *os)
{
    *os << n.toString().toStdString() << (n.isInteger() ? " (integer)" : " (real)");
}

namespace test {

inline constexpr std::nullopt_t absent = std::nullopt;

// A row holding only an id and, unless the value is absent, one column.
inline Json rowWith(const char *key, const std::optional<Json> &value)
{
    Json row { { "id", "row-1" } };
    if (value)
        row[key] = *value;
    return row;
}

inline std::vector<std::string> keysOf(const Json &map)
{
    std::vector<std::string> keys;
    for (const auto &item : map.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace test
} // namespace korvane
