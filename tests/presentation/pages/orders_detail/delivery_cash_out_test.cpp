/*
 * Drives the delivery sheet by clicks and typed amounts, then reads the outcome back from the
 * stored order, the ledger, the customer's balance, the print queue and the notices. A typical
 * test stores an order with take(), brings the sheet up with openSheet(), picks a method and calls
 * deliver(). The result arrives through the event loop, so waitUntil() has to come before the
 * reads that depend on it. Ledger rows are compared as "method amount paid debt" text, and a
 * customer's debt shows as a negative balance.
 */
#include "presentation/pages/orders_detail/order_detail_fixture.h"

#include "presentation/pages/orders/delivery_cash_out_sheet.h"

#include <QLineEdit>
#include <QPushButton>

namespace korvane::test {
namespace {

// The delivery sheet over the real ledger: what each method posts, what the order's status and
// the customer's account become, and the receipt it queues.
using DeliveryCashOutTest = OrderDetailsPageTest;

// 5 × 20 for AYŞE with 40 paid in cash when taken: 60 owed at delivery.
TEST_F(DeliveryCashOutTest, EachMethodPostsWhatItTakesAndDelivers)
{
    // The cash, card and debt texts are typed only for karma; the other methods take no amounts
    // and leave them empty.
    const struct
    {
        const char *method;
        const char *cash;
        const char *card;
        const char *debt;
        QStringList postings;
        // The 40 paid when the order was taken plus what delivery collects: 40 + 60 = 100 when all
        // is paid, 40 + 20 = 60 for the partial split, and 40 when nothing is collected.
        double receiptPaid;
        // Null means that no hint may be showing for the method.
        const char *info;
    } cases[] = {
        { "cash", "", "", "", { "cash 60.00 60.00 0.00" }, 100, nullptr },
        { "card", "", "", "", { "card 60.00 60.00 0.00" }, 100, nullptr },
        // The card row's paid-so-far counts the cash posted just before it, so its debt is 0.
        { "karma", "20", "40", "0", { "cash 20.00 20.00 40.00", "card 40.00 40.00 0.00" }, 100,
          nullptr },
        // The on-account part stays where the order put it.
        { "karma", "20", "0", "40", { "cash 20.00 20.00 40.00" }, 60,
          "Kısmi ödeme alınacak, kalan tutar müşterinin cari hesabına borç yazılacak ve teslimat "
          "fişi yazdırılacaktır." },
        { "debt", "", "", "", {}, 40,
          "Vadeli teslimatta kalan tutar müşterinin cari hesabına borç yazılır ve teslimat fişi "
          "yazdırılır." },
    };
    // Numbers the order ids and doubles as the expected receipt count, because the cases share one
    // database and each one adds a receipt.
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("o%1").arg(++n);
        SCOPED_TRACE(id.toStdString() + " " + c.method);
        take(id, 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
        // Read after take(), which has already put the order's 60 on the account, so the
        // difference measured later comes from the delivery alone.
        const double balanceBefore = balance(QStringLiteral("c1"));
        ASSERT_NE(openSheet(id), nullptr);
        EXPECT_EQ(owedText(), QStringLiteral("₺60.00"));
        click(inSheet(QString::fromLatin1(c.method) + QStringLiteral("Method")));
        if (QLatin1String(c.method) == QLatin1String("karma")) {
            // Opens with the whole amount in cash, valid at once.
            EXPECT_EQ(inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->text(),
                      QStringLiteral("60,00"));
            EXPECT_TRUE(inSheet<QPushButton>(QStringLiteral("deliverButton"))->isEnabled());
            // These replace the prefilled 60,00. The three parts must add up to the owed amount,
            // as in 20 + 40 + 0 = 60, or deliver() finds the button disabled.
            inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->setText(QString::fromLatin1(c.cash));
            inSheet<QLineEdit>(QStringLiteral("karmaCardField"))->setText(QString::fromLatin1(c.card));
            inSheet<QLineEdit>(QStringLiteral("karmaDebtField"))->setText(QString::fromLatin1(c.debt));
        }
        // Has to be read before deliver(), since the label belongs to the sheet and the sheet
        // closes on success.
        auto *info = inSheet<QLabel>(QStringLiteral("methodInfo"));
        EXPECT_EQ(info->isVisible() ? info->text() : QString(),
                  c.info ? QString::fromUtf8(c.info) : QString());
        deliver();
        ASSERT_TRUE(waitUntil([&] { return storedStatus(id) == "delivered"; }));
        EXPECT_TRUE(waitUntil([&] { return sheetClosed(); }));
        EXPECT_EQ(postings(id), c.postings);
        // No terminal: a card part is a manual entry taken against the order.
        for (const Json &row : ledgerRows(QStringLiteral("reference_id = ? AND payment_method = 'card'"), { id }))
            EXPECT_TRUE(json::text(row, "metadata").contains(QStringLiteral("order_collection")))
                    << json::text(row, "metadata").toStdString();
        // One sale row, unchanged.
        EXPECT_EQ(postings(id, QStringLiteral("sale")), QStringList { "cash 100.00 40.00 60.00" });
        // Adds up the third word of each expected row, the paid amount: 20 + 40 = 60 for the full
        // split. The balance rises by just that much; a part left on account moves nothing,
        // because the sale row already charged it.
        double posted = 0;
        for (const QString &p : c.postings)
            posted += p.section(QLatin1Char(' '), 2, 2).toDouble();
        EXPECT_NEAR(balance(QStringLiteral("c1")) - balanceBefore, posted, 1e-9);
        // The receipt is waited for separately, as a delivered status does not yet prove that the
        // job is in the queue.
        ASSERT_TRUE(waitUntil([&] { return receiptPaidTotals().size() == n; }));
        EXPECT_DOUBLE_EQ(receiptPaidTotals().last(), c.receiptPaid);
        EXPECT_EQ(notice(),
                  QLatin1String(c.method) == QLatin1String("debt")
                          ? QStringLiteral("Sipariş vadeli olarak teslim edildi ve teslimat fişi yazdırıldı.")
                          : QStringLiteral("Ödeme alındı, sipariş teslim edildi ve teslimat fişi yazdırıldı."));
        window->showNext();
        // What became of the receipt is told on its own.
        EXPECT_EQ(notice(), QStringLiteral("Teslimat fişi yazdırma sırasına alındı."));
        // Moves past the receipt notice as well, so that the next case reads its own first notice.
        window->showNext();
    }
}

// An order never charged has no sale row: the sheet posts it, paid now and the rest as debt.
TEST_F(DeliveryCashOutTest, WithoutASaleRowTheSheetPostsIt)
{
    const struct
    {
        const char *method;
        const char *cash;
        const char *debt;
        const char *saleRow;
    } cases[] = {
        { "debt", "", "", "debt 100.00 0.00 100.00" },
        { "cash", "", "", "cash 100.00 100.00 0.00" },
        { "karma", "30", "70", "karma 100.00 30.00 70.00" },
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("bare%1").arg(++n);
        SCOPED_TRACE(c.method);
        // No payment value at all, unlike a payment of 0, makes take() store the order without a
        // sale row.
        take(id, std::nullopt, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
        ASSERT_TRUE(postings(id, QStringLiteral("sale")).isEmpty());
        const double balanceBefore = balance(QStringLiteral("c1"));
        ASSERT_NE(openSheet(id), nullptr);
        EXPECT_EQ(owedText(), QStringLiteral("₺100.00"));
        click(inSheet(QString::fromLatin1(c.method) + QStringLiteral("Method")));
        if (QLatin1String(c.method) == QLatin1String("karma")) {
            inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->setText(QString::fromLatin1(c.cash));
            inSheet<QLineEdit>(QStringLiteral("karmaDebtField"))->setText(QString::fromLatin1(c.debt));
        }
        deliver();
        ASSERT_TRUE(waitUntil([&] { return storedStatus(id) == "delivered"; }));
        EXPECT_EQ(postings(id, QStringLiteral("sale")), QStringList { QString::fromLatin1(c.saleRow) });
        // The money taken is already in the sale row's paid amount, so a payment row beside it
        // would count it twice.
        EXPECT_TRUE(postings(id).isEmpty());
        // The debt is now on the customer's account.
        const double debt = QString::fromLatin1(c.saleRow).section(QLatin1Char(' '), 3, 3).toDouble();
        // The subtraction runs the other way round than for payments, because a debt lowers the
        // balance: the split of 30 and 70 takes it down by 70.
        EXPECT_NEAR(balanceBefore - balance(QStringLiteral("c1")), debt, 1e-9);
        window->showNext();
    }
}

TEST_F(DeliveryCashOutTest, ADebtWithoutACustomerIsRefusedAndNothingIsStored)
{
    take(QStringLiteral("walk"), std::nullopt, QString(), { orderLine("p1", 5, 20, "Fındık") });
    ASSERT_NE(openSheet(QStringLiteral("walk")), nullptr);
    // Without a customer the split has no on-account part.
    click(inSheet(QStringLiteral("karmaMethod")));
    EXPECT_FALSE(inSheet<QLineEdit>(QStringLiteral("karmaDebtField"))->isEnabled());
    click(inSheet(QStringLiteral("debtMethod")));
    deliver();
    // The refusal comes only after the button is pressed; the debt method itself can be chosen
    // without a customer.
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata oluştu: ")); }));
    EXPECT_EQ(notice(), QStringLiteral("Hata oluştu: Borç/veresiye kalan satışlar için müşteri "
                                       "seçilmesi zorunludur."));
    EXPECT_TRUE(ledgerRows(QStringLiteral("reference_id = 'walk'")).empty());
    EXPECT_NE(storedStatus(QStringLiteral("walk")), QStringLiteral("delivered"));
    // After a refusal the sheet stays open with its button enabled, which the second attempt below
    // relies on.
    EXPECT_FALSE(sheetClosed());
    EXPECT_TRUE(inSheet<QPushButton>(QStringLiteral("deliverButton"))->isEnabled());

    // Paid in full in cash it needs no customer.
    click(inSheet(QStringLiteral("cashMethod")));
    deliver();
    ASSERT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("walk")) == "delivered"; }));
    EXPECT_EQ(postings(QStringLiteral("walk"), QStringLiteral("sale")),
              QStringList { "cash 100.00 100.00 0.00" });
}

// What the customer still owes on the account caps what delivery asks for, after payments made
// since the order was taken too.
TEST_F(DeliveryCashOutTest, OwesWhatIsOpenCappedByTheAccount)
{
    take(QStringLiteral("big"), 200.0, QStringLiteral("c1"), { orderLine("p1", 5, 100, "Fındık") });
    // 300 open on the order, but the account owes only 120 after collections elsewhere.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = -120 WHERE id = 'c1'"));
    ASSERT_NE(openSheet(QStringLiteral("big")), nullptr);
    // The smaller of the two figures wins: 5 × 100 less 200 leaves 300 open, the account owes 120,
    // so 120 is asked.
    EXPECT_EQ(owedText(), QStringLiteral("₺120.00"));
    click(inSheet(QStringLiteral("karmaMethod")));
    EXPECT_EQ(inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->text(),
              QStringLiteral("120,00"));
    inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->setText(QStringLiteral("50"));
    // Cash of 50 leaves 70 of the 120 uncovered. The sheet does not fill the rest into another
    // field, so delivery stays blocked until the card amount closes the gap.
    EXPECT_FALSE(inSheet<QPushButton>(QStringLiteral("deliverButton"))->isEnabled());
    inSheet<QLineEdit>(QStringLiteral("karmaCardField"))->setText(QStringLiteral("70"));
    EXPECT_TRUE(inSheet<QPushButton>(QStringLiteral("deliverButton"))->isEnabled());
    // The first sheet is still open at this point and goes away with its window before the account
    // is changed for the second order.
    window.reset();
    processEvents();

    // A later payment of 20 on a 100 order paid 40: 40 is open, not the 60 of the sale row.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = 0 WHERE id = 'c1'"));
    // Taken from a balance of 0, this order puts 60 on the account, and the payment of 20 brings
    // that down to 40. The cap therefore equals what is open on the order and does not hide a
    // wrong figure.
    take(QStringLiteral("later"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    // The last three numbers match the first row expected below: 20 paid now on top of 40, out of
    // 100, leaves a debt of 40.
    box().read(orderDetailsActionsProvider)
            ->recordPartialPayment(QStringLiteral("c1"), QStringLiteral("cash"),
                                   QStringLiteral("later"), std::nullopt, 20, 40, 100);
    ASSERT_NE(openSheet(QStringLiteral("later")), nullptr);
    EXPECT_EQ(owedText(), QStringLiteral("₺40.00"));
    // No method is clicked, so this also shows that the sheet starts on cash.
    deliver();
    ASSERT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("later")) == "delivered"; }));
    EXPECT_EQ(postings(QStringLiteral("later")),
              (QStringList { "cash 20.00 20.00 40.00", "cash 40.00 40.00 0.00" }));
}

// The payment was posted and then the status change failed: the retry only delivers.
TEST_F(DeliveryCashOutTest, ARetryAfterAFailedStatusChangePostsNothingAgain)
{
    take(QStringLiteral("o1"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    // The trigger aborts only updates that set the status to delivered. Ledger inserts still go
    // through, which produces the half-finished state this test needs.
    gateway.rawUpdate(QStringLiteral(
            "CREATE TRIGGER refuse_delivery BEFORE UPDATE OF status ON orders WHEN NEW.status = "
            "'delivered' BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    ASSERT_NE(openSheet(QStringLiteral("o1")), nullptr);
    deliver();
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata oluştu: ")); }));
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "cash 60.00 60.00 0.00" });
    // The posted payment counts at once, so nothing is owed any more, yet the button must stay
    // enabled at zero or the order could not be delivered.
    EXPECT_EQ(owedText(), QStringLiteral("₺0.00"));

    gateway.rawUpdate(QStringLiteral("DROP TRIGGER refuse_delivery"));
    deliver();
    ASSERT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("o1")) == "delivered"; }));
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "cash 60.00 60.00 0.00" });
    // One receipt in total: the failed attempt queued none, and the retry's receipt includes the
    // 60 posted before it, 40 + 60 = 100.
    ASSERT_TRUE(waitUntil([&] { return receiptPaidTotals().size() == 1; }));
    EXPECT_DOUBLE_EQ(receiptPaidTotals().first(), 100);
}

// Delivered already (taken from elsewhere meanwhile): the payment is taken, the status is left.
TEST_F(DeliveryCashOutTest, AnOrderAlreadyDeliveredIsNotSetAgain)
{
    take(QStringLiteral("o1"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    open(QStringLiteral("o1"));
    // Dereferencing makes a copy, so the status set on it below does not touch the provider's own
    // order.
    OrderEntity order = *box().read(orderDetailProvider(QStringLiteral("o1")))->value();
    controller().updateStatus(QStringLiteral("o1"), QStringLiteral("delivered"));
    order.status = QStringLiteral("delivered");
    processEvents();
    // Both snapshots come after updateStatus(), so its own audit entry and events belong to the
    // baseline and only a second status change would show.
    const QStringList auditBefore = auditEntries(QStringLiteral("o1"));
    const QStringList eventsBefore = events;
    // Shown directly with 60 as the amount, without going through a click on the delivered step.
    QCoro::Task<bool> shown = DeliveryCashOutSheet::show(window->window(), box(), order, 60);
    processEvents(6);
    deliver();
    // The closing of the sheet is the signal here; the status is delivered from the start, so
    // waiting for it would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "cash 60.00 60.00 0.00" });
    EXPECT_EQ(auditEntries(QStringLiteral("o1")), auditBefore);
    EXPECT_EQ(events, eventsBefore);
}

TEST_F(DeliveryCashOutTest, TheCopyCountAndThePrintToggle)
{
    take(QStringLiteral("o1"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    ASSERT_NE(openSheet(QStringLiteral("o1")), nullptr);
    auto *copies = inSheet<QLineEdit>(QStringLiteral("copyCount"));
    // An unreadable or zero count gives back the last good one.
    const struct
    {
        const char *typed;
        const char *shown;
    } cases[] = { { "3", "3" }, { "0", "3" }, { "", "3" }, { "2", "2" } };
    // The order of the cases matters: 3 is accepted first and is what 0 and the empty text fall
    // back to, then 2 replaces it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        copies->setFocus();
        copies->selectAll();
        copies->del();
        QTest::keyClicks(copies, QString::fromLatin1(c.typed));
        // Return ends the edit, and the text is compared only after that. For the empty case it is
        // the sole key sent.
        QTest::keyClick(copies, Qt::Key_Return);
        EXPECT_EQ(copies->text(), QString::fromLatin1(c.shown));
    }
    auto *button = inSheet<QPushButton>(QStringLiteral("deliverButton"));
    // The double ampersand is how Qt writes a literal one in button text; a single one would mark
    // a shortcut key.
    EXPECT_EQ(button->text(), QStringLiteral("✓  Siparişi Teslim Et && Fiş Yazdır"));
    click(inSheet(QStringLiteral("printToggle")));
    EXPECT_EQ(button->text(), QStringLiteral("✓  Siparişi Teslim Et"));
    EXPECT_FALSE(copies->isEnabled());
    deliver();
    ASSERT_TRUE(waitUntil([&] { return storedStatus(QStringLiteral("o1")) == "delivered"; }));
    // There is no event to wait for when nothing should be printed, so a few rounds give a stray
    // receipt the chance to appear.
    processEvents(6);
    EXPECT_TRUE(receiptPaidTotals().isEmpty());
    // Only what happened: no receipt is claimed.
    EXPECT_EQ(notice(), QStringLiteral("Ödeme alındı, sipariş teslim edildi."));
}

// The sheet by window size: two columns from 600 wide, one below; the dialog's margins follow
// the 900 breakpoint.
TEST_F(DeliveryCashOutTest, Screenshots)
{
    take(QStringLiteral("o1"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET notes = 'Kapıda teslim, zili çalmayın' "
                                     "WHERE id = 'o1'"));
    // The note was written straight to the table, past the controller, so the orders are loaded
    // again before the page opens.
    controller().refresh();
    // 900 and 899 lie on either side of the margin breakpoint, 599 is just below the two-column
    // width, and the height of 400 tests a very short window.
    const struct
    {
        QSize size;
        const char *name;
        bool karma;
    } shots[] = {
        { QSize(1366, 768), "order_cash_out_1366", false },
        { QSize(1366, 768), "order_cash_out_1366_karma", true },
        { QSize(900, 1000), "order_cash_out_900x1000", true },
        { QSize(899, 768), "order_cash_out_899", false },
        { QSize(599, 768), "order_cash_out_599", true },
        { QSize(1366, 400), "order_cash_out_1366x400", false },
    };
    for (const auto &s : shots) {
        SCOPED_TRACE(s.name);
        // The order is never delivered here, so each size can open the sheet on it again in a new
        // window.
        QWidget *sheet = openSheet(QStringLiteral("o1"), s.size);
        ASSERT_NE(sheet, nullptr);
        if (s.karma) {
            click(inSheet(QStringLiteral("karmaMethod")));
            inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->setText(QStringLiteral("20"));
            inSheet<QLineEdit>(QStringLiteral("karmaCardField"))->setText(QStringLiteral("25"));
            // 20 + 25 + 15 = 60, a split that covers the owed amount.
            inSheet<QLineEdit>(QStringLiteral("karmaDebtField"))->setText(QStringLiteral("15"));
        }
        processEvents(4);
        grabToPng(window.get(), s.size, QString::fromLatin1(s.name));
        EXPECT_LE(sheet->width(), s.size.width());
        EXPECT_LE(sheet->height(), s.size.height());
    }
}

} // namespace
} // namespace korvane::test
