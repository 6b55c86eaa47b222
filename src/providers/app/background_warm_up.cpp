#include "providers/app/background_warm_up.h"

#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/notifications/notification_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/sync/sync_providers.h"

#include <QDebug>

#include <functional>
#include <utility>

namespace korvane {

void warmUpBackgroundServices(Container &container)
{
    const std::pair<const char *, std::function<void()>> reads[] = {
        // The long-lived services; the root view listens to them while it shows the program.
        { "eventPublisherProvider",
          [&] {
              container.read(eventPublisherProvider);
          } },
        { "syncProvider",
          [&] {
              container.read(syncProvider);
          } },
        { "telemetryBridgeProvider",
          [&] {
              container.read(telemetryBridgeProvider);
          } },
        // The customer messages' handler and the SIM sender's holder; balance reminders a
        // previous run left queued would reach the customer late, so they go.
        { "smsNotificationHandlerProvider",
          [&] {
              container.read(smsNotificationHandlerProvider);
          } },
        { "smsGatewayServiceProvider",
          [&] {
              container.read(smsGatewayServiceProvider);
          } },
        { "purgeDebtReminders",
          [&] {
              container.read(whatsappNotificationOutboxProvider)->purgeDebtReminders();
          } },
        // SMS a previous run could not send.
        { "smsQueueFlush",
          [&] {
              (*container.read(smsQueueFlushProvider))();
          } },
        // The first loads of the main lists.
        { "salesProductsControllerProvider",
          [&] {
              container.read(salesProductsControllerProvider);
          } },
        { "productsControllerProvider",
          [&] {
              container.read(productsControllerProvider);
          } },
        { "productInventorySummaryProvider",
          [&] {
              container.read(productInventorySummaryProvider);
          } },
        { "customersControllerProvider",
          [&] {
              container.read(customersControllerProvider);
          } },
        { "ordersControllerProvider",
          [&] {
              container.read(ordersControllerProvider);
          } },
    };
    for (const auto &[name, read] : reads) {
        try {
            read();
        } catch (const std::exception &error) {
            qCWarning(lcUi).noquote() << "Warm-up of" << name << "failed:" << error.what();
        }
    }
}

} // namespace korvane
