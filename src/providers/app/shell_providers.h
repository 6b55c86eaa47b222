#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

namespace korvane {

// The branch index of the shell tab in front (0 home, 1 sales, 2 orders, 3 customers,
// 4 products). Screens that take scanner input accept it only while their own tab is in front.
class ActiveShellIndexNotifier : public StateNotifier<int>
{
public:
    using StateNotifier<int>::StateNotifier;
};

extern const Provider<ActiveShellIndexNotifier> activeShellIndexProvider;

} // namespace korvane
