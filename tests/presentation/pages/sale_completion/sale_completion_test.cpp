#include "sale_completion_fixture.h"

#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/prefs/json_file_preferences.h"

#include <QFile>
#include <QTemporaryDir>

namespace korvane::test {
namespace {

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
    // The sale notice times out as every notice does (so none waits behind it for ever) and
    // offers the invoice for this sale.
    while (window->shown() && window->shown()->text != QStringLiteral("Satış kaydedildi (₺150.00)"))
        window->showNext();
    ASSERT_TRUE(window->shown());
    EXPECT_EQ(window->shown()->duration, AppNotification().duration);
    ASSERT_TRUE(window->shown()->action);
    EXPECT_EQ(window->shown()->action->label, QStringLiteral("Fatura Kes"));
    window->triggerAction();
    EXPECT_EQ(invoices, QStringList { completed[0].id + QStringLiteral("/-") });
}

TEST_F(SaleCompletionTest, UntilAnInvoiceDialogIsSetTheInvoiceActionSaysItIsComing)
{
    setSettings(false, false);
    auto *plain = new SaleCompletion(*box, screen, screen);
    fillCart();
    plain->submitSale();
    ASSERT_TRUE(waitUntil([&] { return sales().size() == 1u && !plain->isRunning(); }));
    ASSERT_TRUE(window->shown());
    ASSERT_EQ(window->shown()->text, QStringLiteral("Satış kaydedildi (₺150.00)"));
    window->triggerAction();
    EXPECT_TRUE(notices().contains(QStringLiteral("Bu bölüm hazırlanıyor.")));
    EXPECT_TRUE(invoices.isEmpty());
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

TEST_F(SaleCompletionTest, AMixedCardPartGoesToTheTerminalOnlyWhenOneIsConfigured)
{
    for (const bool terminal : { false, true }) {
        SCOPED_TRACE(terminal ? "terminal configured" : "no terminal");
        if (terminal)
            configureTerminal(); // read at the press: no stale "not loaded yet" in between
        fillCart();
        flow->setMixedPayment(100, 50, 0);
        const QString key = flow->state().idempotencyKey;
        submit();
        const Rows stored = sales();
        ASSERT_EQ(stored.size(), terminal ? 2u : 1u);
        EXPECT_DOUBLE_EQ(stored.back()["paid_amount"].get<double>(), 150);
        Json card;
        for (const Json &row :
             ledgerRows(QStringLiteral("reference_id = ?"), { stored.back()["id"] }))
            if (storedMetadata(row).contains("payment_breakdown"))
                card = storedMetadata(row);
        ASSERT_FALSE(card.is_null());
        EXPECT_EQ(card["payment_breakdown"]["card"], 100.0);
        if (terminal) {
            EXPECT_EQ(cards->keys, QStringList { key });
            EXPECT_EQ(cards->amounts, QList<double> { 100 });
            EXPECT_EQ(card["terminal_journal_id"], "journal-1");
            EXPECT_EQ(card["terminal_authorization_code"], "A1");
            EXPECT_FALSE(card.contains("card_entry_mode"));
        } else {
            EXPECT_TRUE(cards->keys.isEmpty());
            EXPECT_EQ(card["card_entry_mode"], "manual");
            EXPECT_EQ(card["terminal_authorized"], false);
            EXPECT_EQ(card["entry_context"], "sale_checkout");
        }
    }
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
    // Locked while the terminal waits, so the screen takes no change to what is being charged.
    EXPECT_EQ(flow->state().status, SalesFlowStatus::processing);
    EXPECT_TRUE(flow->state().isSubmitting);

    answer.trigger();
    ASSERT_TRUE(waitUntil([&] { return !completion->isRunning(); }));
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(cards->committed, QStringList { QStringLiteral("journal-1") });
    EXPECT_EQ(cards->commitReferences, QStringList { json::text(sales()[0], "id") });
    EXPECT_EQ(json::text(sales()[0], "idempotency_key"), key);
}

TEST_F(SaleCompletionTest, ACartWithoutAKeyGetsOneBeforeTheTerminalAndKeepsItOnFailure)
{
    // A cart saved without a key (by an older version, say) comes back failed and keyless.
    SalesFlowState saved;
    saved.status = SalesFlowStatus::failed;
    saved.cartQuantities.set(QStringLiteral("p1"), 2);
    saved.cartProducts.set(QStringLiteral("p1"), product(QStringLiteral("p1")));
    saved.paymentMethod = QStringLiteral("card");
    saved.paidAmount = 150;
    box->read(cartPersistenceServiceProvider)->saveCart(saved);
    start();
    configureTerminal();
    ASSERT_EQ(flow->state().status, SalesFlowStatus::failed);
    ASSERT_TRUE(flow->state().idempotencyKey.isEmpty());

    refuseSales(true);
    submit();
    ASSERT_EQ(cards->keys.size(), 1);
    const QString key = cards->keys[0];
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(flow->state().idempotencyKey, key);
    EXPECT_EQ(box->read(cartPersistenceServiceProvider)->loadCart().idempotencyKey, key);

    refuseSales(false);
    submit();
    EXPECT_EQ(cards->keys, (QStringList { key, key }));
    ASSERT_EQ(sales().size(), 1u);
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

TEST_F(SaleCompletionTest, AFailureAfterTheSaleWasRecordedNeverReportsItAsFailed)
{
    configureTerminal();
    cards->commitFails = true;
    fillCart();
    flow->setPaymentMethod(QStringLiteral("card"));
    submit();
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_TRUE(cards->unreconciled.isEmpty());
    EXPECT_TRUE(notices().contains(QStringLiteral("Satış kaydedildi (₺150.00)")));
    for (const QString &text : notices())
        EXPECT_FALSE(text.startsWith(QStringLiteral("Satış tamamlanırken hata oluştu")));
    EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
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
        recordTwoTeas(cart.idempotencyKey, QStringLiteral("cash"), std::nullopt);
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

// The program's file store, keeping the file as each write left it: what a program killed right
// after that write finds at its next start.
class SnapshotFilePreferences final : public Preferences
{
public:
    explicit SnapshotFilePreferences(const QString &path)
        : m_file(path)
    { }

    std::vector<QByteArray> files;

    std::optional<QString> getString(const QString &key) const override
    {
        return m_file.getString(key);
    }
    std::optional<qint64> getInt(const QString &key) const override { return m_file.getInt(key); }
    std::optional<double> getDouble(const QString &key) const override
    {
        return m_file.getDouble(key);
    }
    std::optional<bool> getBool(const QString &key) const override { return m_file.getBool(key); }
    std::optional<QStringList> getStringList(const QString &key) const override
    {
        return m_file.getStringList(key);
    }
    void setString(const QString &key, const QString &value) override
    {
        written(PreferencesBatch().setString(key, value));
    }
    void setInt(const QString &key, qint64 value) override
    {
        written(PreferencesBatch().setInt(key, value));
    }
    void setDouble(const QString &key, double value) override
    {
        written(PreferencesBatch().setDouble(key, value));
    }
    void setBool(const QString &key, bool value) override
    {
        written(PreferencesBatch().setBool(key, value));
    }
    void setStringList(const QString &key, const QStringList &value) override
    {
        m_file.setStringList(key, value);
        snap();
    }
    bool containsKey(const QString &key) const override { return m_file.containsKey(key); }
    void remove(const QString &key) override { written(PreferencesBatch().remove(key)); }
    QStringList keys() const override { return m_file.keys(); }
    void clear() override
    {
        m_file.clear();
        snap();
    }
    void apply(const PreferencesBatch &batch) override { written(batch); }

private:
    void written(const PreferencesBatch &batch)
    {
        m_file.apply(batch);
        snap();
    }
    void snap()
    {
        QFile file(m_file.filePath());
        files.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }

    JsonFilePreferences m_file;
};

// A credit sale whose program is killed after any one of the cart's writes while it is sent. At
// the next start the cart is gone, or back under the sale's key; sent again as it is, it yields
// the recorded sale, and changed, it is refused: the basket is recorded once and the customer owes
// it once. Before it was sent, the cart kept its key through a restart and a change.
TEST_F(SaleCompletionTest, AProgramKilledAfterAnyCartWriteOfASaleNeverRecordsItTwice)
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("shared_preferences.json"));
    prefs = std::make_shared<JsonFilePreferences>(live);
    start();
    flow->selectCustomer(CustomerEntity::fromMap(
            gateway.rawQuery(QStringLiteral("SELECT * FROM customers WHERE id = 'c1'")).at(0)));
    flow->setPaymentMethod(QStringLiteral("debt"));
    flow->addToCart(product(QStringLiteral("p1")));
    const QString key = flow->state().idempotencyKey;
    ASSERT_FALSE(key.isEmpty());

    auto store = std::make_shared<SnapshotFilePreferences>(live);
    prefs = store;
    start();
    ASSERT_EQ(flow->state().status, SalesFlowStatus::paymentPending);
    flow->addToCart(product(QStringLiteral("p1")));
    EXPECT_EQ(flow->state().idempotencyKey, key);
    submit();
    ASSERT_EQ(sales().size(), 1u);
    EXPECT_EQ(json::text(sales()[0], "idempotency_key"), key);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -150);
    const std::vector<QByteArray> files = store->files;
    ASSERT_FALSE(files.empty());

    const QString restarted = dir.filePath(QStringLiteral("restarted.json"));
    bool cameBack = false; // at least the write that entered processing brings the cart back
    for (size_t write = 0; write < files.size(); ++write) {
        for (const bool changed : { false, true }) {
            SCOPED_TRACE(
                    QStringLiteral("killed after write %1, sent %2")
                            .arg(write)
                            .arg(changed ? QStringLiteral("changed") : QStringLiteral("as it is"))
                            .toStdString());
            QFile file(restarted);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(files[write]);
            file.close();
            prefs = std::make_shared<JsonFilePreferences>(restarted);
            start();
            if (flow->state().cartQuantities.isEmpty()) {
                EXPECT_EQ(flow->state().status, SalesFlowStatus::idle);
                continue;
            }
            cameBack = true;
            EXPECT_EQ(flow->state().idempotencyKey, key);
            if (changed)
                flow->addToCart(product(QStringLiteral("p2")));
            submit();
            EXPECT_EQ(sales().size(), 1u);
            EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -150);
            EXPECT_EQ(flow->state().cartQuantities.isEmpty(), !changed);
        }
    }
    EXPECT_TRUE(cameBack);
}

} // namespace
} // namespace korvane::test
