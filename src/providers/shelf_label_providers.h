#pragma once

#include "domain/printing/shelf_label_queue.h"
#include "platform/container/container.h"

#include <memory>

namespace korvane {

// The queue shelf labels go to; the print runtime overrides it once it exists.
inline const Provider<IShelfLabelQueue> shelfLabelQueueProvider {
    "shelfLabelQueueProvider",
    [](Ref &) {
        return std::make_shared<UnavailableShelfLabelQueue>();
    }
};

} // namespace korvane
