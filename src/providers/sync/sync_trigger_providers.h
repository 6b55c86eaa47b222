#pragma once

#include "platform/container/container.h"
#include "providers/sync/sync_providers.h"

#include <functional>

namespace korvane {

// Asks the synchronisation for a cycle and returns at once. Writers call it right after their
// local change; the state holder runs the cycle (or one more after the running one).
using SyncTrigger = std::function<void()>;

extern const Provider<SyncTrigger> syncTriggerProvider;

} // namespace korvane
