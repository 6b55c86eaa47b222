/*
 * Turns the result of a sync cycle into fresh screens in two steps: the changed entity kinds
 * select refresh groups, then the providers listed for those groups are invalidated in the
 * container. The lists overlap, since some providers depend on data of several groups, so the
 * second step remembers what it has already invalidated. Nothing is kept between calls.
 */
#include "providers/sync/sync_refresh_groups.h"

#include "platform/container/container.h"
#include "providers/app/repository_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/settings/settings_providers.h"

#include <variant>
#include <vector>

namespace korvane {

namespace {

using SyncRefreshEntry = std::variant<const ProviderBase *, const ProviderFamilyBase *>;

// One registration point per group: a subsystem whose screens show a group's data adds its
// providers (or provider families) to that group's list here, and nowhere else.

std::vector<SyncRefreshEntry> settingsRefreshGroup()
{
    return { &settingsProvider, &settingsNotifierProvider };
}

std::vector<SyncRefreshEntry> productsRefreshGroup()
{
    return { &productRepositoryProvider,       &allProductsProvider,
             &lowStockProductsProvider,        &productsControllerProvider,
             &salesProductsControllerProvider, &ordersProductsControllerProvider,
             &productInventorySummaryProvider };
}

std::vector<SyncRefreshEntry> customersRefreshGroup()
{
    // The dashboard pair at the end also stands in the orders and sales lists, so a change in any
    // of these three groups refreshes it.
    return { &customerRepositoryProvider,
             &customersControllerProvider,
             &customerBalanceSummaryProvider,
             &customerLookupMapProvider,
             &salesCustomersControllerProvider,
             &ordersCustomersControllerProvider,
             &collectionCustomersControllerProvider,
             &dashboardRepositoryProvider,
             &dashboardProvider };
}

std::vector<SyncRefreshEntry> ordersRefreshGroup()
{
    // The customer and product entries here are also listed in their own groups; repeating them
    // lets a change of orders alone refresh them too.
    return { &orderRepositoryProvider,
             &ordersControllerProvider,
             &orderDetailProvider,
             &orderPaymentInfoProvider,
             &ordersCustomersControllerProvider,
             &customerLookupMapProvider,
             &ordersProductsControllerProvider,
             &dashboardRepositoryProvider,
             &dashboardProvider };
}

std::vector<SyncRefreshEntry> salesRefreshGroup()
{
    return { &saleRepositoryProvider,   &financialTransactionRepositoryProvider,
             &salesControllerProvider,  &salesHistoryControllerProvider,
             &reportRepositoryProvider, &dashboardRepositoryProvider,
             &dashboardProvider };
}

std::vector<SyncRefreshEntry> syncRefreshEntries(SyncRefreshGroup group)
{
    switch (group) {
    case SyncRefreshGroup::settings:
        return settingsRefreshGroup();
    case SyncRefreshGroup::products:
        return productsRefreshGroup();
    case SyncRefreshGroup::customers:
        return customersRefreshGroup();
    case SyncRefreshGroup::orders:
        return ordersRefreshGroup();
    case SyncRefreshGroup::sales:
        return salesRefreshGroup();
    }
    // Reached only by a value outside the enumerators above; it refreshes nothing.
    return {};
}

} // namespace

QList<SyncRefreshGroup> syncRefreshGroupsFor(const QSet<QString> &changedEntityTypes,
                                             int reconciled)
{
    const bool all = changedEntityTypes.isEmpty();
    // Compares whole kind names, case-sensitively, and one hit is enough. With no kinds named it
    // is true for every group.
    const auto changed = [&](std::initializer_list<const char *> kinds) {
        if (all)
            return true;
        for (const char *kind : kinds) {
            if (changedEntityTypes.contains(QLatin1String(kind)))
                return true;
        }
        return false;
    };
    // Kinds by the screens that show them, not the pushed kinds' list: a kind no screen here shows
    // (installments, cash, invoices, hazelnut) refreshes nothing.
    QList<SyncRefreshGroup> groups;
    if (changed({ "settings", "company" }))
        groups << SyncRefreshGroup::settings;
    if (changed({ "product" }))
        groups << SyncRefreshGroup::products;
    // Corrected balances count even when no customer kind was named: { "order" } with reconciled 2
    // gives customers and orders, with 0 only orders.
    if (changed({ "customer" }) || reconciled > 0)
        groups << SyncRefreshGroup::customers;
    if (changed({ "order" }))
        groups << SyncRefreshGroup::orders;
    if (changed({ "sale", "refund", "financial_transaction" }))
        groups << SyncRefreshGroup::sales;
    // The groups stand in the fixed order of the checks above, none of them twice, whatever the
    // order of the set.
    return groups;
}

void invalidateSyncRefreshGroups(Container &container, const QList<SyncRefreshGroup> &groups)
{
    // A provider listed in two refreshed groups is invalidated once.
    std::vector<SyncRefreshEntry> done;
    for (SyncRefreshGroup group : groups) {
        for (const SyncRefreshEntry &entry : syncRefreshEntries(group)) {
            // Entries are equal when they hold the same type of pointer to the same object. For
            // customers followed by orders, the first list invalidates nine providers; of the nine
            // order entries, four are skipped (ordersCustomersControllerProvider,
            // customerLookupMapProvider and the dashboard pair) and five are new.
            if (std::find(done.begin(), done.end(), entry) != done.end())
                continue;
            done.push_back(entry);
            // The visitor is compiled once for each pointer type, so providers and provider
            // families each reach the matching invalidate call.
            std::visit([&](const auto *p) { container.invalidate(*p); }, entry);
        }
    }
}

} // namespace korvane
