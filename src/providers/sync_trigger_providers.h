#pragma once

#include "platform/container/container.h"

#include <functional>

namespace korvane {

// Asks the synchronisation for a cycle and returns at once. Writers of catalogue data call it
// after their change; until the sync state holder installs its own trigger in place of this one,
// asking does nothing (the change already waits in the outbox).
using SyncTrigger = std::function<void()>;

inline const Provider<SyncTrigger> syncTriggerProvider { "syncTriggerProvider", [](Ref &) {
                                                            return std::make_shared<SyncTrigger>(
                                                                    [] {});
                                                        } };

} // namespace korvane
