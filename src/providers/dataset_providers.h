#pragma once

#include "infrastructure/services/dataset_loader_service.h"
#include "platform/container/container.h"
#include "platform/prefs/preferences.h"

namespace korvane {

// The market-price dataset over the process-wide preference store. It opens nothing by itself:
// the start-up builds its own instance, runs init() and installs it in place of this one, so
// every reader shares the dataset mounted at start-up.
inline const Provider<DatasetLoaderService> datasetLoaderServiceProvider {
    "datasetLoaderServiceProvider",
    [](Ref &) {
        return std::make_shared<DatasetLoaderService>(Preferences::instance());
    }
};

} // namespace korvane
