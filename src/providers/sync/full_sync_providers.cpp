/*
 * Provides a callable that looks up the sync notifier at each call and starts its forced full
 * sync.
 */
#include "providers/sync/full_sync_providers.h"

#include <QCoro/QCoroTask>

namespace korvane {

const Provider<FullSync> fullSyncProvider {
    "fullSyncProvider",
    [](Ref &ref) {
        const Ref keep = ref;
        return std::make_shared<FullSync>(
                [keep]() -> QCoro::Task<void> { return keep.read(syncProvider)->forceFullSync(); });
    }
};

} // namespace korvane
