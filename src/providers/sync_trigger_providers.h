#pragma once

#include "domain/services/detached_task.h"
#include "platform/container/container.h"
#include "providers/sync_providers.h"

#include <functional>

namespace korvane {

// Asks the synchronisation for a cycle and returns at once. Writers call it right after their
// local change; the state holder runs the cycle (or one more after the running one).
using SyncTrigger = std::function<void()>;

inline const Provider<SyncTrigger> syncTriggerProvider {
    "syncTriggerProvider",
    [](Ref &ref) {
        const Ref keep = ref;
        return std::make_shared<SyncTrigger>([keep] {
            runDetached(keep.read(syncProvider)->triggerSync(),
                        QStringLiteral("SyncNotifier.triggerSync"));
        });
    }
};

} // namespace korvane
