#pragma once

#include "domain/hardware/hardware_config.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/sales/sale_completion.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/preferences_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/recording_card_terminal.h"
#include "support/recording_receipt_queue.h"
#include "support/test_support.h"

#include <QPointer>

#include <memory>

namespace korvane::test {

// The metadata a ledger row was stored with; null when it has none.
inline Json storedMetadata(const Json &ledgerRow)
{
    const QString text = json::text(ledgerRow, "metadata");
    return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

// The completion over a real legacy database with the real cart, sales controller and engine,
// a recording receipt queue and (unless a test swaps it) a recording terminal, on a screen inside
// the notification strip.
class SaleCompletionTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        stock(QStringLiteral("p1"), QStringLiteral("Çay"), 75);
        stock(QStringLiteral("p2"), QStringLiteral("Şeker"), 10);
        stock(QStringLiteral("w1"), QStringLiteral("Peynir"), 120, true);
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        start();
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        box.reset();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        LedgerDatabaseTest::TearDown();
    }

    // A fresh container, cart and screen over the same database and preferences, as after a
    // restart; `service` replaces the recording terminal from then on.
    void start(std::shared_ptr<IPhysicalCardPaymentService> service = nullptr)
    {
        if (service)
            cardService = service;
        window.reset();
        box.reset();
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(prefs),
                syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
                printingApplicationServiceProvider.overrideWithValue(receipts),
                physicalCardPaymentServiceProvider.overrideWithValue(
                        cardService ? cardService : std::static_pointer_cast<IPhysicalCardPaymentService>(cards)) });
        flow = box->read(salesFlowProvider);
        screen = new QWidget;
        completion = new SaleCompletion(*box, screen, screen);
        completion->setClickSound([this] { ++clicks; });
        completion->setInvoiceAction([this](const SaleEntity &sale, std::optional<CustomerEntity> c) {
            invoices << sale.id + QLatin1Char('/') + (c ? c->id : QStringLiteral("-"));
        });
        window = std::make_unique<AppNotificationHost>(screen);
        window->resize(900, 600);
        window->show();
        processEvents();
    }

    void stock(const QString &id, const QString &name, double price, bool weighed = false)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["price"] = price;
        row["quantity"] = 100;
        row["sale_type"] = weighed ? "weighed" : "piece";
        row["minimum_weight_grams"] = 20;
        row["created_at"] = "2026-01-01T10:00:00.000";
        row["updated_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    ProductEntity product(const QString &id)
    {
        return ProductEntity::fromMap(
                gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ?"), { Json(id) })
                        .at(0));
    }

    // Two Çay: 150.00.
    void fillCart()
    {
        flow->addToCart(product(QStringLiteral("p1")));
        flow->addToCart(product(QStringLiteral("p1")));
    }

    // The sale of fillCart() recorded straight through the controller under `key`, as an
    // attempt that died before its cart was cleared would have left it.
    void recordTwoTeas(const QString &key, const QString &method, std::optional<Json> metadata)
    {
        ASSERT_TRUE(box->read(salesControllerProvider)
                            ->createSale({}, key,
                                         { SaleItemInput { .productId = QStringLiteral("p1"),
                                                           .productName = QStringLiteral("Çay"),
                                                           .quantity = 2,
                                                           .saleQuantity = 2,
                                                           .unitPrice = 75 } },
                                         method, std::move(metadata), 0, 150));
    }

    // A terminal on the workstation's settings, so the card part goes to it.
    void configureTerminal(int port = 4100)
    {
        HardwareConfig config;
        config.posHost = QStringLiteral("127.0.0.1");
        config.posPort = port;
        saveHardwareConfig(*prefs, config);
        box->invalidate(hardwareConfigProvider);
    }

    void setSettings(bool printReceipt, bool sound)
    {
        box->read(settingsRepositoryProvider)->getSettings(); // the row exists
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = ?, "
                                         "sound_notification_enabled = ?"),
                          { Json(printReceipt ? 1 : 0), Json(sound ? 1 : 0) });
        box->invalidate(settingsNotifierProvider);
    }

    // Presses "Tamamla" and waits for the attempt to end.
    void submit()
    {
        completion->submitSale();
        ASSERT_TRUE(waitUntil([&] { return !completion->isRunning(); }, 15000));
        processEvents();
    }

    QStringList notices() const
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &waiting : window->waiting())
            texts << waiting.text;
        return texts;
    }

    Rows sales() { return gateway.rawQuery(QStringLiteral("SELECT * FROM sales ORDER BY rowid")); }

    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << json::text(row, "state");
        return states;
    }

    // While on, the engine cannot write a sale, as with a full disk.
    void refuseSales(bool refuse)
    {
        gateway.execute(refuse ? QStringLiteral("CREATE TRIGGER refuse_sale BEFORE INSERT ON sales "
                                                "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")
                               : QStringLiteral("DROP TRIGGER refuse_sale"));
    }

    // The store the next start() opens; a test may put a file store here.
    std::shared_ptr<Preferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingCardTerminal> cards = std::make_shared<RecordingCardTerminal>();
    std::shared_ptr<RecordingReceiptQueue> receipts = std::make_shared<RecordingReceiptQueue>();
    std::shared_ptr<IPhysicalCardPaymentService> cardService;
    std::unique_ptr<Container> box;
    std::shared_ptr<SalesFlowNotifier> flow;
    std::unique_ptr<AppNotificationHost> window;
    QPointer<QWidget> screen;
    QPointer<SaleCompletion> completion;
    int clicks = 0;
    QStringList invoices;
};

} // namespace korvane::test
