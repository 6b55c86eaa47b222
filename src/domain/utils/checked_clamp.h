#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// std::clamp with the bounds checked: lo above hi is refused with an ArgumentError instead of
// being undefined behaviour.
template<typename T>
T checkedClamp(const T &value, const T &lo, const T &hi)
{
    if (hi < lo)
        throw ArgumentError(QStringLiteral("clamp: lower bound is above upper bound"));
    return value < lo ? lo : (hi < value ? hi : value);
}

} // namespace korvane
