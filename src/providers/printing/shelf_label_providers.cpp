/*
 * Builds the shelf label queue over the printing application service it watches, following that
 * service's rebuilds.
 */
#include "providers/printing/shelf_label_providers.h"

namespace korvane {

const Provider<IShelfLabelQueue> shelfLabelQueueProvider {
    "shelfLabelQueueProvider",
    [](Ref &ref) {
        return std::make_shared<PrintQueueShelfLabels>(
                ref.watch(printingApplicationServiceProvider));
    }
};

} // namespace korvane
