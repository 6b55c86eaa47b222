#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include "domain/events/event_publisher.h"
#include "domain/events/hazelnut_escrow_created_event.h"
#include "domain/events/hazelnut_price_cut_event.h"
#include "infrastructure/printing/direct/printer_hazelnut_ops.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/printer_sink_process.h"
#include "support/signed_in_user.h"

#include <QCoro/QCoroTask>

namespace korvane {
namespace {

class HazelnutControllerTest : public test::HazelnutDatabaseTest
{
protected:
    void SetUp() override
    {
        HazelnutDatabaseTest::SetUp();
        m_events.subscribe<HazelnutEscrowCreatedEvent>(
                [this](const HazelnutEscrowCreatedEvent &e) { m_intakes.push_back(e); });
        m_events.subscribe<HazelnutPriceCutEvent>(
                [this](const HazelnutPriceCutEvent &e) { m_cuts.push_back(e); });
    }
    void TearDown() override
    {
        m_box.reset();
        HazelnutDatabaseTest::TearDown();
    }

    Container &box()
    {
        if (!m_box)
            m_box = std::make_unique<Container>(std::vector<ProviderOverride> {
                    ownDatabase(),
                    test::signedInAs(UserRole::cashier),
                    sharedPreferencesProvider.overrideWithValue(
                            std::make_shared<InMemoryPreferences>()),
                    eventPublisherProvider.overrideWithValue(
                            std::shared_ptr<EventPublisher>(&m_events, [](EventPublisher *) {})),
                    printingApplicationServiceProvider.overrideWith([](Ref &ref) {
                        return std::make_shared<SqlitePrintingApplicationService>(
                                ref.watch(printingRepositoryProvider), nullptr, nullptr,
                                [](const QString &) { return std::optional<CustomerEntity>(); });
                    }),
            });
        return *m_box;
    }

    HazelnutController &controller() { return *box().read(hazelnutControllerProvider); }

    // Counts the invalidations of a provider while the test runs (and keeps it alive).
    template<class P>
    int &watchInvalidations(const P &provider)
    {
        int &count = m_invalidations.emplace_back(0);
        box().read(provider);
        box().listen(provider, &m_context, [&count](ProviderEvent event) {
            if (event == ProviderEvent::Invalidated)
                ++count;
        });
        return count;
    }

    EventPublisher m_events;
    std::vector<HazelnutEscrowCreatedEvent> m_intakes;
    std::vector<HazelnutPriceCutEvent> m_cuts;
    std::deque<int> m_invalidations;
    QObject m_context;
    std::unique_ptr<Container> m_box;
};

TEST_F(HazelnutControllerTest, TheMainWarehouseComesBackWhenNoneIsActive)
{
    intake(10, 50);
    repo.dispatchFromWarehouse(WarehouseEntity::kMainId, 10, "SALE_OUT", {});
    gateway.rawUpdate(QStringLiteral("UPDATE customer_hazelnut_escrow SET remaining_kg = 0"));
    repo.deleteWarehouse(WarehouseEntity::kMainId);
    ASSERT_TRUE(repo.getWarehouses().isEmpty());
    int &listed = watchInvalidations(warehousesProvider);

    const QList<WarehouseEntity> again = controller().getWarehouses();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].id, "wh-main");
    EXPECT_TRUE(again[0].isActive);
    EXPECT_EQ(again[0].currentStockKg, 0.0);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(controller().getWarehouses(), again) << "the second call reads it back";
    EXPECT_EQ(listed, 1);
}

TEST_F(HazelnutControllerTest, IntakeRefreshesItsViewsThenAnnouncesTheBatch)
{
    addFarmer("nophone", "TELEFONSUZ", 0, QString());
    int &escrows = watchInvalidations(customerEscrowsProvider("c1"));
    int &stock = watchInvalidations(warehouseDetailProvider(WarehouseEntity::kMainId));
    intake(50, 50); // an earlier batch counts into the total

    const auto batch = controller().addEscrowBatch("c1", WarehouseEntity::kMainId, 1000, 20, 0,
                                                   1.0, 52, QString("R-1"), QString("kuru"));
    EXPECT_EQ(escrows, 1);
    EXPECT_EQ(stock, 1);
    controller().addEscrowBatch("nophone", WarehouseEntity::kMainId, 100, 0, 0, 1.0, 50, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return m_intakes.size() == 2; }));
    const HazelnutEscrowCreatedEvent &event = m_intakes[0];
    EXPECT_EQ(event.escrowId(), batch.id);
    EXPECT_EQ(event.customerName(), "ALİ YILMAZ");
    EXPECT_EQ(event.customerPhone(), "05321234567");
    EXPECT_EQ(event.netKg(), 980.0);
    EXPECT_EQ(event.totalEscrowKg(), 1030.0);
    EXPECT_EQ(event.note(), "kuru");
    EXPECT_EQ(event.warehouseName(), "Ana Depo (Silo 1)");
    EXPECT_EQ(m_intakes[1].customerPhone(), "") << "no phone, still announced";

    // A failing customer lookup still announces the batch with what it has.
    gateway.execute(QStringLiteral("ALTER TABLE customers RENAME TO customers_away"));
    controller().addEscrowBatch("c1", WarehouseEntity::kMainId, 10, 0, 0, 1.0, 50, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return m_intakes.size() == 3; }));
    EXPECT_EQ(m_intakes[2].customerPhone(), "");
}

TEST_F(HazelnutControllerTest, CutsRefreshTheCustomerAndOnlyTheSingleCutIsAnnounced)
{
    const auto batch = intake(300, 52.5);
    int &detail = watchInvalidations(customerDetailProvider("c1"));
    int &cuts = watchInvalidations(customerPriceCutsProvider("c1"));
    int &balance = watchInvalidations(customerBalanceDetailsProvider("c1"));
    // The warehouse page splits its stock into the farmers' escrow and the trader's own.
    int &held = watchInvalidations(warehouseEscrowsProvider(WarehouseEntity::kMainId));

    const auto cut = controller().cutEscrowPrice("c1", "ALİ YILMAZ", batch.id, 100, 100,
                                                 HazelnutSettlement::accountCredit, QString("n"));
    EXPECT_EQ(detail, 1);
    EXPECT_EQ(cuts, 1);
    EXPECT_EQ(balance, 1);
    EXPECT_EQ(held, 1);
    // An invalidated view is built again only when read, as a screen would.
    const auto reread = [&] {
        box().read(customerDetailProvider("c1"));
        box().read(customerPriceCutsProvider("c1"));
        box().read(warehouseEscrowsProvider(WarehouseEntity::kMainId));
    };
    reread();
    ASSERT_TRUE(test::waitUntil([&] { return m_cuts.size() == 1; }));
    EXPECT_EQ(m_cuts[0].totalAmount(), cut.totalAmount);
    EXPECT_EQ(m_cuts[0].remainingEscrowKg(), 200.0);
    EXPECT_EQ(m_cuts[0].customerPhone(), "05321234567");
    EXPECT_EQ(m_cuts[0].settlementType(), "ACCOUNT_CREDIT");

    controller().cutBulkEscrowPrice("c1", "ALİ YILMAZ", 100, 50, HazelnutSettlement::cashPaid, {});
    EXPECT_EQ(detail, 2);
    EXPECT_EQ(cuts, 2);
    EXPECT_EQ(held, 2);
    reread();
    test::processEvents();
    EXPECT_EQ(m_cuts.size(), 1u) << "a bulk cut sends no message";

    EXPECT_THROW(controller().cutEscrowPrice("c1", "ALİ", batch.id, 100, 500,
                                             HazelnutSettlement::accountCredit, {}),
                 ArgumentError);
    EXPECT_EQ(detail, 2) << "a refused cut refreshes nothing";
    test::processEvents();
    EXPECT_EQ(m_cuts.size(), 1u);

    int &escrowsAfterAdvance = watchInvalidations(customerEscrowsProvider("c1"));
    controller().recordAdvancePayment("c1", "ALİ", 100, "cash", {}, {}, {});
    EXPECT_EQ(detail, 3);
    EXPECT_EQ(escrowsAfterAdvance, 1);
}

TEST_F(HazelnutControllerTest, PrinterSettingsComeFromRoutesOnlyWhereNoneIsSet)
{
    const auto printing = box().read(printingRepositoryProvider);
    const auto device = [&](const QString &id, PrinterLanguage language, const char *transport,
                            const char *capabilities) {
        PrinterDeviceProfile d;
        d.id = id;
        d.name = id + QStringLiteral(" adı");
        d.language = language;
        d.transportConfig = Json::parse(transport);
        d.capabilities = Json::parse(capabilities);
        d.createdAt = d.updatedAt = m_clock->now();
        printing->saveDevice(d);
    };
    device("fis", PrinterLanguage::escPos, R"({"host":"10.0.0.5","port":"9101"})",
           R"({"paperWidthMm":58})");
    device("etiket", PrinterLanguage::tspl, R"({"printerName":"Zebra","port":"yok"})", R"({})");
    for (const auto &[kind, id] : { std::pair { PrintDocumentKind::receipt, QString("fis") },
                                    std::pair { PrintDocumentKind::productLabel, QString("etiket") } }) {
        const auto profiles = printing->getDesignProfiles(kind);
        ASSERT_FALSE(profiles.isEmpty());
        printing->saveRoute(PrinterRoute { kind, id, profiles.front().id, m_clock->now() });
    }

    Settings plain(QStringLiteral("Fındıkçı"), QString(), QString());
    const Settings routed = controller().resolvePrinterSettings(plain);
    EXPECT_EQ(routed.printerName, "fis adı");
    EXPECT_EQ(routed.printerIp, "10.0.0.5");
    EXPECT_EQ(routed.printerPort, 9101);
    EXPECT_EQ(routed.paperWidth, 58);
    EXPECT_TRUE(routed.labelPrinterEnabled) << "the product-label route stands in";
    EXPECT_EQ(routed.labelPrinterName, "Zebra");
    EXPECT_EQ(routed.labelPrinterIp, "");
    EXPECT_EQ(routed.labelPrinterPort, 9100) << "a port that is no number";
    EXPECT_EQ(routed.labelPrinterLanguage, "tspl");
    EXPECT_EQ(routed.labelWidthMm, 50);
    EXPECT_EQ(routed.labelHeightMm, 30);

    const Settings configured = plain.copyWith({ .printerName = QStringLiteral("Kasa"),
                                                 .labelPrinterIp = QStringLiteral("127.0.0.9") });
    const Settings kept = controller().resolvePrinterSettings(configured);
    EXPECT_EQ(kept.printerName, "Kasa");
    EXPECT_EQ(kept.printerIp, configured.printerIp);
    EXPECT_EQ(kept.printerPort, 9100);
    EXPECT_EQ(kept.labelPrinterIp, "127.0.0.9");
    EXPECT_EQ(kept.labelPrinterName, configured.labelPrinterName);

    EXPECT_EQ(controller().resolvePrinterSettings(std::nullopt).businessName,
              box().read(settingsRepositoryProvider)->getSettings().businessName)
            << "the stored settings are read when none are given";
}

TEST_F(HazelnutControllerTest, DocumentsQueueAndFallBackToDirectPrinting)
{
    const auto batch = intake(1000, 52);
    CustomerEntity customer;
    customer.id = "c1";
    customer.name = "ALİ YILMAZ";
    test::PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString();
    const Settings settings = Settings(QStringLiteral("Fındıkçı"), QString(), QString())
                                      .copyWith({ .printerIp = QStringLiteral("127.0.0.1"),
                                                  .printerPort = int(sink.port()),
                                                  .printLogo = false });

    const qint64 jobsBefore = count("print_jobs");
    {
        auto task = controller().printEscrow(customer, batch, 0, settings);
        QCoro::waitFor(task);
    }
    EXPECT_EQ(count("print_jobs"), jobsBefore + 1) << "queued, not printed directly";

    // With the queue's table gone, queueing throws and the same document prints directly.
    gateway.execute(QStringLiteral("ALTER TABLE print_jobs RENAME TO print_jobs_away"));
    {
        auto task = controller().printEscrow(customer, batch, 0, settings);
        QCoro::waitFor(task);
    }
    const QByteArray printed = sink.nextJob();
    auto expected = PrinterHazelnutOps::escrowReceiptBytes(batch, customer, settings, 1000);
    EXPECT_EQ(printed, QCoro::waitFor(expected)) << "the customer's summed remainder is printed";
}

} // namespace
} // namespace korvane
