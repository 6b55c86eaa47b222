#include "providers/sales/sales_controller_providers.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/recording_receipt_queue.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The legacy sales, whose list read can be made to fail.
class FlakyListSales final : public ISaleRepository
{
public:
    explicit FlakyListSales(std::shared_ptr<DbGateway> gateway)
        : m_inner(std::move(gateway))
    { }
    bool failList = false;
    qint64 count() override { return m_inner.count(); }
    qint64 create(const SaleEntity &s) override { return m_inner.create(s); }
    qint64 update(const SaleEntity &s) override { return m_inner.update(s); }
    bool exists(const QString &id) override { return m_inner.exists(id); }
    std::optional<SaleEntity> findById(const QString &id) override { return m_inner.findById(id); }
    QList<SaleEntity> findAll() override
    {
        if (failList)
            throw StateError(QStringLiteral("list unreadable"));
        return m_inner.findAll();
    }
    std::optional<SaleEntity> findByIdempotencyKey(const QString &key) override
    {
        return m_inner.findByIdempotencyKey(key);
    }
    double getTodayRevenue() override { return m_inner.getTodayRevenue(); }
    QList<SaleEntity> getSalesByDateRange(const QDateTime &a, const QDateTime &b) override
    {
        return m_inner.getSalesByDateRange(a, b);
    }
    QList<SaleEntity> findFiltered(int limit,
                                   int offset,
                                   const std::optional<QString> &method,
                                   const std::optional<QString> &search,
                                   const std::optional<QString> &status) override
    {
        return m_inner.findFiltered(limit, offset, method, search, status);
    }

private:
    SqliteSaleRepository m_inner;
};

// The print queue, keeping the sale receipts it was given, or refusing them as a queue
// without a printer does.
class SalesControllerTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
    }
    void TearDown() override
    {
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        LedgerDatabaseTest::TearDown();
    }

    std::shared_ptr<FlakyListSales> listed = std::make_shared<FlakyListSales>(gatewayRef);
    int syncs = 0;
    std::vector<CoreNextSaleRequest> coreNextSales;

    Container container { { ownDatabase(),
                            sharedPreferencesProvider.overrideWithValue(
                                    std::make_shared<InMemoryPreferences>()),
                            coreNextSaleRepositoryProvider.overrideWithValue(listed),
                            syncTriggerProvider.overrideWithValue(
                                    std::make_shared<SyncTrigger>([this] { ++syncs; })) } };

    std::shared_ptr<SalesController> controller()
    {
        return container.read(salesControllerProvider);
    }

    std::optional<SaleEntity> sellCash(const QString &customerId = {})
    {
        return controller()->createSale(customerId,
                                        {},
                                        { ledgerSaleLine(QStringLiteral("p1"), 1, 12.5) },
                                        QStringLiteral("cash"),
                                        std::nullopt,
                                        0,
                                        12.5);
    }

    Rows auditRows(const char *eventType)
    {
        return gateway.rawQuery(
                QStringLiteral("SELECT * FROM audit_events WHERE event_type = ? ORDER BY rowid"),
                { QString::fromLatin1(eventType) });
    }

    void switchOnCoreNext() { container.read(coreNextSalesEngineEnabledProvider)->setState(true); }
};

TEST_F(SalesControllerTest, ASaleIsAuditedOnceAndTheListReloadsOnlyWhenNextRead)
{
    ASSERT_TRUE(controller()->state().valueOrNull());
    EXPECT_TRUE(controller()->state().valueOrNull()->isEmpty());

    const std::optional<SaleEntity> sale = sellCash();
    ASSERT_TRUE(sale);
    const Rows audit = auditRows("sale_created");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit.at(0)["new_value"].get<QString>(),
              QStringLiteral("Miktar: ₺12.50, Yöntem: cash"));
    EXPECT_EQ(audit.at(0)["entity_id"].get<QString>(), sale->id);
    EXPECT_EQ(syncs, 1);

    // Nothing was reloaded by the write; the next read of the list loads it.
    EXPECT_TRUE(controller()->state().valueOrNull()->isEmpty());
    ASSERT_EQ(controller()->sales().valueOrNull()->size(), 1);
    EXPECT_EQ(controller()->sales().valueOrNull()->at(0).id, sale->id);
}

TEST_F(SalesControllerTest, AListThatFailsToReloadNeverTurnsARecordedSaleIntoAFailure)
{
    controller();
    listed->failList = true;
    std::optional<SaleEntity> sale;
    ASSERT_NO_THROW(sale = sellCash());
    ASSERT_TRUE(sale);
    EXPECT_TRUE(sales.exists(sale->id));
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(controller()->sales().hasError());
}

TEST_F(SalesControllerTest, TheCutoffLockRefusesEveryWriteBeforeAnythingIsWritten)
{
    const std::optional<SaleEntity> sold = sellCash(QStringLiteral("c1"));
    ASSERT_TRUE(sold);
    const qint64 ledgerBefore = count(QStringLiteral("financial_transactions"));
    syncs = 0;
    DatabaseManager::instance().database().setCutoffLock(installLock(R"({"phase":"locked"})"));

    EXPECT_THROW(sellCash(), CutoffMaintenanceActiveException);
    EXPECT_TRUE(controller()->state().hasError());
    EXPECT_THROW(
            controller()->recordPartialPayment(QStringLiteral("cash"), sold->id, std::nullopt, 1),
            CutoffMaintenanceActiveException);
    SaleItemInput back = ledgerSaleLine(QStringLiteral("p1"), 1, 12.5);
    back.saleItemId = sold->id;
    EXPECT_THROW(controller()->returnItems(
                         { back }, QStringLiteral("x"), QStringLiteral("cash"), sold->id),
                 CutoffMaintenanceActiveException);

    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_EQ(count(QStringLiteral("refunds")), 0);
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), ledgerBefore);
    EXPECT_EQ(syncs, 0);
}

TEST_F(SalesControllerTest, CoreNextRunsItsExecutorsOrRefusesWithoutThem)
{
    switchOnCoreNext();
    try {
        sellCash();
        ADD_FAILURE() << "sold without an executor";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("CoreNext satış motoru etkinleştirildi ancak motor sağlayıcısı "
                                 "henüz bağlanmamış."));
    }
    try {
        controller()->returnItems(
                {}, QStringLiteral("x"), QStringLiteral("cash"), QStringLiteral("s"));
        ADD_FAILURE() << "returned without an executor";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("CoreNext iade motoru etkinleştirildi ancak motor sağlayıcısı "
                                 "henüz bağlanmamış."));
    }
    EXPECT_THROW(controller()->recordPartialPayment(
                         QStringLiteral("cash"), QStringLiteral("s"), std::nullopt, 1),
                 UnsupportedOperationError);
    EXPECT_EQ(syncs, 0);

    SaleEntity recorded;
    recorded.id = QStringLiteral("sale-core-next");
    recorded.totalAmount = 12.5;
    recorded.paymentMethod = QStringLiteral("cash");
    container.set(coreNextSaleExecutorProvider,
                  std::make_shared<CoreNextSaleExecutor>([&](const CoreNextSaleRequest &request) {
                      coreNextSales.push_back(request);
                      return std::optional(recorded);
                  }));
    std::vector<CoreNextRefundRequest> refunds;
    container.set(
            coreNextRefundExecutorProvider,
            std::make_shared<CoreNextRefundExecutor>(
                    [&](const CoreNextRefundRequest &request) { refunds.push_back(request); }));

    ASSERT_EQ(sellCash()->id, recorded.id);
    ASSERT_EQ(coreNextSales.size(), 1u);
    EXPECT_EQ(coreNextSales.at(0).cashierName, QStringLiteral("Kasiyer"));
    EXPECT_FALSE(coreNextSales.at(0).userId);
    controller()->returnItems({}, QStringLiteral("bozuk"), QStringLiteral("cash"), recorded.id);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds.at(0).cashierName, QStringLiteral("Yetkili Kasiyer"));

    // The legacy engine wrote nothing, so nothing was audited here: a Core Next operation's
    // entry goes with it into the Core Next file, where the Core Next counter tests read it.
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
    EXPECT_TRUE(auditRows("sale_created").empty());
    EXPECT_TRUE(auditRows("items_returned").empty());
    EXPECT_EQ(syncs, 2);
}

TEST_F(SalesControllerTest, WritesRefreshTheirViewsAndAFailedReturnRefreshesNothing)
{
    const std::optional<SaleEntity> sold
            = controller()->createSale(QStringLiteral("c1"),
                                       {},
                                       { ledgerSaleLine(QStringLiteral("p1"), 2, 10) },
                                       QStringLiteral("debt"),
                                       std::nullopt,
                                       0,
                                       0);
    ASSERT_TRUE(sold);
    const QString lineId = sold->id;
    const QString saleItemId = sales.findById(sold->id)->items.at(0)["id"].get<QString>();

    auto readViews = [&] {
        container.read(salesHistoryControllerProvider);
        container.read(customerTransactionsProvider(QStringLiteral("c1")));
    };
    readViews();
    syncs = 0;
    SaleItemInput tooMany = ledgerSaleLine(QStringLiteral("p1"), 5, 10);
    tooMany.saleItemId = saleItemId;
    try {
        controller()->returnItems({ ledgerSaleLine(QStringLiteral("p1"), 1, 10) },
                                  QStringLiteral("x"),
                                  QStringLiteral("balance"),
                                  lineId);
        ADD_FAILURE() << "a line without its sale line was taken back";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("İade kalemi satış kalemi kimliği içermelidir."));
    }
    EXPECT_ANY_THROW(controller()->returnItems(
            { tooMany }, QStringLiteral("x"), QStringLiteral("balance"), lineId));
    EXPECT_TRUE(container.exists(salesHistoryControllerProvider));
    EXPECT_TRUE(container.exists(customerTransactionsProvider(QStringLiteral("c1"))));
    EXPECT_EQ(syncs, 0);

    SaleItemInput one = ledgerSaleLine(QStringLiteral("p1"), 1, 10);
    one.saleItemId = saleItemId;
    controller()->returnItems({ one }, QStringLiteral("bozuk"), QStringLiteral("balance"), lineId);
    EXPECT_FALSE(container.exists(salesHistoryControllerProvider));
    EXPECT_FALSE(container.exists(customerTransactionsProvider(QStringLiteral("c1"))));
    EXPECT_EQ(syncs, 1);
    ASSERT_EQ(auditRows("items_returned").size(), 1u);
    EXPECT_EQ(auditRows("items_returned").at(0)["notes"].get<QString>(),
              QStringLiteral("Satıştan iade alındı: ") + lineId
                      + QStringLiteral(", Yöntem: balance, Gerekçe: bozuk"));

    // A walk-in sale refreshes the history but no customer view.
    readViews();
    sellCash();
    EXPECT_FALSE(container.exists(salesHistoryControllerProvider));
    EXPECT_TRUE(container.exists(customerTransactionsProvider(QStringLiteral("c1"))));

    readViews();
    controller()->recordPartialPayment(QStringLiteral("cash"), lineId, std::nullopt, 5);
    EXPECT_FALSE(container.exists(customerTransactionsProvider(QStringLiteral("c1"))));
    const Rows payment = gateway.rawQuery(
            QStringLiteral("SELECT notes FROM audit_events WHERE entity_type = 'payment' OR "
                           "notes LIKE 'Tahsilat%' ORDER BY rowid DESC LIMIT 1"));
    ASSERT_EQ(payment.size(), 1u);
    EXPECT_EQ(payment.at(0)["notes"].get<QString>(),
              QStringLiteral("Tahsilat/Ödeme Yapıldı: AYŞE (Kısmi Ödeme (cash) - Satış ID: ")
                      + lineId + QLatin1Char(')'));
}

TEST_F(SalesControllerTest, ASaleReceiptGoesToThePrintQueueUnchangedAndItsFailureReachesTheCaller)
{
    const std::optional<SaleEntity> sale = sellCash();
    ASSERT_TRUE(sale);
    CustomerEntity walkIn;
    walkIn.name = QStringLiteral("Genel Müşteri");
    const Settings settings(QStringLiteral("Korvane Market"), {}, {});
    const QList<Json> lines { Json { { "name", "Çay" }, { "quantity", 1 }, { "total", 12.5 } } };
    const Json breakdown { { "cash", 10.0 }, { "card", 2.5 } };

    const auto queue = std::make_shared<RecordingReceiptQueue>();
    Container printing { { ownDatabase(),
                           sharedPreferencesProvider.overrideWithValue(
                                   std::make_shared<InMemoryPreferences>()),
                           coreNextSaleRepositoryProvider.overrideWithValue(listed),
                           printingApplicationServiceProvider.overrideWithValue(queue) } };
    const auto printer = printing.read(salesControllerProvider);

    // A queue that cannot take the receipt: the caller hears so.
    queue->refuse = true;
    queue->refusal = QStringLiteral("Fiş yazıcısı tanımlı değil.");
    try {
        awaitTask(printer->queueSaleReceipt(*sale, lines, walkIn, settings, breakdown));
        ADD_FAILURE() << "a refused receipt was reported as queued";
    } catch (const PrintingConfigurationException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Fiş yazıcısı tanımlı değil."));
    }

    queue->refuse = false;
    awaitTask(printer->queueSaleReceipt(*sale, lines, walkIn, settings, breakdown));
    awaitTask(printer->queueSaleReceipt(*sale, lines, walkIn, settings, std::nullopt));
    ASSERT_EQ(queue->sales.size(), 2);
    EXPECT_EQ(queue->sales.at(0).saleId, sale->id);
    EXPECT_EQ(queue->sales.at(0).lines, lines);
    EXPECT_EQ(queue->sales.at(0).customerName, QStringLiteral("Genel Müşteri"));
    EXPECT_EQ(queue->sales.at(0).businessName, QStringLiteral("Korvane Market"));
    EXPECT_EQ(queue->sales.at(0).breakdown, breakdown);
    EXPECT_FALSE(queue->sales.at(1).breakdown);
}

} // namespace
} // namespace korvane::test
