#include "providers/app/repository_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_refresh_groups.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using G = SyncRefreshGroup;

TEST(SyncRefreshGroups, FollowTheKindsACycleChanged)
{
    const struct
    {
        QSet<QString> kinds;
        int reconciled;
        QList<G> groups;
    } cases[] = {
        { { QStringLiteral("customer") }, 0, { G::customers } },
        { { QStringLiteral("product") }, 0, { G::products } },
        { { QStringLiteral("company") }, 0, { G::settings } },
        { { QStringLiteral("settings"), QStringLiteral("order") }, 0, { G::settings, G::orders } },
        { { QStringLiteral("financial_transaction") }, 0, { G::sales } },
        // Another workstation's return: the sale it names shows its new state.
        { { QStringLiteral("refund") }, 0, { G::sales } },
        { { QStringLiteral("sale") }, 2, { G::customers, G::sales } },
        { { QStringLiteral("product") }, 1, { G::products, G::customers } },
        { { QStringLiteral("hazelnut_purchase") }, 0, {} },
        // Nothing named (product pictures fetched, say): every group.
        { {}, 0, { G::settings, G::products, G::customers, G::orders, G::sales } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(syncRefreshGroupsFor(c.kinds, c.reconciled), c.groups)
                << QStringList(c.kinds.values()).join(',').toStdString();
}

TEST(SyncRefreshGroups, InvalidateOnlyTheirOwnProviders)
{
    Container box({
            settingsProvider.overrideWithValue(std::make_shared<Settings>(
                    QStringLiteral("Çınar Market"), QStringLiteral("05320000000"), QString())),
            allProductsProvider.overrideWithValue(std::make_shared<QList<ProductEntity>>()),
            customerRepositoryProvider.overrideWithValue(nullptr),
            saleRepositoryProvider.overrideWithValue(nullptr),
    });
    QStringList told;
    QObject context;
    box.read(settingsProvider);
    box.listen(settingsProvider, &context, [&](ProviderEvent) { told << QStringLiteral("settings"); });
    box.read(allProductsProvider);
    box.listen(allProductsProvider, &context, [&](ProviderEvent) { told << QStringLiteral("products"); });
    box.read(customerRepositoryProvider);
    box.listen(customerRepositoryProvider, &context,
               [&](ProviderEvent) { told << QStringLiteral("customers"); });
    box.read(saleRepositoryProvider);
    box.listen(saleRepositoryProvider, &context, [&](ProviderEvent) { told << QStringLiteral("sales"); });

    invalidateSyncRefreshGroups(box, syncRefreshGroupsFor({ QStringLiteral("customer") }, 0));
    EXPECT_EQ(told, QStringList { QStringLiteral("customers") });

    told.clear();
    box.read(customerRepositoryProvider);
    invalidateSyncRefreshGroups(box, syncRefreshGroupsFor({ QStringLiteral("sale") }, 3));
    told.sort();
    EXPECT_EQ(told, (QStringList { QStringLiteral("customers"), QStringLiteral("sales") }));
}

} // namespace
} // namespace korvane
