#pragma once

#include "platform/container/container.h"
#include "providers/sync/sync_providers.h"

#include <functional>

namespace korvane {

// Downloads every record of the company from the cloud again: the pull cursor is forgotten and
// a cycle runs. A refusal (for instance while the cut-off maintenance lock is active) reaches
// the caller; the cycle's own failure ends in the sync state.
using FullSync = std::function<QCoro::Task<void>()>;

extern const Provider<FullSync> fullSyncProvider;

} // namespace korvane
