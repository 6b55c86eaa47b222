/*
 * Builds the default dataset loader over the shared preference store; it watches nothing, so no
 * other provider's change rebuilds it.
 */
#include "providers/catalog/dataset_providers.h"

#include "platform/prefs/preferences.h"

namespace korvane {

const Provider<DatasetLoaderService> datasetLoaderServiceProvider {
    "datasetLoaderServiceProvider",
    [](Ref &) {
        return std::make_shared<DatasetLoaderService>(Preferences::instance());
    }
};

} // namespace korvane
