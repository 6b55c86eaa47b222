#pragma once

#include "infrastructure/catalog/dataset_loader_service.h"
#include "platform/container/container.h"

namespace korvane {

// The market-price dataset over the process-wide preference store. It opens nothing by itself:
// the start-up builds its own instance, runs init() and installs it in place of this one, so
// every reader shares the dataset mounted at start-up.
extern const Provider<DatasetLoaderService> datasetLoaderServiceProvider;

} // namespace korvane
