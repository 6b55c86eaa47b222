/*
 * Closes a two-day trading story on the end-of-day screen and checks that its figures agree with
 * sums done by hand. Seeding moves a shared clock forward and calls the sale, order, payment,
 * refund and cash services, so the page reads rows those services wrote, not ready-made totals.
 * One test then counts the drawer, adds and deletes an expense, prints two days and sends the
 * summary, each step relying on the screen state the step before left. The other test takes
 * pictures of the unfolded lists and the overlays. Both must seed before opening the page, and
 * helpers that wait report a timeout as null or an empty string, which the tests have to check.
 */
#include "presentation/pages/eod_screen/end_of_day_screen_fixture.h"

#include "infrastructure/orders/order_command_service.h"
#include "infrastructure/sales/payment_service.h"
#include "infrastructure/sales/sales_service.h"
#include "presentation/pages/reports/denomination_sheet.h"
#include "presentation/pages/reports/end_of_day_cash_count_panel.h"
#include "presentation/pages/reports/end_of_day_panels.h"
#include "presentation/pages/reports/end_of_day_whatsapp_dialog.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/reports/end_of_day_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "support/widget_events.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A mixed day written through the program's own sale, order, ledger, refund and cash services,
// then closed on the real end-of-day screen: counted, printed and sent.
//
// The day (13 May 2024), worked out by hand:
//   counter sales  cash 140 (walk-in), card 120 less 10 discount = 110 (walk-in),
//                  credit 250 (Ayşe), karma 100 (Ayşe: 40 cash, 20 card, 40 on account)
//   orders         200 taken today for Ayşe with 50 cash down, still pending;
//                  an order of 100 taken yesterday with 30 cash down, delivered today with
//                  70 paid by card
//   ledger         Mehmet pays 80 cash off yesterday's credit sale of 120
//   refund         3 of the cash sale's 14 items go back in cash: 30
//   expense        25 in cash
//   float          yesterday's count left 200 in the drawer
// so:
//   revenue    600 + 10 discount = 610 at the counter, + 100 delivered = 710
//   net        710 - 10 discount - 30 refunded = 670
//   mix        Nakit 140 + 40 = 180, Kart 110 + 20 = 130, Vadeli 250 + 40 = 290, Karma 100
//   drawer     200 + 180 + 50 + 80 - 30 - 25 = 455; POS card 130 + 70 = 200
//   orders     1 delivered (100: 30 before, 70 card, 0 left), 1 pending (200), 0 cancelled
//   credit     new 290, collected 80, all customers 440 (Ayşe 250 + 40 + 150) + 40 (Mehmet) = 480
//   print      paid = the day's takings 180 + 50 + 80 + 130 + 70 = 510, no float
class EndOfDayEndToEndTest : public EndOfDayScreenTest
{
protected:
    // The base fixture has to be set up first, because the product is inserted through its
    // gateway. The price of 10 matches the unit price used in the sale and order lines, so a count
    // of 14 is worth 140. The stock of 1000 is far above the 103 units that the seeded sales and
    // orders add up to.
    void SetUp() override
    {
        EndOfDayScreenTest::SetUp();
        Json product = Json::object();
        product["id"] = "p1";
        product["name"] = "Fındık";
        product["price"] = 10.0;
        product["quantity"] = 1000;
        product["created_at"] = "2024-01-01T10:00:00.000";
        product["updated_at"] = "2024-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("products"), product);
    }

    // Moves the shared clock and leaves it there until the next call. Whatever is written
    // afterwards belongs to that moment, so each seeding step must set the time before it calls a
    // service.
    void at(QDate day, int hour, int minute = 0)
    {
        clock->set(QDateTime(day, QTime(hour, minute)));
    }

    // Builds a single sale line for the seeded product. The count fills both quantity fields, and
    // the integer one is cut by the cast (2.5 would become 2), so pass whole counts to keep the
    // two equal.
    static SaleItemInput items(double count)
    {
        SaleItemInput item;
        item.productId = QStringLiteral("p1");
        item.productName = QStringLiteral("Fındık");
        item.quantity = qint64(count);
        item.saleQuantity = count;
        item.unitPrice = 10.0;
        return item;
    }

    // Records a one-line sale and returns it, so that a later refund can refer to its id. An empty
    // customer means a walk-in. The paid amount is what is settled at once, after the discount: 12
    // items with 10 off are paid with 110, and a sale on account is paid with 0.
    SaleEntity sell(const QString &customer,
                    double count,
                    const QString &method,
                    double discount,
                    double paid,
                    const std::optional<Json> &metadata = std::nullopt)
    {
        return box.read(salesServiceProvider)
                ->createSale(QStringLiteral("Kasiyer"),
                             customer,
                             {},
                             { items(count) },
                             method,
                             discount,
                             paid,
                             metadata);
    }

    // Adds an order for customer c1 together with its cash down payment. The order carries no
    // total of its own here; the amount follows from the line, so 20 items at 10 make an order of
    // 200. Its creation time is read from the clock, which makes a preceding call to at() decide
    // the day it falls on.
    void takeOrder(const QString &id, double count, double cashDown)
    {
        OrderEntity order;
        order.id = id;
        order.customerId = QStringLiteral("c1");
        order.createdAt = clock->now();
        Json line = Json::object();
        line["product_id"] = "p1";
        line["product_name"] = "Fındık";
        line["quantity"] = count;
        line["unit_price"] = 10.0;
        order.items = { line };
        box.read(orderCommandServiceProvider)
                ->addOrder(order,
                           OrderCommandService::Payment { QStringLiteral("cash"), cashDown });
    }

    // Writes both days in time order and leaves the clock at 18:00 on the closing day. Changing
    // any amount here shifts several expected figures at once, because the tests compare against
    // the sums listed above the class.
    void seedTheDay()
    {
        const QDate yesterday = kDay.addDays(-1);
        at(yesterday, 10);
        takeOrder(QStringLiteral("o-yesterday"), 10, 30);
        at(yesterday, 11);
        sell(QStringLiteral("c2"), 12, QStringLiteral("debt"), 0, 0);
        at(yesterday, 19);
        // Yesterday: 170 of float and the order's 30 down, counted to the kuruş.
        box.read(endOfDayActionsProvider)
                ->saveCount(QDateTime(yesterday, QTime(0, 0)), 200, 200, 170);

        at(kDay, 9);
        const SaleEntity cash = sell({}, 14, QStringLiteral("cash"), 0, 140);
        at(kDay, 9, 30);
        sell({}, 12, QStringLiteral("card"), 10, 110);
        at(kDay, 10);
        sell(QStringLiteral("c1"), 25, QStringLiteral("debt"), 0, 0);
        at(kDay, 10, 30);
        // The paid 60 is the part settled now, 40 cash and 20 card; the other 40 goes on account,
        // which makes up the 100. The customer hands over 50 and gets 10 back, so tendered minus
        // change equals the 40 applied.
        sell(QStringLiteral("c1"),
             10,
             QStringLiteral("karma"),
             0,
             60,
             Json { { "payment_breakdown",
                      Json { { "cash_tendered", 50.0 },
                             { "cash_applied", 40.0 },
                             { "card", 20.0 },
                             { "debt", 40.0 },
                             { "change", 10.0 } } } });
        at(kDay, 11);
        takeOrder(QStringLiteral("o-kapora"), 20, 50);
        at(kDay, 12);
        // The last three amounts are 70 paid now, 30 paid before and 100 for the whole order, so
        // nothing is left owing when the order is marked delivered next. The card is used here on
        // purpose of the sums: it keeps the 70 out of the drawer and puts it in the POS total.
        box.read(paymentServiceProvider)
                ->recordPartialPayment(QStringLiteral("c1"),
                                       QStringLiteral("card"),
                                       QStringLiteral("o-yesterday"),
                                       std::nullopt,
                                       70,
                                       30,
                                       100);
        box.read(orderCommandServiceProvider)
                ->updateStatus(QStringLiteral("o-yesterday"), QStringLiteral("delivered"));
        at(kDay, 13);
        box.read(paymentServiceProvider)
                ->recordCollection(QStringLiteral("c2"),
                                   QStringLiteral("cash"),
                                   QStringLiteral("Elden tahsilat"),
                                   std::nullopt,
                                   80);
        at(kDay, 14);
        // A refund must name the sale line it takes from, and that id was created by the service,
        // so it is read back from the database. Taking row 0 is enough because the cash sale has
        // exactly one line. Three items at 10 give the 30 refunded.
        SaleItemInput back = items(3);
        back.saleItemId = json::text(
                gateway.rawQuery(QStringLiteral("SELECT id FROM sale_items WHERE sale_id = ?"),
                                 { cash.id })
                        .at(0),
                "id");
        box.read(salesServiceProvider)
                ->returnItems({ back }, QStringLiteral("bozuk"), QStringLiteral("cash"), cash.id);
        at(kDay, 15);
        box.read(endOfDayActionsProvider)
                ->addExpense(QStringLiteral("Genel"),
                             QDateTime(kDay, QTime(15, 0)),
                             QStringLiteral("Çay ocağı"),
                             25);
        at(kDay, 18);
    }

    // The visible label texts of `root`, in order.
    static QStringList texts(QWidget *root)
    {
        // The search goes through all descendants, not just direct children. Visibility is judged
        // relative to the root, so labels inside a folded or hidden part are left out even though
        // they exist, and the root itself need not be on screen.
        QStringList all;
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root))
                all << label->text();
        return all;
    }

    // Whether one of the three labels after one reading `caption` reads `value`, among `root`'s.
    static bool pairs(QWidget *root, const QString &caption, const QString &value)
    {
        const QStringList all = texts(root);
        // The search goes on after a caption whose value does not match, so a caption that occurs
        // twice passes if either place fits. The last label is never tried as a caption, since
        // nothing follows it, and mid() simply returns fewer labels near the end.
        for (qsizetype i = 0; i + 1 < all.size(); ++i)
            if (all[i] == caption && all.mid(i + 1, 3).contains(value))
                return true;
        return false;
    }

    // Waits up to five seconds for an overlay of type T to appear under the host and returns null
    // if none does. It finds by type only, so an earlier overlay of the same type that is still
    // closing would be returned; wait for that one to disappear before opening the next.
    template<class T>
    T *shownOver()
    {
        T *found = nullptr;
        waitUntil([&] { return (found = host.findChild<T *>()) != nullptr; }, 5000);
        return found;
    }

    // The `n`th job once the queue handed it to the sink, as the decoder reads it; its picture
    // is kept as `name`.png. The sink is read only then, as reading it blocks the event loop
    // the queue runs on.
    QString printed(PrinterSinkProcess &sink, int n, const QString &name)
    {
        // Counts every delivered job in the database, not just the new one, so n is the running
        // number of the print within the test: 1 for the first, 2 for the second.
        const auto handed = [&] {
            return gateway.rawQuery(QStringLiteral(
                                            "SELECT id FROM print_jobs WHERE state = 'delivered'"))
                           .size()
                    >= size_t(n);
        };
        // A timeout gives an empty text. A check that something is contained then fails by itself,
        // but a check that something is absent would pass, so test for emptiness before those.
        if (!waitUntil(handed, 20000))
            return {};
        return decoded(sink.nextJob(20000), name);
    }

    EndOfDayCloud cloud;
};

TEST_F(EndOfDayEndToEndTest, AMixedDayIsShownCountedPrintedAndSent)
{
    seedTheDay();
    // The sink has to be running before receipts can be routed to it, as its port is asked from
    // the live process. Printer and cloud are both in place before the page opens.
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    routeReceiptsTo(sink.port());
    ASSERT_TRUE(cloud.connect(box)) << cloud.cloud.errorString().toStdString();

    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    ASSERT_EQ(page->shownReport()->skippedRows, 0);

    // The five sections, each with the figures worked out by hand above.
    auto *sales = page->findChild<EodSalesSummaryPanel *>();
    EXPECT_TRUE(pairs(sales, QStringLiteral("Toplam Ciro"), QStringLiteral("710,00 TL")))
            << texts(sales).join(u'|').toStdString();
    // This label shows gross counter sales: 140 + 120 + 250 + 100 = 610, with the 10 discount
    // still included. The order delivered today adds its full 100, although 30 of it was paid
    // yesterday.
    EXPECT_TRUE(texts(sales).contains(QStringLiteral("Tezgah: ₺610,00 | Sipariş: ₺100,00")));
    EXPECT_TRUE(pairs(sales, QStringLiteral("İndirim"), QStringLiteral("10,00 TL")));
    EXPECT_TRUE(pairs(sales, QStringLiteral("İade"), QStringLiteral("30,00 TL")));
    EXPECT_TRUE(pairs(sales, QStringLiteral("Net Ciro"), QStringLiteral("670,00 TL")));

    auto *mix = page->findChild<EodPaymentBreakdownPanel *>();
    const QStringList mixTexts = texts(mix);
    // Only the 40 applied from the mixed sale counts as cash; using the 50 tendered would give
    // 190. The mixed sale is already spread over the first three rows, 180 + 130 + 290 = 600, so
    // its own row of 100 repeats part of them and must not be added on top.
    EXPECT_TRUE(pairs(mix, QStringLiteral("Nakit Satış"), QStringLiteral("180,00 TL")))
            << mixTexts.join(u'|').toStdString();
    EXPECT_TRUE(pairs(mix, QStringLiteral("Kredi Kartı"), QStringLiteral("130,00 TL")));
    EXPECT_TRUE(pairs(mix, QStringLiteral("Vadeli (Veresiye)"), QStringLiteral("290,00 TL")));
    EXPECT_TRUE(pairs(mix, QStringLiteral("Karma Satışlar"), QStringLiteral("100,00 TL")));
    EXPECT_TRUE(mixTexts.contains(QStringLiteral("₺40.00 N + ₺20.00 K + ₺40.00 V")));

    auto *cash = page->findChild<EodCashCountPanel *>();
    const QStringList cashTexts = texts(cash);
    EXPECT_EQ(labelText(page, QStringLiteral("expectedCash")), QStringLiteral("455,00 TL"));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("openingBalance"))->text(),
              QStringLiteral("200,00 TL"));
    EXPECT_TRUE(pairs(cash, QStringLiteral("Nakit Satışlar (Tezgah)"), QStringLiteral("180,00 TL")))
            << cashTexts.join(u'|').toStdString();
    EXPECT_TRUE(pairs(cash,
                      QStringLiteral("Sipariş Kaporaları (Bugün Alınan Nakit)"),
                      QStringLiteral("50,00 TL")));
    EXPECT_FALSE(cashTexts.contains(
            QStringLiteral("Sipariş Teslimat Tahsilatları (Bugün)"))); // paid by card
    EXPECT_TRUE(
            pairs(cash, QStringLiteral("Cari Borç Nakit Tahsilatı"), QStringLiteral("80,00 TL")));
    EXPECT_TRUE(pairs(
            cash, QStringLiteral("Nakit İadeler (Kasadan Çıkan)"), QStringLiteral("-30,00 TL")));
    EXPECT_TRUE(pairs(
            cash, QStringLiteral("Kasadan Harcamalar / Masraflar"), QStringLiteral("-25,00 TL")));
    EXPECT_TRUE(pairs(cash,
                      QStringLiteral("Banka POS Tahsilatı (Kart - Bilgi Amaçlı)"),
                      QStringLiteral("200,00 TL")));

    auto *orders = page->findChild<EodOrderPanel *>();
    const QStringList orderTexts = texts(orders);
    EXPECT_TRUE(pairs(orders, QStringLiteral("Teslim Edilen Siparişler"), QStringLiteral("1 adet")))
            << orderTexts.join(u'|').toStdString();
    // The count found by the previous check serves as the caption here, which ties the amount of
    // 100 to the delivered row.
    EXPECT_TRUE(pairs(orders, QStringLiteral("1 adet"), QStringLiteral("100,00 TL")));
    EXPECT_TRUE(pairs(orders,
                      QStringLiteral("└ Önceden Alınmış Kapora (Avans)"),
                      QStringLiteral("30,00 TL")));
    EXPECT_TRUE(pairs(
            orders, QStringLiteral("└ Bugün Teslimatta Alınan Nakit"), QStringLiteral("0,00 TL")));
    EXPECT_TRUE(pairs(orders,
                      QStringLiteral("└ Bugün Teslimatta Alınan Kredi Kartı"),
                      QStringLiteral("70,00 TL")));
    EXPECT_TRUE(pairs(
            orders, QStringLiteral("└ Kalan Vadeli (Veresiye) Borç"), QStringLiteral("0,00 TL")));
    EXPECT_EQ(page->shownReport()->orderBreakdown.pendingCount, 1);
    EXPECT_DOUBLE_EQ(page->shownReport()->orderBreakdown.pendingTotal, 200);
    EXPECT_EQ(page->shownReport()->orderBreakdown.cancelledCount, 0);

    auto *credit = page->findChild<EodReceivablesPanel *>();
    EXPECT_TRUE(pairs(
            credit, QStringLiteral("Bugün oluşan yeni vadeli alacak"), QStringLiteral("290,00 TL")))
            << texts(credit).join(u'|').toStdString();
    EXPECT_TRUE(pairs(
            credit, QStringLiteral("Bugün tahsil edilen cari borç"), QStringLiteral("80,00 TL")));
    // The pending order counts towards what customers owe before it is delivered: 200 less 50 down
    // leaves 150. With 250 and 40 on account that is 440, and the other customer's 120 - 80 = 40
    // brings the total to 480.
    EXPECT_EQ(labelText(page, QStringLiteral("totalReceivables")), QStringLiteral("480,00 TL"));

    // The drawer counted note by note into the screen's count field: 2 × 200 + 50 + 5 = 455, to
    // the kuruş; then saved.
    EXPECT_TRUE(page->countedCashInput()->isVisibleTo(page));
    page->findChild<QPushButton *>(QStringLiteral("banknoteCounter"))->click();
    DenominationSheet *sheet = shownOver<DenominationSheet>();
    ASSERT_NE(sheet, nullptr);
    for (const char *note : { "plus200", "plus200", "plus50", "plus5" })
        sheet->findChild<QPushButton *>(QString::fromLatin1(note))->click();
    sheet->findChild<QPushButton *>(QStringLiteral("transfer"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->countedCashInput()->text() == u"455,00"; }));
    EXPECT_EQ(labelText(page, QStringLiteral("resultText")), QStringLiteral("Kasa tam — fark yok"));
    page->findChild<QPushButton *>(QStringLiteral("saveCount"))->click();
    EXPECT_TRUE(noticed(QStringLiteral("Gün sonu kasa sayımı başarıyla kaydedildi.")));
    // The button is looked up again on every poll instead of being kept in a pointer, so the check
    // still holds if the panel rebuilds it after saving. Its changed caption shows the saved count
    // has come back to the screen, and only then is the table read.
    ASSERT_TRUE(waitUntil(
            [&] {
                auto *again = page->findChild<QPushButton *>(QStringLiteral("saveCount"));
                return again && shownText(again) == QStringLiteral("Sayımı Güncelle & Kilitle");
            },
            10000));
    // One row is expected for the day. Its opening balance is the 200 counted yesterday, carried
    // over without anyone typing it in.
    const Rows saved
            = gateway.rawQuery(QStringLiteral("SELECT opening_balance, counted_cash, expected_cash "
                                              "FROM cash_counts WHERE date = '2024-05-13'"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_DOUBLE_EQ(saved[0]["opening_balance"].get<double>(), 200);
    EXPECT_DOUBLE_EQ(saved[0]["counted_cash"].get<double>(), 455);
    EXPECT_DOUBLE_EQ(saved[0]["expected_cash"].get<double>(), 455);

    // An expense taken out of the drawer lowers the expected cash; deleting it brings it back.
    page->findChild<QPushButton *>(QStringLiteral("addExpense"))->click();
    auto *expense = shownOver<EodAddExpenseDialog>();
    ASSERT_NE(expense, nullptr);
    // The amount is typed key by key so that it passes through the field's own input handling,
    // with a comma as the decimal sign.
    QTest::keyClicks(expense->findChild<QLineEdit *>(QStringLiteral("amount")),
                     QStringLiteral("45,50"));
    expense->findChild<QLineEdit *>(QStringLiteral("description"))
            ->setText(QStringLiteral("Kargo"));
    expense->submit();
    // 455 - 45.50 = 409.50. The typed count stays at 455, so the same drawer now shows a surplus
    // of 45.50.
    ASSERT_TRUE(waitUntil(
            [&] { return labelText(page, QStringLiteral("expectedCash")) == u"409,50 TL"; },
            10000));
    EXPECT_EQ(labelText(page, QStringLiteral("resultText")), QStringLiteral("Kasa fazlası var"));
    EXPECT_EQ(labelText(page, QStringLiteral("resultAmount")), QStringLiteral("+45,50 TL"));
    page->findChild<QPushButton *>(QStringLiteral("expenseToggle"))->click();
    QString added;
    // The delete button's object name ends in the expense id, which the service generated, so the
    // id is found through the description. Stopping on an empty id avoids clicking through a null
    // button pointer.
    for (const CashExpenseItem &item : page->shownReport()->cashFlow.expenses)
        if (item.description == u"Kargo")
            added = item.id;
    ASSERT_FALSE(added.isEmpty());
    page->findChild<QPushButton *>(QStringLiteral("deleteExpense_") + added)->click();
    ASSERT_TRUE(waitUntil(
            [&] { return labelText(page, QStringLiteral("expectedCash")) == u"455,00 TL"; },
            10000));
    EXPECT_EQ(page->shownReport()->cashFlow.expenses.size(), 1);

    // Today's print: the day's takings as paid, the count lines and the notes line.
    page->printButton()->click();
    ASSERT_TRUE(noticed(QStringLiteral("Yazdırma kuyruğuna eklendi.")));
    // The patterns accept both the Turkish letter and its plain form, so the check does not depend
    // on which one the decoder returns. The paid sum of 510 is money taken in; the refund of 30
    // and the expense of 25 do not reduce it.
    const QString today = printed(sink, 1, QStringLiteral("eod_e2e_print_today"));
    EXPECT_TRUE(today.contains(QRegularExpression(QStringLiteral("G[ÜU]N SONU RAPORU"))))
            << today.toStdString();
    EXPECT_TRUE(today.contains(
            QRegularExpression(QStringLiteral("Odenen \\(Bug[üu]n\\):\\s+510\\.00"))))
            << today.toStdString();
    EXPECT_TRUE(today.contains(QRegularExpression(QStringLiteral("Fiili Sayim.*455\\.00"))))
            << today.toStdString();
    EXPECT_TRUE(today.contains(QRegularExpression(QStringLiteral("Beklenen Kasa.*455\\.00"))))
            << today.toStdString();
    // Counted and expected cash are both 455, and the print still carries the surplus caption, so
    // a difference of zero is shown on that side.
    EXPECT_TRUE(today.contains(QStringLiteral("Kasa Fazlasi (+)"))) << today.toStdString();
    // Four counter sales, of which 250 + 40 = 290 went on account. The pattern skips whatever
    // separators stand between the count and the debt.
    EXPECT_TRUE(
            today.contains(QRegularExpression(QStringLiteral("4 sat[ıi][şs]\\W+Bor[çc] 290\\.00"))))
            << today.toStdString();

    // Yesterday, never read before: the loading view first, then its own figures.
    OverlayDialog *picker = page->pickDate();
    auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("endOfDayCalendar"));
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(kDay.addDays(-1));
    picker->findChild<QPushButton *>(QStringLiteral("Tamam"))->click();
    // These checks must come straight after the click, before loaded() lets the event loop run.
    // They catch the moment when the day has changed but its report is not there yet, when today's
    // figures must not remain and nothing can be printed.
    EXPECT_EQ(page->selectedDay(), kDay.addDays(-1));
    EXPECT_FALSE(page->shownReport().has_value());
    EXPECT_FALSE(page->printButton()->isVisibleTo(page));
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->shownReport()->date.date(), kDay.addDays(-1));
    EXPECT_EQ(labelText(page, QStringLiteral("expectedCash")), QStringLiteral("200,00 TL"));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("openingBalance"))->text(),
              QStringLiteral("170,00 TL"));
    // The panels fetched for today are used again here, which relies on the page keeping them when
    // the day changes.
    EXPECT_TRUE(pairs(mix, QStringLiteral("Vadeli (Veresiye)"), QStringLiteral("120,00 TL")));
    // Revenue is 120, not 220: the order of 100 taken that day only counts once it is delivered.
    EXPECT_TRUE(pairs(sales, QStringLiteral("Toplam Ciro"), QStringLiteral("120,00 TL")));
    EXPECT_EQ(page->countedCashInput()->text(), QStringLiteral("455,00")); // the typed count stays

    // Its print is yesterday's, never called today: 30 down, Mehmet's 120 on account.
    page->printButton()->click();
    const QString past = printed(sink, 2, QStringLiteral("eod_e2e_print_yesterday"));
    // Needed because the next check looks for the absence of a word, which an empty text would
    // satisfy.
    ASSERT_FALSE(past.isEmpty());
    EXPECT_FALSE(past.contains(QRegularExpression(QStringLiteral("Bug[üu]n"))))
            << past.toStdString();
    EXPECT_TRUE(past.contains(QRegularExpression(QStringLiteral("Odenen.*30\\.00"))))
            << past.toStdString();
    EXPECT_TRUE(
            past.contains(QRegularExpression(QStringLiteral("1 sat[ıi][şs]\\W+Bor[çc] 120\\.00"))))
            << past.toStdString();

    // The WhatsApp summary of the day shown reaches the cloud's channel with its key.
    page->whatsAppButton()->click();
    auto *dialog = shownOver<EndOfDayWhatsappDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->recipientInput()->setText(QStringLiteral("5321234567"));
    // The text is copied before sending, since the dialog goes away afterwards and both the
    // cloud's request and the later share are compared with it. The date in it is yesterday's, the
    // day on screen, not the clock's day.
    const QString body = dialog->summary().text;
    EXPECT_TRUE(body.contains(QStringLiteral("Tarih: 12.05.2024")));
    dialog->sendButton()->click();
    ASSERT_TRUE(noticed(
            QStringLiteral(" Gün sonu kasa raporu WhatsApp üzerinden başarıyla iletildi.")));
    const Json calls = cloud.received();
    ASSERT_EQ(calls.size(), 1u);
    const Json event = *json::parse(calls[0]["body"].get<std::string>());
    EXPECT_EQ(event["event_key"], "end_of_day_summary");
    EXPECT_EQ(event["recipient"], "5321234567");
    EXPECT_EQ(event["fallback_body"].get<QString>(), body);
    // The request key is built from the event's own client id, so the two must match within one
    // request.
    EXPECT_EQ(EndOfDayCloud::keyOf(calls[0]),
              QStringLiteral("wa-event-") + event["client_event_id"].get<QString>());
    EXPECT_TRUE(sharer->shares().isEmpty());

    // The channel refusing: the summary goes to the share step instead, and the screen says so.
    cloud.answer(Json { { "queued", false } });
    // The first dialog has to be gone before the second is opened, otherwise shownOver() could
    // return the old one.
    ASSERT_TRUE(waitUntil([&] { return host.findChild<EndOfDayWhatsappDialog *>() == nullptr; },
                          10000));
    page->whatsAppButton()->click();
    dialog = shownOver<EndOfDayWhatsappDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->recipientInput()->setText(QStringLiteral("5321234567"));
    dialog->sendButton()->click();
    ASSERT_TRUE(
            noticed(QStringLiteral("WhatsApp botu çevrimdışı olduğundan paylaşım ekranı açıldı.")));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].text, body);
    EXPECT_TRUE(sharer->shares()[0].subject.startsWith(QStringLiteral("Gün Sonu Kasa Raporu — ")));
    // The list of received calls is cumulative: one accepted and one refused. The refused summary
    // did reach the channel before the share step took over, and it was not sent a second time.
    EXPECT_EQ(cloud.received().size(), 2u);
}

// Mainly produces pictures; what it asserts is that each overlay opens, closes again and leaves
// the count untouched.
TEST_F(EndOfDayEndToEndTest, ScreenshotsOfTheListsTheDialogsAndTheBanknoteSheet)
{
    seedTheDay();
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    page->findChild<EodPaymentBreakdownPanel *>()->setExpanded(true);
    page->findChild<EodOrderPanel *>()->setExpanded(true);
    page->findChild<EodReceivablesPanel *>()->setExpanded(true);
    auto *cash = page->findChild<EodCashCountPanel *>();
    cash->setShowExpenses(true);
    // The whole body, every list unfolded: the window made as tall as the body, wide and narrow.
    auto *body = page->findChild<QWidget *>(QStringLiteral("endOfDayContent"));
    ASSERT_NE(body, nullptr);
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_e2e_1366"));
    for (const int width : { 1366, 599 }) {
        // The probe picture sets the window to the target width first, so the body has its final
        // width when its height is asked for. A height that is not positive means the body has no
        // width-dependent height, and the size hint is used. The extra 120 leaves room for what
        // surrounds the body.
        grabToPng(&host, QSize(width, 768), QStringLiteral("eod_e2e_probe"));
        const int tall = body->heightForWidth(body->width()) > 0
                ? body->heightForWidth(body->width())
                : body->sizeHint().height();
        grabToPng(&host,
                  QSize(width, tall + 120),
                  QStringLiteral("eod_e2e_lists_unfolded_%1").arg(width));
    }
    // The loop ends at the narrow width, so the wide size is restored before the overlays are
    // opened.
    host.resize(1366, 768);

    cash->editOpeningBalance();
    ASSERT_NE(shownOver<EodOpeningBalanceDialog>(), nullptr);
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_e2e_opening_float"));
    shownOver<EodOpeningBalanceDialog>()
            ->findChild<QPushButton *>(QStringLiteral("cancel"))
            ->click();
    // Each overlay must be gone before the next one opens, so that it neither shows in the next
    // picture nor is found in its place.
    ASSERT_TRUE(waitUntil([&] { return host.findChild<EodOpeningBalanceDialog *>() == nullptr; },
                          5000));

    cash->openAddExpenseDialog();
    ASSERT_NE(shownOver<EodAddExpenseDialog>(), nullptr);
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_e2e_expense"));
    shownOver<EodAddExpenseDialog>()->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    ASSERT_TRUE(
            waitUntil([&] { return host.findChild<EodAddExpenseDialog *>() == nullptr; }, 5000));

    // The clicks add up to 456 inside the sheet, and that sum must not reach the page without a
    // transfer. The field is expected to be empty at the end because seeding saves a count for
    // yesterday only.
    cash->openDenominationSheet();
    DenominationSheet *sheet = shownOver<DenominationSheet>();
    ASSERT_NE(sheet, nullptr);
    for (const char *note : { "plus200", "plus200", "plus50", "plus5", "plus1" })
        sheet->findChild<QPushButton *>(QString::fromLatin1(note))->click();
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_e2e_banknotes"));
    grabToPng(&host, QSize(599, 900), QStringLiteral("eod_e2e_banknotes_599"));
    // Closed without a transfer: the count stays as it was.
    Q_EMIT sheet->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return host.findChild<DenominationSheet *>() == nullptr; }, 5000));
    EXPECT_TRUE(page->countedCashInput()->text().isEmpty());
}

} // namespace
} // namespace korvane::test
