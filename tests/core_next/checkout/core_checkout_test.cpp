// Core Next sales on a real file: how each way of paying is recorded, what lines do to stock,
// repeated and colliding requests, the credit limit, and that every refused sale leaves the
// file exactly as it was.

#include "core_next_shop.h"
#include "core_next/domain/services/ledger_service.h"
#include "core_next/infrastructure/repositories/sqlite_product_repository.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "infrastructure/migration/maintenance_persistence_storage.h"
#include "platform/crypto/uuid.h"

#include <QScopeGuard>

namespace korvane {
namespace {

using namespace core_next;
using test::CoreNextShop;

class CoreCheckoutTest : public CoreNextShop
{
protected:
    CoreCheckoutTest()
    {
        addProduct(QStringLiteral("tea"), 2500);
        addProduct(QStringLiteral("nuts"), 8000, 0.0, QStringLiteral("kg"), QStringLiteral("weighed"));
        addProduct(QStringLiteral("soap"), 999, 0.0, QStringLiteral("piece"), QStringLiteral("piece"), 18);
        addCustomer(QStringLiteral("ayse"));
    }
};

TEST_F(CoreCheckoutTest, EachWayOfPayingIsRecordedWithItsDrawerLedgerAndEvents)
{
    struct Case
    {
        const char *name;
        QList<PaymentSplitEntity> parts;
        bool withCustomer;
        const char *storedParts; // type:amount in order
        qint64 cashIn, ledgerDebit, paid, debt;
        const char *method;
    };
    const std::vector<Case> cases {
        { "cash", { pay(PaymentType::cash, 10000) }, false, "cash:10000", 10000, 0, 10000, 0, "cash" },
        { "card", { pay(PaymentType::creditCard, 10000) }, false, "creditCard:10000", 0, 0, 10000, 0,
          "card" },
        { "cash with a customer", { pay(PaymentType::cash, 10000) }, true, "cash:10000", 10000, 0,
          10000, 0, "cash" },
        { "credit", {}, true, "onAccount:10000", 0, 10000, 0, 10000, "veresiye" },
        { "mixed", { pay(PaymentType::cash, 4000) }, true, "cash:4000,onAccount:6000", 4000, 6000,
          4000, 6000, "mixed" },
    };
    int receipt = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 balanceBefore = balanceOf(QStringLiteral("ayse"));
        const QString receiptNo = QStringLiteral("RCP-%1").arg(++receipt);
        const SaleOrderEntity sale = checkout(request(
                { line(QStringLiteral("tea"), 4) }, c.parts, receiptNo,
                c.withCustomer ? std::optional<QString>(QStringLiteral("ayse")) : std::nullopt));
        EXPECT_EQ(sale.total, MoneyCents(10000));
        EXPECT_EQ(sale.paid, MoneyCents(c.paid));
        EXPECT_EQ(sale.debt, MoneyCents(c.debt));

        const Json row = one(QStringLiteral("SELECT * FROM sales WHERE id = ?"), { sale.id });
        EXPECT_EQ(row["status"], "COMPLETED");
        EXPECT_EQ(row["paid_cents"], c.paid);
        EXPECT_EQ(row["debt_cents"], c.debt);
        EXPECT_EQ(text(row["idempotency_key"]), QStringLiteral("key-") + receiptNo);
        EXPECT_EQ(row["customer_id"].is_null(), !c.withCustomer);
        QStringList parts;
        for (const Json &p : rows(QStringLiteral("SELECT payment_type, amount_cents, reference_note "
                                                 "FROM sale_payments WHERE sale_id = ? ORDER BY rowid"),
                                  { sale.id })) {
            parts << p["payment_type"].get<QString>() + QLatin1Char(':')
                            + QString::number(p["amount_cents"].get<qint64>());
            if (p["payment_type"] == "onAccount") {
                EXPECT_EQ(p["reference_note"], "MÜŞTERİ AYSE");
            }
        }
        EXPECT_EQ(parts.join(QLatin1Char(',')), QString::fromUtf8(c.storedParts));
        const Json cash = one(QStringLiteral("SELECT SUM(amount_cents) AS s, MIN(description) AS d "
                                             "FROM cash_transactions WHERE description = ?"),
                              { QString(QStringLiteral("Fiş No: ") + receiptNo) });
        EXPECT_EQ(cash["s"].is_null() ? 0 : cash["s"].get<qint64>(), c.cashIn);
        const Json ledger = one(QStringLiteral("SELECT * FROM ledger_entries WHERE reference_sale_id = ?"),
                                { sale.id });
        if (c.ledgerDebit) {
            EXPECT_EQ(ledger["amount_cents"], c.ledgerDebit);
            EXPECT_EQ(ledger["entry_type"], "debitSale");
            EXPECT_EQ(text(ledger["description"]), QStringLiteral("Fiş #") + receiptNo + QStringLiteral(" Vadeli Satış"));
            EXPECT_EQ(ledger["balance_after_cents"], balanceBefore - c.ledgerDebit);
        } else {
            EXPECT_TRUE(ledger.is_null());
        }
        EXPECT_EQ(balanceOf(QStringLiteral("ayse")), balanceBefore - c.ledgerDebit);

        const Rows events = rows(QStringLiteral("SELECT * FROM sync_events WHERE group_id = ? ORDER BY "
                                                "causal_sequence"),
                                 { sale.id });
        ASSERT_EQ(events.size(), c.ledgerDebit ? 2u : 1u);
        EXPECT_EQ(events[0]["entity_type"], "sale");
        EXPECT_EQ(text(events[0]["entity_id"]), sale.id);
        EXPECT_EQ(events[0]["causal_sequence"], 1);
        EXPECT_EQ(events[0]["sync_state"], "PENDING");
        const Json payload = *json::parse(events[0]["payload_json"].get<std::string>());
        EXPECT_EQ(payload["payment_method"], c.method);
        EXPECT_EQ(text(payload["idempotency_key"]), QStringLiteral("key-") + receiptNo);
        if (c.ledgerDebit) {
            EXPECT_EQ(events[1]["entity_type"], "financial_transaction");
            EXPECT_EQ(events[1]["causal_sequence"], 2);
            const Json financial = *json::parse(events[1]["payload_json"].get<std::string>());
            EXPECT_EQ(financial["payment_method"], c.method);
            EXPECT_EQ(financial["debt_amount_cents"], c.debt);
            EXPECT_EQ(text(financial["reference_id"]), sale.id);
        }
    }
}

TEST_F(CoreCheckoutTest, LinesMoveStockByGramsOrPiecesAndCarryTheirVat)
{
    const SaleOrderEntity sale = checkout(request(
            { line(QStringLiteral("nuts"), 1250, true), line(QStringLiteral("soap"), 1),
              line(QStringLiteral("tea"), 12) },
            { pay(PaymentType::cash, 40999) }, QStringLiteral("RCP-1")));
    EXPECT_EQ(sale.subtotal, MoneyCents(10000 + 999 + 30000));
    // 10000 at 20 %, 999 at 18 % (179.82), 30000 at 20 %.
    EXPECT_EQ(sale.vatTotal, MoneyCents(2000 + 180 + 6000));
    EXPECT_EQ(coreLineVat(MoneyCents(999), 18), MoneyCents(180));
    EXPECT_EQ(one(QStringLiteral("SELECT vat_total_cents FROM sales"))["vat_total_cents"], 8180);

    const Rows items = rows(QStringLiteral("SELECT product_id, quantity, total_cents, unit_price_cents "
                                           "FROM sale_items ORDER BY rowid"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["quantity"], 1250.0);
    EXPECT_EQ(items[0]["total_cents"], 10000);
    EXPECT_EQ(items[0]["unit_price_cents"], 8000);
    // Stock may go below zero: the counter never refuses goods in hand.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("nuts")), -1.25);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("soap")), -1.0);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("tea")), -2.0);
    const Rows movements = rows(QStringLiteral("SELECT * FROM stock_movements ORDER BY rowid"));
    ASSERT_EQ(movements.size(), 3u);
    EXPECT_EQ(movements[0]["quantity_delta"], -1.25);
    EXPECT_EQ(movements[0]["previous_stock"], 0.0);
    EXPECT_EQ(movements[0]["new_stock"], -1.25);
    EXPECT_EQ(movements[2]["previous_stock"], 10.0);
    EXPECT_EQ(movements[2]["reference_type"], "SALE");
    EXPECT_EQ(text(movements[2]["reference_id"]), sale.id);
    EXPECT_EQ(movements[2]["reason"], "Perakende Satış: RCP-1");
    EXPECT_EQ(movements[2]["created_by"], "Kasiyer Ali");
    const Json payload = *json::parse(
            one(QStringLiteral("SELECT payload_json FROM sync_events"))["payload_json"].get<std::string>());
    EXPECT_EQ(payload["items"][0]["quantity"], 1.25);
    EXPECT_EQ(payload["items"][0]["is_weighed"], true);
}

// A long cart, with products on several lines, goes in by statements of many rows: every line
// and movement is stored in the cart's order, and a product's second line moves its stock from
// where the first left it.
TEST_F(CoreCheckoutTest, ALongCartStoresEveryLineInOrderAndChainsTheStockOfRepeatedProducts)
{
    const QStringList ids { QStringLiteral("tea"), QStringLiteral("soap"), QStringLiteral("nuts") };
    QHash<QString, double> stock;
    for (const QString &id : ids)
        stock[id] = stockOf(id);
    // 19 lines: one statement of 16 rows, one of 2 and one of 1.
    QList<CoreCartItem> cart;
    for (int i = 0; i < 19; ++i) {
        const QString &id = ids[i % 3];
        cart << (id == u"nuts" ? line(id, 250 + i, true) : line(id, 1 + i));
    }
    CheckoutRequest r = request(cart, {}, QStringLiteral("RCP-LONG"));
    r.state.paymentSplits = { pay(PaymentType::cash, r.state.total().value()) };
    const SaleOrderEntity sale = checkout(r);

    const Rows items = rows(QStringLiteral("SELECT id, product_id, quantity FROM sale_items WHERE "
                                           "sale_id = ? ORDER BY rowid"),
                            { sale.id });
    const Rows movements = rows(QStringLiteral("SELECT product_id, quantity_delta, previous_stock, "
                                               "new_stock FROM stock_movements WHERE reference_id "
                                               "= ? ORDER BY rowid"),
                                { sale.id });
    ASSERT_EQ(items.size(), 19u);
    ASSERT_EQ(movements.size(), 19u);
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        const CoreCartItem &want = cart[i];
        EXPECT_EQ(text(items[i]["id"]), sale.items[i].id);
        EXPECT_EQ(text(items[i]["product_id"]), want.product.id);
        EXPECT_EQ(items[i]["quantity"].get<double>(), double(want.quantity));
        const double sold = want.isWeighed ? double(want.quantity) / 1000.0 : double(want.quantity);
        double &left = stock[want.product.id];
        EXPECT_EQ(text(movements[i]["product_id"]), want.product.id);
        EXPECT_EQ(movements[i]["quantity_delta"].get<double>(), -sold);
        EXPECT_EQ(movements[i]["previous_stock"].get<double>(), left);
        left -= sold;
        EXPECT_EQ(movements[i]["new_stock"].get<double>(), left);
    }
    for (const QString &id : ids)
        EXPECT_EQ(stockOf(id), stock[id]) << id.toStdString();
}

TEST_F(CoreCheckoutTest, ARepeatedRequestIsAnsweredWithTheStoredSaleAndWritesNothing)
{
    CheckoutRequest first = request({ line(QStringLiteral("tea"), 2), line(QStringLiteral("nuts"), 500, true) },
                                    { pay(PaymentType::cash, 1000) }, QStringLiteral("RCP-1"),
                                    QStringLiteral("ayse"));
    const SaleOrderEntity stored = checkout(first);
    const QString before = dump();

    struct Replay
    {
        const char *name;
        std::function<void(CheckoutRequest &)> change;
        const char *conflict; // empty: answered with the stored sale
    };
    const std::vector<Replay> replays {
        { "same key and receipt", [](CheckoutRequest &) {}, "" },
        // The counter numbers each attempt anew; the key and the amounts still say it is the same.
        { "same key, another receipt", [](CheckoutRequest &r) { r.receiptNo = QStringLiteral("RCP-2"); },
          "" },
        { "same key, another total",
          [&](CheckoutRequest &r) {
              r.receiptNo = QStringLiteral("RCP-3");
              r.state.items = { line(QStringLiteral("tea"), 3) };
          },
          "İdempotency çakışması: \"key-RCP-1\" anahtarı daha önce farklı tutar (9000 kuruş) ile "
          "kaydedilmiştir. İkinci işlem reddedildi." },
        { "same receipt, another key",
          [](CheckoutRequest &r) { r.idempotencyKey = QStringLiteral("other"); },
          "İdempotency çakışması: \"other\" anahtarı daha önce farklı tutar (9000 kuruş) ile "
          "kaydedilmiştir. İkinci işlem reddedildi." },
    };
    for (const Replay &replay : replays) {
        SCOPED_TRACE(replay.name);
        CheckoutRequest again = first;
        replay.change(again);
        if (*replay.conflict) {
            EXPECT_EQ(failureOf([&] { checkout(again); }), QString::fromUtf8(replay.conflict));
        } else {
            const SaleOrderEntity answer = checkout(again);
            EXPECT_EQ(answer.id, stored.id);
            EXPECT_EQ(answer.receiptNo, QStringLiteral("RCP-1"));
            EXPECT_EQ(answer.debt, MoneyCents(8000));
            ASSERT_EQ(answer.items.size(), 2);
            EXPECT_EQ(answer.items[1].quantity, 500);
            // Lines read back are never marked weighed: the table keeps no such flag.
            EXPECT_FALSE(answer.items[1].isWeighed);
            EXPECT_EQ(answer.payments, (QList<PaymentSplitEntity> {
                                               pay(PaymentType::cash, 1000),
                                               { PaymentType::onAccount, MoneyCents(8000),
                                                 QStringLiteral("MÜŞTERİ AYSE") } }));
            EXPECT_EQ(answer.createdAt, stored.createdAt);
        }
        EXPECT_EQ(dump(), before);
    }

    // Without a key the receipt number is the key.
    CheckoutRequest keyless = request({ line(QStringLiteral("tea"), 1) }, { pay(PaymentType::cash, 2500) },
                                      QStringLiteral("RCP-9"));
    keyless.idempotencyKey.reset();
    const SaleOrderEntity plain = checkout(keyless);
    EXPECT_EQ(one(QStringLiteral("SELECT idempotency_key FROM sales WHERE id = ?"), { plain.id })["idempotency_key"],
              "RCP-9");
    EXPECT_EQ(checkout(keyless).id, plain.id);
}

TEST_F(CoreCheckoutTest, ASaleStoredFirstByAnotherConnectionIsAnsweredAsARepeat)
{
    for (const bool sameTotal : { true, false }) {
        SCOPED_TRACE(sameTotal);
        const QString receipt = sameTotal ? QStringLiteral("RCP-A") : QStringLiteral("RCP-B");
        CheckoutRequest r = request({ line(QStringLiteral("tea"), 2) }, { pay(PaymentType::cash, 5000) }, receipt);
        int ids = 0;
        // The other workstation's write lands after this checkout looked for a stored sale and
        // before it writes: between its sale id and its first line id.
        CoreCheckoutUseCase useCase(database, [&] {
            if (++ids == 2) {
                SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
                SQLite::Statement insert(other,
                                         "INSERT INTO sales (id, receipt_no, subtotal_cents, "
                                         "total_cents, paid_cents, debt_cents, idempotency_key, "
                                         "created_at) VALUES (?, ?, ?, ?, ?, 0, ?, 1)");
                const qint64 total = sameTotal ? 5000 : 4000;
                insert.bind(1, "other-" + receipt.toStdString());
                insert.bind(2, "OTHER-" + receipt.toStdString());
                insert.bind(3, static_cast<int64_t>(total));
                insert.bind(4, static_cast<int64_t>(total));
                insert.bind(5, static_cast<int64_t>(total));
                insert.bind(6, "key-" + receipt.toStdString());
                insert.exec();
            }
            return crypto::uuidV4();
        });
        if (sameTotal) {
            EXPECT_EQ(useCase.execute(r).id, QStringLiteral("other-RCP-A"));
        } else {
            EXPECT_EQ(failureOf([&] { useCase.execute(r); }),
                      QStringLiteral("İdempotency çakışması: \"key-RCP-B\" anahtarı daha önce farklı "
                                     "tutar (4000 kuruş) ile kaydedilmiştir. İkinci işlem reddedildi."));
        }
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) AS n FROM sale_items"))["n"], 0);
    }
}

TEST_F(CoreCheckoutTest, TheCreditLimitBoundsTheWholeDebtAfterTheSale)
{
    addCustomer(QStringLiteral("limit"), 0, 10000);
    addProduct(QStringLiteral("cent"), 1);
    checkout(request({ line(QStringLiteral("tea"), 4) }, {}, QStringLiteral("RCP-1"), QStringLiteral("limit")));
    EXPECT_EQ(balanceOf(QStringLiteral("limit")), -10000);
    const QString before = dump();
    EXPECT_EQ(failureOf([&] {
                  checkout(request({ line(QStringLiteral("cent"), 1) }, {}, QStringLiteral("RCP-2"),
                                   QStringLiteral("limit")));
              }),
              QStringLiteral("Müşteri kredi limiti aşıldı! Limit: 100,00 ₺, İstenen Borç: 100,01 ₺"));
    EXPECT_EQ(dump(), before);
}

TEST_F(CoreCheckoutTest, RefusedCartsNameTheirReasonBeforeTouchingTheFile)
{
    addProduct(QStringLiteral("free"), 0);
    struct Case
    {
        const char *name;
        std::function<void(CheckoutRequest &)> change;
        const char *message;
    };
    const std::vector<Case> cases {
        { "empty cart", [](CheckoutRequest &r) { r.state.items.clear(); }, "Sepet boş; satış yapılamaz." },
        { "cashier gives a discount",
          [](CheckoutRequest &r) {
              r.state.generalDiscount = MoneyCents(100);
              r.actor.role = AppRole::cashier;
          },
          "Yetkisiz işlem: İskonto uygulama. Gerekli izin: applyDiscount, Kullanıcı rolü: cashier" },
        { "staff sells on credit",
          [&](CheckoutRequest &r) {
              r.state.paymentSplits.clear();
              r.state.selectedCustomer = customer(QStringLiteral("ayse"));
              r.actor.role = AppRole::staff;
          },
          "Yetkisiz işlem: Veresiye satış yapma. Gerekli izin: creditSale, Kullanıcı rolü: staff" },
        { "nothing to pay", [&](CheckoutRequest &r) { r.state.items = { line(QStringLiteral("free"), 1) }; },
          "Satış toplamı sıfırdan büyük olmalıdır (0,00 ₺)." },
        { "negative part",
          [](CheckoutRequest &r) {
              r.state.paymentSplits = { pay(PaymentType::cash, -1000) };
          },
          "Ödeme veya borç tutarı negatif olamaz." },
        { "paid above the total",
          [](CheckoutRequest &r) { r.state.paymentSplits = { pay(PaymentType::cash, 5001) }; },
          "Tahsil edilen tutar (50,01 ₺) satış toplamını (50,00 ₺) aşamaz." },
        { "debt without a customer",
          [](CheckoutRequest &r) { r.state.paymentSplits = { pay(PaymentType::cash, 1000) }; },
          "Kalan 40,00 ₺ tutarındaki veresiye borç için müşteri seçilmelidir." },
        { "an empty part",
          [](CheckoutRequest &r) {
              r.state.paymentSplits = { pay(PaymentType::cash, 5000), pay(PaymentType::creditCard, 0) };
          },
          "Ödeme parçası tutarı pozitif olmalıdır." },
        { "a product this file lacks",
          [](CheckoutRequest &r) {
              r.state.items = { CoreCartItem { ProductEntity { "ghost", "G", "G", MoneyCents(5000) }, 1,
                                               MoneyCents(5000), MoneyCents(0), false } };
          },
          "FOREIGN KEY constraint failed" },
    };
    const QString before = dump();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckoutRequest r = request({ line(QStringLiteral("tea"), 2) }, { pay(PaymentType::cash, 5000) },
                                    QStringLiteral("RCP-X"));
        c.change(r);
        EXPECT_TRUE(failureOf([&] { checkout(r); }).startsWith(QString::fromUtf8(c.message)))
                << failureOf([&] { checkout(r); });
        EXPECT_EQ(dump(), before);
    }
}

// Makes one write of the sale fail with SQLite's own error, as a full disk or a damaged page
// would, while the statements before it succeed.
void failWriteStep(SQLite::Database &db, const QString &trigger)
{
    db.exec("CREATE TEMP TRIGGER injected " + trigger.toStdString()
            + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
}

TEST_F(CoreCheckoutTest, AFailureAtAnyWriteStepLeavesTheFileAsItWas)
{
    const std::vector<std::pair<const char *, const char *>> steps {
        { "the sale row", "BEFORE INSERT ON sales" },
        { "the second line", "BEFORE INSERT ON sale_items WHEN NEW.product_id = 'nuts'" },
        { "the stock", "BEFORE UPDATE OF stock_quantity ON products WHEN NEW.id = 'nuts'" },
        { "a movement", "BEFORE INSERT ON stock_movements WHEN NEW.product_id = 'nuts'" },
        { "a payment", "BEFORE INSERT ON sale_payments WHEN NEW.payment_type = 'onAccount'" },
        { "the cash row", "BEFORE INSERT ON cash_transactions" },
        { "the ledger entry", "BEFORE INSERT ON ledger_entries" },
        { "the balance", "BEFORE UPDATE OF balance_cents ON customers" },
        { "the sale event", "BEFORE INSERT ON sync_events WHEN NEW.causal_sequence = 1" },
        { "the financial event", "BEFORE INSERT ON sync_events WHEN NEW.causal_sequence = 2" },
    };
    checkout(request({ line(QStringLiteral("tea"), 1) }, { pay(PaymentType::cash, 2500) }, QStringLiteral("RCP-0")));
    int receipt = 0;
    for (const auto &[name, trigger] : steps) {
        SCOPED_TRACE(name);
        failWriteStep(database->targetDb(), QString::fromUtf8(trigger));
        const QString before = dump();
        EXPECT_TRUE(failureOf([&] {
                        checkout(request({ line(QStringLiteral("tea"), 2), line(QStringLiteral("nuts"), 500, true) },
                                         { pay(PaymentType::cash, 1000) },
                                         QStringLiteral("RCP-%1").arg(++receipt), QStringLiteral("ayse")));
                    }).contains(QStringLiteral("injected failure")));
        EXPECT_EQ(dump(), before);
        database->targetDb().exec("DROP TRIGGER injected");
    }
    // With every step let through, the same sale is written whole.
    checkout(request({ line(QStringLiteral("tea"), 2), line(QStringLiteral("nuts"), 500, true) },
                     { pay(PaymentType::cash, 1000) }, QStringLiteral("RCP-OK"), QStringLiteral("ayse")));
    EXPECT_EQ(count(QStringLiteral("sync_events")), 3);
}

TEST_F(CoreCheckoutTest, MaintenanceRefusesSalesAndRefundsAndWritesNothing)
{
    const SaleOrderEntity sale = checkout(request({ line(QStringLiteral("tea"), 1) },
                                                  { pay(PaymentType::cash, 2500) }, QStringLiteral("RCP-1")));
    struct Locked : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            CutoffMaintenanceState state;
            state.phase = CutoffMaintenancePhase::locked;
            return state;
        }
    };
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
    lock->initializeFromStorage();
    LocalDatabase &program = DatabaseManager::instance().database();
    program.setCutoffLock(lock);
    const auto uninstall = qScopeGuard([&] { program.setCutoffLock(nullptr); });
    const QString before = dump();
    EXPECT_THROW(checkout(request({ line(QStringLiteral("tea"), 1) }, { pay(PaymentType::cash, 2500) },
                                  QStringLiteral("RCP-2"))),
                 CutoffMaintenanceActiveException);
    EXPECT_THROW(refund(sale.id, {}), CutoffMaintenanceActiveException);
    EXPECT_EQ(dump(), before);
}

TEST_F(CoreCheckoutTest, TheProductLookupSkipsDeletedProducts)
{
    SqliteProductRepository products(*database);
    const std::optional<ProductEntity> nuts = products.getById(QStringLiteral("nuts"));
    ASSERT_TRUE(nuts);
    EXPECT_TRUE(nuts->isSoldByWeight());
    EXPECT_EQ(nuts->price, MoneyCents(8000));
    database->targetDb().exec("UPDATE products SET is_deleted = 1 WHERE id = 'nuts'");
    EXPECT_FALSE(products.getById(QStringLiteral("nuts")));
    EXPECT_FALSE(products.getById(QStringLiteral("ghost")));
}

TEST_F(CoreCheckoutTest, LedgerPostingsFollowTheBalanceAndTheLimit)
{
    struct Case
    {
        const char *name;
        qint64 balance, limit, debt;
        const char *refusal; // empty: posted
    };
    const std::vector<Case> cases {
        { "limit met exactly", 0, 10000, 10000, "" },
        { "limit exceeded by a kuruş", 0, 10000, 10001,
          "Müşteri kredi limiti aşıldı! Limit: 100,00 ₺, İstenen Borç: 100,01 ₺" },
        { "existing debt counts", -8000, 10000, 3000,
          "Müşteri kredi limiti aşıldı! Limit: 100,00 ₺, İstenen Borç: 110,00 ₺" },
        { "existing credit helps", 5000, 5000, 9000, "" },
        { "no limit", -900000, 0, 500000, "" },
        { "nothing owed", 0, 0, 0, "Vadeli borç tutarı pozitif olmalıdır." },
        { "no such customer", 0, 0, 100, "Müşteri bulunamadı: ID ghost" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("c%1").arg(++n);
        addCustomer(id, c.balance, c.limit);
        const QString customerId = QString::fromUtf8(c.name) == QLatin1String("no such customer")
                ? QStringLiteral("ghost")
                : id;
        const QString before = dump();
        const QString failure = failureOf([&] {
            database->transaction([&](DbExecutor &tx) {
                SqliteLedgerRepository repository(tx);
                const LedgerEntryEntity entry = LedgerService(repository).postDebitSale(
                        customerId, MoneyCents(c.debt), QStringLiteral("e-") + id, QStringLiteral("R1"),
                        QStringLiteral("s1"), clock->now());
                EXPECT_EQ(entry.balanceAfter, MoneyCents(c.balance - c.debt));
            });
        });
        EXPECT_EQ(failure, QString::fromUtf8(c.refusal));
        if (*c.refusal) {
            EXPECT_EQ(dump(), before);
        } else {
            EXPECT_EQ(balanceOf(id), c.balance - c.debt);
            EXPECT_EQ(one(QStringLiteral("SELECT balance_after_cents FROM ledger_entries WHERE id = ?"),
                          { QString(QStringLiteral("e-") + id) })["balance_after_cents"],
                      c.balance - c.debt);
        }
    }
    // A refund to the account raises the balance, without a limit; nothing is refused but 0.
    database->transaction([&](DbExecutor &tx) {
        SqliteLedgerRepository repository(tx);
        LedgerService ledger(repository);
        const LedgerEntryEntity entry = ledger.postRefund(QStringLiteral("c1"), QStringLiteral("İade"),
                                                          QStringLiteral("r1"), MoneyCents(2500),
                                                          std::nullopt, clock->now());
        EXPECT_EQ(entry.balanceAfter, MoneyCents(-7500));
        EXPECT_EQ(entry.type, LedgerEntryType::creditRefund);
        EXPECT_THROW(ledger.postRefund(QStringLiteral("ghost"), {}, QStringLiteral("r2"), MoneyCents(0),
                                       std::nullopt, clock->now()),
                     ArgumentError);
    });
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), -7500);
}

} // namespace
} // namespace korvane
