/*
 * Builds the closure that requests a cycle and detaches its task; the state holder is looked up at
 * each call.
 */
#include "providers/sync/sync_trigger_providers.h"

#include "domain/services/detached_task.h"

namespace korvane {

const Provider<SyncTrigger> syncTriggerProvider {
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
