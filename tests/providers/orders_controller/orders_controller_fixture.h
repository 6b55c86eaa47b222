/*
 * Gives the order tests a lazily built container plus helpers that write order rows behind the
 * controller's back. The first call to box(), direct or through controller() or listedIds(),
 * builds the container from the fixed overrides and moreOverrides; later calls return the same
 * one. The storing helpers go through the order store or raw SQL on the test's database, so a list
 * that is already loaded shows their rows after a reload, not at once. Sync requests end in a
 * counter.
 */
#pragma once

#include "infrastructure/orders_store/orders_store_fixture.h"

#include "domain/printing/printing_models.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/orders/order_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <memory>

namespace korvane::test {

// The orders list's state holder in a container over the test's database, with the real order
// store, commands, stock, ledger and print queue (jobs are stored, nothing prints).
class OrdersControllerTest : public OrdersStoreTest
{
protected:
    void TearDown() override
    {
        // The container's sync callback points at this fixture and its providers work on the base
        // fixture's database, so the container has to be gone before the base teardown runs.
        m_box.reset();
        OrdersStoreTest::TearDown();
    }

    Container &box()
    {
        if (!m_box) {
            std::vector<ProviderOverride> overrides {
                ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(
                        std::make_shared<InMemoryPreferences>()),
                syncTriggerProvider.overrideWithValue(
                        std::make_shared<SyncTrigger>([this] { ++containerSyncs; })),
                printingApplicationServiceProvider.overrideWith([](Ref &ref) {
                    return std::make_shared<SqlitePrintingApplicationService>(
                            ref.watch(printingRepositoryProvider),
                            nullptr,
                            nullptr,
                            [](const QString &) { return std::optional<CustomerEntity>(); });
                }),
            };
            // The extras are moved out here, so a test must fill moreOverrides before its first
            // call to box(), controller() or listedIds(); what is added later does not reach the
            // container.
            for (ProviderOverride &extra : moreOverrides)
                overrides.push_back(std::move(extra));
            m_box = std::make_unique<Container>(std::move(overrides));
        }
        return *m_box;
    }

    OrdersController &controller() { return *box().read(ordersControllerProvider); }

    QStringList listedIds() { return idsOf(controller().requiredOrders()); }

    static QStringList idsOf(const QList<OrderEntity> &orders)
    {
        QStringList ids;
        for (const OrderEntity &order : orders)
            ids << order.id;
        return ids;
    }

    // An order stored without touching stock or the ledger, created `minute` minutes after
    // 2026-12-10 09:00 (later minutes list first).
    void storeOrder(const QString &id,
                    int minute,
                    const QString &status = QStringLiteral("created"),
                    const QString &customerId = QStringLiteral("c1"),
                    const QList<Json> &lines = { orderLine("p1", 1, 10) })
    {
        OrderEntity order = newOrder(id, customerId, lines);
        // Negative minutes work too: 60 gives 10:00 and -100 gives 07:20 on the same day, which is
        // how a test stores orders older than those already there.
        order.createdAt = QDateTime(QDate(2026, 12, 10), QTime(9, 0)).addSecs(60 * minute);
        orders->create(order);
        // Set on the stored row after the create, so a test can plant a status such as "shipped"
        // without going through the commands that change one.
        setStoredStatus(id, status);
    }

    // Order labels and receipts go to a printer each.
    void routePrints()
    {
        auto printing = box().read(printingRepositoryProvider);
        for (const PrintDocumentKind kind :
             { PrintDocumentKind::receipt, PrintDocumentKind::orderLabel }) {
            PrinterDeviceProfile device;
            device.id = kind == PrintDocumentKind::receipt ? QStringLiteral("kasa")
                                                           : QStringLiteral("etiket");
            device.name = device.id;
            if (kind == PrintDocumentKind::orderLabel)
                device.language = PrinterLanguage::tspl;
            device.createdAt = device.updatedAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
            printing->saveDevice(device);
            const auto designs = printing->getDesignProfiles(kind);
            // A failed ASSERT returns from this helper alone and the calling test runs on, with
            // the device saved but no route to it.
            ASSERT_FALSE(designs.isEmpty());
            printing->saveRoute(PrinterRoute { .kind = kind,
                                               .deviceId = device.id,
                                               .designProfileId = designs.first().id,
                                               .updatedAt = device.updatedAt });
        }
    }

    void setStoredStatus(const QString &id, const QString &status)
    {
        gateway.rawUpdate(QStringLiteral("UPDATE orders SET status = ? WHERE id = ?"),
                          { status, id });
    }

    bool isDeleted(const QString &id)
    {
        // Raw SQL reads the flag straight from the row. The id must be stored, since the first row
        // is taken without checking that there is one.
        return gateway.rawQuery(QStringLiteral("SELECT is_deleted FROM orders WHERE id = ?"),
                                { id })
                       .at(0)["is_deleted"]
                       .get<int>()
                != 0;
    }

    std::vector<ProviderOverride> moreOverrides;
    int containerSyncs = 0;

private:
    std::unique_ptr<Container> m_box;
};

} // namespace korvane::test
