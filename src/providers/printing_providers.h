#pragma once

#include "domain/printing/receipt_printing.h"
#include "platform/container/container.h"

#include <memory>

namespace korvane {

// The print queue's receipt operations; the print runtime overrides it once it exists.
inline const Provider<IPrintingApplicationService> printingApplicationServiceProvider {
    "printingApplicationServiceProvider",
    [](Ref &) {
        return std::make_shared<UnroutedPrintingApplicationService>();
    }
};

} // namespace korvane
