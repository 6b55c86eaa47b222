#pragma once

#include "domain/printing/printing_engine.h"
#include "presentation/widgets/app_notification.h"

#include <functional>
#include <optional>

namespace korvane {

// The notification a print queue event deserves: a failed job and one that may already be on
// paper, each with an action that opens the print queue; nothing for the other events.
std::optional<AppNotification> printQueueNotice(const PrintCoordinatorEvent &event,
                                                std::function<void()> openPrintQueue);

} // namespace korvane
