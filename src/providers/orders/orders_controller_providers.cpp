/*
 * Builds the objects the orders screens share, each through a factory lambda that returns a shared
 * pointer. The filter notifiers start with nothing narrowed, so a first load under these defaults
 * lists orders of every status and date. The direct printer wraps the printer service in two
 * functions, which lets a caller replace either one without touching the service. The actions
 * object gets the container's Ref and looks up what it needs through it.
 */
#include "providers/orders/orders_controller_providers.h"

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/settings.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>

namespace korvane {

// The extern declaration in the header gives this const external linkage; without it the
// definition would be private to its translation unit.
const Provider<OrdersTextFilter> ordersSearchQueryProvider {
    "ordersSearchQueryProvider",
    [](Ref &) {
        return std::make_shared<OrdersTextFilter>(std::nullopt);
    }
};

// Same type as the search notifier but a separate instance, so setting one leaves the other alone.
const Provider<OrdersTextFilter> ordersStatusFilterProvider {
    "ordersStatusFilterProvider",
    [](Ref &) {
        return std::make_shared<OrdersTextFilter>(std::nullopt);
    }
};

const Provider<OrdersDateFilter> ordersDateFromFilterProvider {
    "ordersDateFromFilterProvider",
    [](Ref &) {
        return std::make_shared<OrdersDateFilter>(std::nullopt);
    }
};

const Provider<OrdersDateFilter> ordersDateToFilterProvider {
    "ordersDateToFilterProvider",
    [](Ref &) {
        return std::make_shared<OrdersDateFilter>(std::nullopt);
    }
};

const Provider<OrdersFlag> ordersOverdueOnlyFilterProvider {
    "ordersOverdueOnlyFilterProvider",
    [](Ref &) {
        return std::make_shared<OrdersFlag>(false);
    }
};

const Provider<OrdersFlag> ordersLoadingMoreProvider { "ordersLoadingMoreProvider", [](Ref &) {
                                                          return std::make_shared<OrdersFlag>(
                                                                  false);
                                                      } };

const Provider<OrdersController> ordersControllerProvider {
    "ordersControllerProvider", detail::builtHolder<OrdersController>()
};

const Provider<OrderDirectPrinter> orderDirectPrinterProvider {
    "orderDirectPrinterProvider",
    [](Ref &ref) {
        auto printer = std::make_shared<OrderDirectPrinter>();
        const std::shared_ptr<PrinterService> service = ref.watch(printerServiceProvider);
        // The parameters are by value so that they live in the coroutine frame while the print is
        // suspended. The captured service lives in the closure instead, so the printer object must
        // outlive a running print.
        printer->printLabel = [service](OrderEntity order,
                                        QList<Json> items,
                                        Settings settings,
                                        std::optional<CustomerEntity> customer) -> QCoro::Task<> {
            co_await service->printOrderLabels(
                    std::move(order), std::move(items), std::move(settings), std::move(customer));
        };
        // Customer comes before settings here, the reverse of the label function.
        printer->printReceipt = [service](OrderEntity order,
                                          QList<Json> items,
                                          std::optional<CustomerEntity> customer,
                                          Settings settings) -> QCoro::Task<> {
            co_await service->printOrderReceipt(
                    std::move(order), std::move(items), std::move(customer), std::move(settings));
        };
        return printer;
    }
};

const Provider<OrderDetailsActions> orderDetailsActionsProvider {
    "orderDetailsActionsProvider",
    [](Ref &ref) {
        // OrderDetailsActions stores its own Ref by value, so it does not depend on this lambda's
        // parameter after the return.
        return std::make_shared<OrderDetailsActions>(ref);
    }
};

} // namespace korvane
