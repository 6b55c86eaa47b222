#pragma once

#include "platform/container/container.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvane {

// Downloads every record of the company from the cloud again. Until the sync state holder
// installs its own, asking finishes at once without downloading anything; a failure (for
// instance while the cut-off maintenance lock is active) reaches the caller.
using FullSync = std::function<QCoro::Task<void>()>;

inline const Provider<FullSync> fullSyncProvider { "fullSyncProvider", [](Ref &) {
                                                      return std::make_shared<FullSync>(
                                                              []() -> QCoro::Task<void> {
                                                                  co_return;
                                                              });
                                                  } };

} // namespace korvane
