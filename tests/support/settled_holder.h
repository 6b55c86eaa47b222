#pragma once

#include "platform/container/container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

// Turns the event loop until the holder's current load has ended; false when it has not in time.
template<class Holder>
bool waitUntilSettled(const Holder &holder, int timeoutMs = 2000)
{
    return waitUntil([&] { return !holder.state().isLoading(); }, timeoutMs);
}

// The holder of `p` once its current load has ended; a test failure when it does not end.
template<class Holder>
std::shared_ptr<Holder> settled(Container &container, const Provider<Holder> &p)
{
    auto holder = container.read(p);
    EXPECT_TRUE(waitUntilSettled(*holder));
    return holder;
}

} // namespace korvane::test
