#include "sale_completion_fixture.h"

#include "infrastructure/migration/cutoff_maintenance_lock.h"

namespace korvane::test {
namespace {

Json storedMetadata(const Json &ledgerRow)
{
    const QString text = json::text(ledgerRow, "metadata");
    return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

TEST_F(SaleCompletionTest, CashAboveTheTotalIsRecordedWithItsChangeAndTheCartEmptied)
{
    setSettings(true, true);
    fillCart();
    flow->setPaidAmount(200);
    const QString key = flow->state().idempotencyKey;
    ASSERT_FALSE(key.isEmpty());
    QList<SaleEntity> completed;
    QObject::connect(completion, &SaleCompletion::saleCompleted, completion,
                     [&](const SaleEntity &sale) { completed << sale; });
    submit();

    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(stored[0]["total_amount"].get<double>(), 150);
    EXPECT_DOUBLE_EQ(stored[0]["paid_amount"].get<double>(), 150);
    EXPECT_EQ(json::text(stored[0], "idempotency_key"), key);
    const Rows payments = ledgerRows(QStringLiteral("reference_id = ?"), { stored[0]["id"] });
    ASSERT_FALSE(payments.empty());
    EXPECT_EQ(storedMetadata(payments.back()),
              Json::parse(R"({"cash_tendered":200.0,"change":50.0})"));

    ASSERT_EQ(receipts->sales.size(), 1);
    EXPECT_EQ(receipts->sales[0].customerName, QStringLiteral("Genel Müşteri"));
    EXPECT_EQ(receipts->sales[0].breakdown, Json::parse(R"({"cash_tendered":200.0,"change":50.0})"));
    EXPECT_EQ(receipts->sales[0].lines.at(0)["product_name"], "Çay");
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
    EXPECT_TRUE(flow->state().cartQuantities.isEmpty());
    EXPECT_FALSE(flow->state().isSubmitting);
    EXPECT_TRUE(box->read(cartPersistenceServiceProvider)->loadCart().cartQuantities.isEmpty());

    EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)"))) << notices().join('|').toStdString();
    EXPECT_TRUE(notices().contains(QStringLiteral("Yazdırma işlemi sıraya eklendi.")));
    // The sale notice stays until dismissed and offers the invoice for this sale.
    while (window->shown() && window->shown()->text != QStringLiteral("Satış kaydedildi (₺150.00)"))
        window->showNext();
    ASSERT_TRUE(window->shown());
    EXPECT_EQ(window->shown()->duration, std::chrono::milliseconds(0));
    ASSERT_TRUE(window->shown()->action);
    EXPECT_EQ(window->shown()->action->label, QStringLiteral("Fatura Kes"));
    window->triggerAction();
    EXPECT_EQ(invoices, QStringList { completed[0].id + QStringLiteral("/-") });
}

TEST_F(SaleCompletionTest, ChecksRefuseBeforeAnyTerminalOrSaleAndLeaveTheCart)
{
    configureTerminal();
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString notice;
    };
    std::shared_ptr<CutoffMaintenanceLock> lock;
    const Case cases[] = {
        { "empty cart", [] {}, QStringLiteral("Lütfen sepete ürün ekleyin.") },
        { "credit without a customer",
          [&] {
              fillCart();
              flow->setPaymentMethod(QStringLiteral("debt"));
          },
          QStringLiteral("Vadeli satış için müşteri seçilmesi zorunludur!") },
        { "mixed split leaving credit without a customer",
          [&] {
              fillCart();
              flow->setMixedPayment(50, 50, 50);
          },
          QStringLiteral("Kalan borç tutarı (Vadeli) için müşteri seçilmesi zorunludur!") },
        { "maintenance lock",
          [&] {
              fillCart();
              flow->setPaymentMethod(QStringLiteral("card"));
              struct Locked final : IMaintenancePersistenceStorage
              {
                  std::optional<CutoffMaintenanceState> loadState() override
                  {
                      return CutoffMaintenanceState::fromJson(
                              *json::parse(R"({"phase":"locked"})"));
                  }
              };
              lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
              lock->initializeFromStorage();
              DatabaseManager::instance().database().setCutoffLock(lock);
          },
          QStringLiteral("Sistem Bakım Modunda: Satış tamamlama geçici olarak durduruldu.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        if (!flow->state().cartQuantities.isEmpty())
            flow->clearCart();
        c.arrange();
        const SalesFlowState before = flow->state();
        submit();
        EXPECT_EQ(notices().value(notices().size() - 1), c.notice) << notices().join('|').toStdString();
        EXPECT_TRUE(cards->keys.isEmpty());
        EXPECT_TRUE(sales().empty());
        EXPECT_EQ(flow->state().status, before.status);
        EXPECT_EQ(flow->state().idempotencyKey, before.idempotencyKey);
        EXPECT_EQ(flow->state().cartQuantities.size(), before.cartQuantities.size());
    }
}

TEST_F(SaleCompletionTest, CardPartWithoutATerminalIsRecordedAsEnteredByHand)
{
    fillCart();
    flow->setMixedPayment(100, 50, 0);
    submit();
    EXPECT_TRUE(cards->keys.isEmpty());
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(stored[0]["paid_amount"].get<double>(), 150);
    Json found;
    for (const Json &row : ledgerRows(QStringLiteral("reference_id = ?"), { stored[0]["id"] }))
        if (storedMetadata(row).contains("card_entry_mode"))
            found = storedMetadata(row);
    ASSERT_FALSE(found.is_null());
    EXPECT_EQ(found["card_entry_mode"], "manual");
    EXPECT_EQ(found["terminal_authorized"], false);
    EXPECT_EQ(found["entry_context"], "sale_checkout");
    EXPECT_EQ(found["payment_breakdown"]["card"], 100.0);
}

TEST_F(SaleCompletionTest, ASecondPressWhileTheTerminalWaitsStartsNothing)
{
    configureTerminal();
    QAction answer;
    cards->answer = &answer;
    fillCart();
    flow->setPaymentMethod(QStringLiteral("card"));
    const QString key = flow->state().idempotencyKey;
    completion->submitSale();
    ASSERT_TRUE(completion->isRunning());
    completion->submitSale();
    completion->submitSale();
    EXPECT_EQ(cards->keys, QStringList { key });
    // The terminal is asked before the cart moves on: it is not processing yet.
    EXPECT_EQ(flow->state().status, SalesFlowStatus::paymentPending);

    answer.trigger();
    ASSERT_TRUE(waitUntil([&] { return !completion->isRunning(); }));
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(cards->committed, QStringList { QStringLiteral("journal-1>")
                                              + json::text(sales()[0], "id") });
    EXPECT_EQ(json::text(sales()[0], "idempotency_key"), key);
}

TEST_F(SaleCompletionTest, AnApprovalArrivingAfterTheScreenWentAwayIsStillRecorded)
{
    configureTerminal();
    QAction answer;
    cards->answer = &answer;
    fillCart();
    flow->setPaymentMethod(QStringLiteral("card"));
    completion->submitSale();
    ASSERT_EQ(cards->keys.size(), 1);
    window.reset(); // the screen and the completion it owns go with it
    ASSERT_FALSE(completion);

    answer.trigger();
    ASSERT_TRUE(waitUntil([&] { return sales().size() == 1u; }));
    processEvents();
    EXPECT_EQ(cards->committed.size(), 1);
    EXPECT_TRUE(cards->unreconciled.isEmpty());
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
    EXPECT_EQ(receipts->sales.size(), 1);
}

TEST_F(SaleCompletionTest, PrintingOffOrRefusedNeverHidesTheSale)
{
    for (const bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "queue refuses" : "printing off");
        setSettings(refused, false);
        receipts->refuse = refused;
        receipts->sales.clear();
        while (window->shown())
            window->showNext();
        fillCart();
        submit();
        EXPECT_TRUE(receipts->sales.isEmpty());
        EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)")));
        EXPECT_EQ(notices().contains(QStringLiteral("Yazdırma sırasına eklenirken hata: ")
                                     + receipts->refusal),
                  refused)
                << notices().join('|').toStdString();
        EXPECT_FALSE(notices().contains(QStringLiteral("Yazdırma işlemi sıraya eklendi.")));
        EXPECT_TRUE(flow->state().cartQuantities.isEmpty());
        EXPECT_EQ(clicks, 0);
    }
    EXPECT_EQ(sales().size(), 2u);
}

TEST_F(SaleCompletionTest, ARecordingFailureAfterTheApprovalIsUnreconciledAndTheCartKept)
{
    configureTerminal();
    fillCart();
    flow->setPaymentMethod(QStringLiteral("card"));
    const QString key = flow->state().idempotencyKey;
    refuseSales(true);
    submit();
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(cards->unreconciled, QStringList { QStringLiteral("journal-1") });
    EXPECT_EQ(flow->state().status, SalesFlowStatus::failed);
    EXPECT_EQ(flow->state().idempotencyKey, key);
    EXPECT_FALSE(flow->state().isSubmitting);
    EXPECT_EQ(flow->state().cartQuantities.size(), 1);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().startsWith(QStringLiteral("Satış tamamlanırken hata oluştu: ")))
            << notices().join('|').toStdString();
    EXPECT_TRUE(notices().last().contains(QStringLiteral("disk dolu")));
}

// A sale recorded under the cart's key whose cart was never cleared (the program died between
// the two) comes back as a failed cart.
class RestoredCartTest : public SaleCompletionTest
{
protected:
    void recordWithoutClearing()
    {
        fillCart();
        flow->setSubmitting(true);
        const SalesFlowState cart = flow->state();
        ASSERT_TRUE(box->read(salesControllerProvider)
                            ->createSale({}, cart.idempotencyKey,
                                         { SaleItemInput { .productId = QStringLiteral("p1"),
                                                           .productName = QStringLiteral("Çay"),
                                                           .quantity = 2,
                                                           .saleQuantity = 2,
                                                           .unitPrice = 75 } },
                                         QStringLiteral("cash"), std::nullopt, 0, 150));
        key = cart.idempotencyKey;
        start();
        ASSERT_EQ(flow->state().status, SalesFlowStatus::failed);
        ASSERT_EQ(flow->state().idempotencyKey, key);
    }

    QString key;
};

TEST_F(RestoredCartTest, PaidAgainItYieldsItsRecordedSaleOnce)
{
    recordWithoutClearing();
    submit();
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)")));
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
    // Stock moved once.
    EXPECT_DOUBLE_EQ(gateway.rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = 'p1'"))
                             .at(0)["quantity"]
                             .get<double>(),
                     98);
}

TEST_F(RestoredCartTest, ChangedCartUnderTheSameKeyIsRefusedAndShown)
{
    recordWithoutClearing();
    flow->addToCart(product(QStringLiteral("p2")));
    ASSERT_EQ(flow->state().idempotencyKey, key);
    submit();
    EXPECT_EQ(sales().size(), 1u);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().startsWith(QStringLiteral("Satış tamamlanırken hata oluştu: ")));
    EXPECT_TRUE(notices().last().contains(QStringLiteral("sepeti yeni bir satış olarak gönderin")))
            << notices().join('|').toStdString();
    EXPECT_EQ(flow->state().status, SalesFlowStatus::failed);
    EXPECT_EQ(flow->state().cartQuantities.size(), 2);
}

} // namespace
} // namespace korvane::test
