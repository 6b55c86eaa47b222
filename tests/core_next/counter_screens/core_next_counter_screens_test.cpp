/*
 * Runs cash sales and returns through the real counter widgets and sales controller, then checks
 * by direct SQL which rows and amounts the Core Next file holds. The fixture opens one temporary
 * file as coreDb and hands it to the sale and refund executors and to the repositories behind the
 * screens, so what a sale writes is what the detail page and return dialog read back. Each test
 * calls openCoreNextCounter first, because the helpers need the container and clock it prepares. A
 * return then goes from sellTwoMilks to openReturn to pickOneMilk, whose button the test presses.
 * Amounts in the file are whole cents, while the controller takes lira as doubles.
 */
#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "core_next/infrastructure/sales/core_next_sales_bridge.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales/sale_detail_page.h"
#include "presentation/pages/sales/sale_return_dialog.h"
#include "presentation/pages/sales_page/sales_page_fixture.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The counter's own screens over a shop that has moved to Core Next: the catalogue, the sales
// and the ledger come from the Core Next file and the counter's sales and returns go to it
// through the sales bridge, as the cut-over installs them.
class CoreNextCounterScreensTest : public SalesPageTest
{
protected:
    // Order matters here: the catalogue is seeded and copied, the clock is set, signIn receives
    // the overrides, and only then are the container read and the page built. The return type is
    // void because gtest's fatal assertions can only be used in such functions.
    void openCoreNextCounter()
    {
        seedCounter();
        core_next::CoreNextProductRepository products(coreDb);
        // Copies each legacy product into the Core Next file, so that a scanned code such as
        // 8690000000035 is also a product id there and coreStock can look it up.
        for (const ProductEntity &p : SqliteProductRepository(gatewayRef).findAll())
            products.create(p);
        // A fixed start time keeps runs repeatable. sellTwoMilks moves it on by one second per
        // sale.
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        // The checkout use case at the core of this chain writes to the same coreDb that the
        // repositories below read from.
        auto adapter = std::make_shared<core_next::SalesEngineAdapter>(
                std::make_shared<core_next::CoreSalesFlowNotifier>(
                        std::make_shared<core_next::CoreCheckoutUseCase>(coreDb)));
        // The engine switch, both executors and the four repositories are overridden together, all
        // over coreDb. Leaving one out would let a screen read from a different place than the one
        // the sale was written to. The receipts object replaces the printing service, so a test
        // can count the sales handed to it.
        signIn(user(UserRole::owner),
               { printingApplicationServiceProvider.overrideWithValue(receipts),
                 coreNextSalesEngineEnabledProvider.overrideWithValue(
                         std::make_shared<StateNotifier<bool>>(true)),
                 coreNextSaleExecutorProvider.overrideWithValue(std::make_shared<CoreNextSaleExecutor>(
                         core_next::CoreNextSalesBridge::createSaleExecutor(coreDb, adapter))),
                 coreNextRefundExecutorProvider.overrideWithValue(
                         std::make_shared<CoreNextRefundExecutor>(
                                 core_next::CoreNextSalesBridge::createRefundExecutor(coreDb))),
                 coreNextProductRepositoryProvider.overrideWithValue(
                         core_next::CoreNextProductRepository::fromCoreAppDatabase(coreDb)),
                 coreNextSaleRepositoryProvider.overrideWithValue(
                         core_next::CoreNextSaleRepository::fromCoreAppDatabase(coreDb)),
                 coreNextFinancialTransactionRepositoryProvider.overrideWithValue(
                         core_next::CoreNextFinancialTransactionRepository::fromCoreAppDatabase(coreDb)),
                 coreNextCustomerRepositoryProvider.overrideWithValue(
                         core_next::CoreNextCustomerRepository::fromCoreAppDatabase(coreDb)) });
        box->read(activeShellIndexProvider)->setState(1);
        flow = box->read(salesFlowProvider);
        page = new SalesPage(*box);
        mount(page);
        // Waits up to five seconds until neither the first load nor a further page of products is
        // running, so a test does not scan into a half-filled catalogue.
        ASSERT_TRUE(waitUntil(
                [&] {
                    return !box->read(salesProductsControllerProvider)->state().isLoading()
                            && !box->read(productLoadingMoreProvider)->state();
                },
                5000));
        processEvents();
    }

    // Ayşe Yılmaz in the Core Next file, owing nothing.
    void addCoreCustomer()
    {
        // Balances are in cents and a debt is negative: 25,00 sold on account takes this row from
        // 0 to -2500, and a refund to the balance adds to it.
        coreDb->executor().rawInsert(QStringLiteral("INSERT INTO customers (id, name, balance_cents, "
                                                    "credit_limit_cents, updated_at) VALUES "
                                                    "('C-100', 'Ayşe Yılmaz', 0, 0, 1)"),
                                     {});
    }

    // Two milks (65,00) sold through the counter's sales controller, as the checkout sells them.
    QString sellTwoMilks(const QString &customerId, const char *method, double paid,
                         std::optional<Json> metadata = std::nullopt)
    {
        SaleItemInput milk;
        milk.productId = QStringLiteral("8690000000035");
        milk.quantity = 2;
        milk.saleQuantity = 2;
        milk.unitPrice = 32.5;
        // The text passed as the sale's second argument is made from the clock, and QDateTime's
        // default text stops at whole seconds. Without this step two sales in one test would carry
        // the same text.
        clock->set(clock->now().addSecs(1));
        const std::optional<SaleEntity> sale = box->read(salesControllerProvider)
                                                       ->createSale(customerId,
                                                                    QStringLiteral("sale-") + clock->now().toString(),
                                                                    { milk },
                                                                    QString::fromLatin1(method),
                                                                    metadata,
                                                                    0,
                                                                    paid);
        // An empty id means the controller returned no sale. Callers check it with isEmpty before
        // using it in queries.
        return sale ? sale->id : QString();
    }

    // The sale's return dialog, opened from its detail screen.
    SaleReturnDialog *openReturn(const QString &saleId)
    {
        // The detail screen takes the sales page's place, so page is cleared and must not be used
        // after this call.
        page = nullptr;
        mount(new SaleDetailsPage(*box, saleId));
        // The return button is waited for because the screen has to load the sale first. The
        // result is null if the button never appears or no open dialog is found, so callers assert
        // on it.
        if (!waitUntil([&] { return find<QPushButton>(QStringLiteral("İade İşlemi")); }))
            return nullptr;
        find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
        processEvents();
        return find<SaleReturnDialog>(QStringLiteral("saleReturnDialog"));
    }

    // One milk picked, a reason given and `method` chosen; the confirm button, when offered.
    QPushButton *pickOneMilk(const char *method)
    {
        // Works on the dialog that openReturn left open and uses its widgets unchecked, so call it
        // only after that succeeded. Row 0 is the milk line, the only line sellTwoMilks makes.
        find<QPushButton>(QStringLiteral("plus:0"))->click();
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("reasonField")), QStringLiteral("Bozuk"));
        auto *methods = find<QComboBox>(QStringLiteral("refundMethod"));
        // The method is looked up by its stored code, such as "cash" or "balance", not by the
        // Turkish label. A method the dialog does not offer gives null.
        const int index = methods->findData(QString::fromLatin1(method));
        if (index < 0)
            return nullptr;
        methods->setCurrentIndex(index);
        // The button is returned even while it is disabled, so the caller has to check isEnabled
        // as well.
        return find<QPushButton>(QStringLiteral("İadeyi Onayla"));
    }

    // `pieces` of the milks of the sale, as a return names them.
    SaleItemInput milksReturned(const QString &saleId, qint64 pieces)
    {
        SaleItemInput milk;
        // A return names the sale's line by its own id, which only the file knows. The first line
        // is taken, which is enough for sales with a single product.
        milk.saleItemId = coreRows(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"), { saleId })
                                  .at(0)["id"]
                                  .get<QString>();
        milk.productId = QStringLiteral("8690000000035");
        milk.quantity = pieces;
        // No unit price is set: the refund is priced from the stored sale, so one piece still
        // comes to 3250 cents.
        milk.saleQuantity = double(pieces);
        return milk;
    }

    // A refund is a row of its own in the sales table, told apart by its status.
    qint64 refunds() { return coreNumber(QStringLiteral("SELECT COUNT(*) FROM sales WHERE status = 'REFUND'")); }

    Rows coreRows(const QString &sql, const SqlArgs &args = {})
    {
        return coreDb->executor().rawQuery(sql, args);
    }
    qint64 coreNumber(const QString &sql, const SqlArgs &args = {})
    {
        const Rows rows = coreRows(sql, args);
        // Meant for queries of a single column. No row at all gives 0, and so does NULL, which is
        // what SUM yields over no rows; a sum of outflows before any refund is therefore 0. The
        // empty check has to come first, since front on an empty list is undefined.
        return rows.empty() || rows.front().begin()->is_null() ? 0 : rows.front().begin()->get<qint64>();
    }
    double coreStock(const char *id)
    {
        return coreRows(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"),
                        { QString::fromLatin1(id) })
                .at(0)["stock_quantity"]
                .get<double>();
    }

    // The named widget, passing over dialogs on their way out.
    template<class W = QWidget>
    W *find(const QString &name) const
    {
        // A closing dialog stays in the widget tree for a while, and its children have the same
        // names as those of the next dialog. Skipping overlays that are finishing makes sure a
        // reopened dialog's fields are found, not the old ones. Widgets outside an overlay are
        // always accepted.
        for (W *w : window->findChildren<W *>(name)) {
            const HostOverlay *overlay = HostOverlay::containing(w);
            if (!overlay || !overlay->isFinishing())
                return w;
        }
        return nullptr;
    }

    // Must stay above coreDb: members are initialised in the order they are declared, and opening
    // the file needs this folder.
    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    // The gateway belongs to the base fixture, so this pointer gets a deleter that does nothing.
    // The default one would delete an object it does not own.
    std::shared_ptr<DbGateway> gatewayRef { &gateway, [](DbGateway *) {
                                           } };
};

TEST_F(CoreNextCounterScreensTest, ACashSaleOnTheScreenLandsInTheCoreNextFileAndReadsBackForAReturn)
{
    openCoreNextCounter();
    // The stock is read before the sale, so later checks compare differences and do not depend on
    // the seeded quantity.
    const double milkBefore = coreStock("8690000000035");
    scan(QStringLiteral("8690000000035"));
    scan(QStringLiteral("8690000000035"));
    takeNotices();
    // Two scans of one code make one cart line with quantity 2, which at 32,50 each gives the
    // total of 65,00.
    ASSERT_EQ(cart(), QStringList { "8690000000035=2" });
    EXPECT_EQ(page->checkout()->inputs().total, 65.0);

    QTest::mouseClick(page->checkout()->cashButton(), Qt::LeftButton);
    CashPaymentDialog *cash = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cash = window->findChild<CashPaymentDialog *>()); }));
    ASSERT_FALSE(cash->quickCashChips().isEmpty());
    cash->quickCashChips().first()->click();
    cash->completeButton()->click();
    // The test waits for the row itself because the dialog finishes the sale through the event
    // loop. If none arrives, the notices shown to the user are printed as the reason.
    ASSERT_TRUE(waitUntil([&] { return coreNumber(QStringLiteral("SELECT COUNT(*) FROM sales")) == 1; }))
            << takeNotices().join(u'|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return flow->state().cartQuantities.isEmpty(); }));

    // The sale, its cash and the stock are in the Core Next file; the legacy file has no sale.
    const Json sale = coreRows(QStringLiteral("SELECT * FROM sales")).at(0);
    const QString saleId = sale["id"].get<QString>();
    EXPECT_EQ(sale["total_cents"].get<qint64>(), 6500);
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT SUM(amount_cents) FROM sale_payments WHERE "
                                        "sale_id = ? AND payment_type = 'cash'"),
                         { saleId }),
              6500);
    // No filter is needed: each test has its own new file, so this sale's cash is the only
    // movement in it.
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT SUM(amount_cents) FROM cash_transactions")), 6500);
    EXPECT_DOUBLE_EQ(coreStock("8690000000035"), milkBefore - 2);
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT COUNT(*) FROM sync_events WHERE entity_type = "
                                        "'sale' AND entity_id = ?"),
                         { saleId }),
              1);
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
    EXPECT_EQ(receipts->sales.size(), 1);

    // The sale's detail screen reads it back from the Core Next file and offers both milks for
    // return.
    page = nullptr;
    mount(new SaleDetailsPage(*box, saleId));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(QStringLiteral("İade İşlemi")); }));
    find<QPushButton>(QStringLiteral("İade İşlemi"))->click();
    processEvents();
    ASSERT_TRUE(find<SaleReturnDialog>(QStringLiteral("saleReturnDialog")));
    // The label reads pieces chosen, then pieces that can be returned.
    EXPECT_EQ(find<QLabel>(QStringLiteral("quantity:0"))->text(), QStringLiteral("0 / 2"));
    find<QPushButton>(QStringLiteral("plus:0"))->click();
    EXPECT_EQ(find<QLabel>(QStringLiteral("quantity:0"))->text(), QStringLiteral("1 / 2"));

    // The amount and the cash left come from the Core Next sale, and the return lands there.
    EXPECT_EQ(find<QLabel>(QStringLiteral("refundTotal"))->text(), QStringLiteral("32.50 TL"));
    auto *method = find<QComboBox>(QStringLiteral("refundMethod"));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->itemData(0).toString(), QStringLiteral("cash"));
    auto *confirm = find<QPushButton>(QStringLiteral("İadeyi Onayla"));
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled()); // no reason yet
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("reasonField")), QStringLiteral("Bozuk"));
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    ASSERT_TRUE(waitUntil([&] {
        return coreNumber(QStringLiteral("SELECT COUNT(*) FROM sales WHERE status = 'REFUND'")) == 1;
    })) << takeNotices().join(u'|').toStdString();
    // The refund row carries a negative total, while the cash movement below is stored as a
    // positive amount whose type, OUTFLOW, gives the direction.
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT total_cents FROM sales WHERE status = 'REFUND'")), -3250);
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT SUM(amount_cents) FROM cash_transactions WHERE type = 'OUTFLOW'")),
              3250);
    // Two milks were sold and one came back, which leaves the stock one below the start.
    EXPECT_DOUBLE_EQ(coreStock("8690000000035"), milkBefore - 1);
    EXPECT_EQ(count(QStringLiteral("refunds")), 0);

    // What the sale may still pay back follows the refund made.
    auto sales = box->read(salesControllerProvider);
    SaleItemInput rest = milksReturned(saleId, 1);
    // 6500 cents were taken in cash and 3250 paid back, so 3250 remain. The preview agrees, as one
    // milk is left.
    EXPECT_EQ(sales->cashRefundableCents(saleId), 3250);
    EXPECT_EQ(sales->refundPreviewCents({ rest }, saleId), 3250);
    // Two pieces are now asked for with one left, which must throw and not be cut down to what
    // remains.
    rest.quantity = 2;
    rest.saleQuantity = 2;
    try {
        sales->refundPreviewCents({ rest }, saleId);
        ADD_FAILURE() << "more than is left was priced";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("İade miktarı (2), kalan iade edilebilir miktarı (1) aşamaz."));
    }
    // An empty selection is priced at 0 and is not an error, unlike the excess quantity above.
    EXPECT_EQ(sales->refundPreviewCents({}, saleId), 0);
}

// What the user picks under "İade Yöntemi" is what the Core Next file books, and what the audit
// says was done: "Müşteri Bakiyesine Ekle" on a cash sale credits the customer's account.
TEST_F(CoreNextCounterScreensTest, TheRefundMethodChosenInTheDialogIsWhatIsBooked)
{
    openCoreNextCounter();
    addCoreCustomer();
    // Both passes run in the same file, so the second starts with the first one's sale and refund
    // in place. That is why balances and outflows are compared with values read at the start of
    // each pass.
    for (const char *method : { "balance", "cash" }) {
        SCOPED_TRACE(method);
        const bool balance = QLatin1String(method) == QLatin1String("balance");
        const QString saleId = sellTwoMilks(QStringLiteral("C-100"), "cash", 65);
        ASSERT_FALSE(saleId.isEmpty());
        // Read after the sale and before the return, so the difference below comes from the refund
        // alone.
        const qint64 balanceBefore
                = coreNumber(QStringLiteral("SELECT balance_cents FROM customers WHERE id = 'C-100'"));
        const qint64 outflowsBefore = coreNumber(QStringLiteral("SELECT COUNT(*) FROM cash_transactions "
                                                                "WHERE type = 'OUTFLOW'"));
        ASSERT_TRUE(openReturn(saleId));
        QPushButton *confirm = pickOneMilk(method);
        ASSERT_TRUE(confirm && confirm->isEnabled());
        confirm->click();
        // The refund's receipt number is the sale's with REF- in front. Matching on it finds this
        // pass's refund even when the earlier one is also in the table.
        ASSERT_TRUE(waitUntil([&] {
            return coreNumber(QStringLiteral("SELECT COUNT(*) FROM sales WHERE status = 'REFUND' AND "
                                             "receipt_no = 'REF-' || (SELECT receipt_no FROM sales WHERE id = ?)"),
                              { saleId })
                    == 1;
        })) << takeNotices().join(u'|').toStdString();

        const Json refund = coreRows(QStringLiteral("SELECT * FROM sales WHERE status = 'REFUND' AND "
                                                    "receipt_no = 'REF-' || (SELECT receipt_no FROM sales "
                                                    "WHERE id = ?)"),
                                     { saleId })
                                    .at(0);
        const QString refundId = refund["id"].get<QString>();
        // The 32,50 lands in exactly one of the two columns: paid_cents when cash left the drawer,
        // debt_cents when the customer's account was credited.
        EXPECT_EQ(refund["paid_cents"].get<qint64>(), balance ? 0 : -3250);
        EXPECT_EQ(refund["debt_cents"].get<qint64>(), balance ? -3250 : 0);
        EXPECT_EQ(coreRows(QStringLiteral("SELECT payment_type FROM sale_payments WHERE sale_id = ?"), { refundId })
                          .at(0)["payment_type"]
                          .get<QString>(),
                  balance ? QStringLiteral("on_account") : QStringLiteral("cash"));
        EXPECT_EQ(coreNumber(QStringLiteral("SELECT COUNT(*) FROM cash_transactions WHERE type = 'OUTFLOW'")),
                  outflowsBefore + (balance ? 0 : 1));
        // The ledger entry refers to the refund's own id, not to the sale that was returned. A
        // cash refund writes none.
        EXPECT_EQ(coreNumber(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE reference_sale_id = ?"),
                             { refundId }),
                  balance ? 1 : 0);
        EXPECT_EQ(coreNumber(QStringLiteral("SELECT balance_cents FROM customers WHERE id = 'C-100'")),
                  balanceBefore + (balance ? 3250 : 0));
        // The audit event, by contrast, is filed under the original sale's id.
        const Rows audit
                = coreRows(QStringLiteral("SELECT notes FROM audit_events WHERE "
                                          "event_type = 'items_returned' AND entity_id = ?"),
                           { saleId });
        ASSERT_EQ(audit.size(), 1u);
        EXPECT_TRUE(audit.at(0)["notes"].get<QString>().contains(QStringLiteral("Yöntem: ") + QLatin1String(method)));
    }
}

// A return is booked once: a second press while the dialog closes, and the same return sent
// again under its key, book nothing more.
TEST_F(CoreNextCounterScreensTest, AReturnIsBookedOnceThoughConfirmedTwiceOrSentAgain)
{
    openCoreNextCounter();
    const QString saleId = sellTwoMilks(QString(), "cash", 65);
    ASSERT_TRUE(openReturn(saleId));
    QPushButton *confirm = pickOneMilk("cash");
    ASSERT_TRUE(confirm && confirm->isEnabled());
    // Events are processed only after both presses, so the second one reaches the same button
    // before the test lets the dialog finish closing.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(refunds(), 1);
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT COUNT(*) FROM cash_transactions WHERE type = 'OUTFLOW'")), 1);
    // The dialog's key is the one the refund carries.
    EXPECT_TRUE(coreRows(QStringLiteral("SELECT idempotency_key FROM sales WHERE status = 'REFUND'"))
                        .at(0)["idempotency_key"]
                        .get<QString>()
                        .startsWith(u"return-"));

    // Sent again, as a retry sends it: one milk of another sale, twice under one key.
    const QString again = sellTwoMilks(QString(), "cash", 65);
    // A second sale is used so that the refund above does not count against what this one may
    // return.
    const SaleItemInput milk = milksReturned(again, 1);
    const double stock = coreStock("8690000000035");
    auto sales = box->read(salesControllerProvider);
    // Both calls carry the same key and the same item. The second must pass without an error and
    // without writing anything.
    for (int attempt = 0; attempt < 2; ++attempt)
        sales->returnItems({ milk }, QStringLiteral("Bozuk"), QStringLiteral("cash"), again,
                           QStringLiteral("return-retry"));
    EXPECT_EQ(refunds(), 2);
    // 3250 from each of the two sales. A repeat that was booked would make it 9750.
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT SUM(amount_cents) FROM cash_transactions WHERE type = 'OUTFLOW'")),
              6500);
    EXPECT_DOUBLE_EQ(coreStock("8690000000035"), stock + 1);
}

// A sale paid partly in cash, partly by card and partly on account is returned: in cash up to
// the money it took, and to the customer's account.
TEST_F(CoreNextCounterScreensTest, AKarmaSaleIsReturnedInCashUpToWhatItTookAndOnTheBalance)
{
    openCoreNextCounter();
    addCoreCustomer();
    Json breakdown = Json::object();
    // The three parts add up to the 65,00 total. Cash and card make the 40 passed as paid, and the
    // 25 on account becomes the customer's debt of 2500 cents.
    breakdown["cash_applied"] = 20.0;
    breakdown["card"] = 20.0;
    breakdown["debt"] = 25.0;
    Json metadata = Json::object();
    metadata["payment_breakdown"] = breakdown;
    const QString saleId = sellTwoMilks(QStringLiteral("C-100"), "karma", 40, metadata);
    ASSERT_FALSE(saleId.isEmpty());
    ASSERT_EQ(coreNumber(QStringLiteral("SELECT balance_cents FROM customers WHERE id = 'C-100'")), -2500);

    ASSERT_TRUE(openReturn(saleId));
    QPushButton *confirm = pickOneMilk("cash");
    ASSERT_TRUE(confirm && confirm->isEnabled());
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return refunds() == 1; })) << takeNotices().join(u'|').toStdString();
    // 32,50 is within the 40,00 received, so the whole refund is paid out and none of it touches
    // the debt.
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT paid_cents FROM sales WHERE status = 'REFUND'")), -3250);
    // Clears the first refund's notices, because the check below compares the full list with a
    // single message.
    takeNotices();

    // 40,00 was taken in cash and by card, 32,50 of it is paid back: the second milk goes back
    // to the balance, not out of the drawer.
    ASSERT_TRUE(openReturn(saleId));
    // The dialog still offers cash and lets it be confirmed. The limit is applied when the return
    // is booked: 4000 - 3250 leaves 750, less than the 3250 asked for.
    confirm = pickOneMilk("cash");
    ASSERT_TRUE(confirm && confirm->isEnabled());
    confirm->click();
    processEvents();
    EXPECT_EQ(takeNotices(),
              QStringList { QStringLiteral("İade işlemi tamamlanamadı: İade edilecek nakit tutarı (3250 "
                                           "kuruş), orijinal satışta kalan iade edilebilir nakit tutarını "
                                           "(750 kuruş) aşamaz.") });
    // The refused attempt must leave no refund row behind.
    EXPECT_EQ(refunds(), 1);
    ASSERT_TRUE(openReturn(saleId));
    confirm = pickOneMilk("balance");
    ASSERT_TRUE(confirm && confirm->isEnabled());
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return refunds() == 2; })) << takeNotices().join(u'|').toStdString();
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT SUM(amount_cents) FROM cash_transactions WHERE type = 'OUTFLOW'")),
              3250);
    // -2500 + 3250 = 750: the credit clears the debt of 25,00 and leaves the customer 7,50 ahead.
    EXPECT_EQ(coreNumber(QStringLiteral("SELECT balance_cents FROM customers WHERE id = 'C-100'")), 750);
}

// When the Core Next file cannot price the return, the dialog says why instead of offering
// nothing to pay back, and cannot be confirmed.
TEST_F(CoreNextCounterScreensTest, AReturnThatCannotBePricedShowsWhyAndCannotBeConfirmed)
{
    openCoreNextCounter();
    const struct
    {
        // Used only in the failure trace. The breakage is the SQL that damages the file, and shown
        // is the beginning of the error text expected in the dialog.
        const char *name;
        const char *breakage;
        const char *shown;
    } cases[] = {
        { "the sale's lines are gone", "DELETE FROM sale_items WHERE sale_id = ?",
          "İade tutarı hesaplanamadı: Orijinal satışa ait kalem kaydı bulunamadı." },
        { "the payments cannot be read", "ALTER TABLE sale_payments RENAME TO sale_payments_gone",
          "İade tutarı hesaplanamadı: " },
    };
    // The order of the cases matters: the second renames a table that every sale writes its
    // payments to, so a case added after it could not sell in this file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString saleId = sellTwoMilks(QString(), "cash", 65);
        // The dialog is opened before the damage is done, so the sale and its lines load normally
        // and only the pricing, set off by picking a milk, runs into it.
        ASSERT_TRUE(openReturn(saleId));
        const QString breakage = QString::fromUtf8(c.breakage);
        // The sale id is bound only when the statement has a placeholder; the ALTER TABLE takes no
        // argument.
        coreDb->executor().rawUpdate(breakage, breakage.contains(u'?') ? SqlArgs { saleId } : SqlArgs {});
        QPushButton *confirm = pickOneMilk("cash");
        ASSERT_TRUE(confirm);
        auto *error = find<QLabel>(QStringLiteral("refundError"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        // Only the beginning is compared, as the second case ends in the database's own error
        // text.
        EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(c.shown))) << error->text().toStdString();
        // A total of 0.00 TL would look like a valid refund of nothing, so the label must show
        // something else when no price is known.
        EXPECT_NE(find<QLabel>(QStringLiteral("refundTotal"))->text(), QStringLiteral("0.00 TL"));
        EXPECT_FALSE(confirm->isEnabled());
    }
}

} // namespace
} // namespace korvane::test
