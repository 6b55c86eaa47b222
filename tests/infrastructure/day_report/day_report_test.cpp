/*
 * Pins the figures of the end of day report and the storage of the cash count and expenses behind
 * it. Most tests write rows through the fixture, read the report of a day and compare it with sums
 * worked out by hand; the rows cover mixed payments, odd date forms, unreadable amounts and
 * refunds recorded twice. The cash store tests save through the repository and then look at the
 * tables and the sync outbox, since a row and its outbox record must be written together. The last
 * group goes through the providers, to see which cached reports a save renews.
 */
#include "day_report_fixture.h"

#include "infrastructure/database/gateway/database_exceptions.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/preferences.h"
#include "providers/reports/end_of_day_providers.h"
#include "support/captured_log.h"
#include "support/settled_holder.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(DayRules, DayKeyAndMethodAndStatusClasses)
{
    // The key is the local date with month and day padded to two digits; one minute before
    // midnight still belongs to the same day.
    EXPECT_EQ(endOfDayKey(QDateTime(QDate(2024, 3, 5), QTime(23, 59))), u"2024-03-05");

    struct Method
    {
        const char *method;
        bool cash, card;
    };
    // Cash and card are not complements: a bank transfer (havale) is neither, and so is "kredi
    // kartı" with a space, while "kredi_karti" is a card.
    for (const Method &m : { Method { "card", false, true }, { "debit_card", false, true },
                             { "pos", false, true }, { "credit_card", false, true },
                             { "kredi_karti", false, true }, { "nakit", true, false },
                             { "peşin", true, false }, { "kredi kartı", false, false },
                             { "havale", false, false } }) {
        const QString method = QString::fromUtf8(m.method);
        EXPECT_EQ(EndOfDayRepository::isCash(method), m.cash) << m.method;
        EXPECT_EQ(EndOfDayRepository::isCard(method), m.card) << m.method;
    }
    struct Status
    {
        const char *status;
        bool pending, cancelled;
    };
    // An order can be neither pending nor cancelled: in_transit and delivered fall in no class
    // here, although "yolda" counts as pending.
    for (const Status &s : { Status { "yeni", true, false }, { "preparing", true, false },
                             { "confirmed", true, false }, { "yolda", true, false },
                             { "iptal", false, true }, { "in_transit", false, false },
                             { "delivered", false, false } }) {
        EXPECT_EQ(EndOfDayRepository::isPending(QString::fromUtf8(s.status)), s.pending)
                << s.status;
        EXPECT_EQ(EndOfDayRepository::isCancelled(QString::fromUtf8(s.status)), s.cancelled)
                << s.status;
    }
}

// Each stored form of a time counts on its own local day, whatever the zone the test runs in.
TEST_F(DayReportTest, SalesCountOnTheirLocalDayInEveryStorageForm)
{
    // In a zone three hours ahead of UTC, 22:30 UTC is 01:30 on the 14th, so the local day is
    // worked out here rather than written down.
    const QDateTime lateUtc(QDate(2024, 5, 13), QTime(22, 30), Qt::UTC);
    const QDate lateDay = lateUtc.toLocalTime().date();
    addSale(QStringLiteral("utc"), 10, 10, QStringLiteral("cash"), "2024-05-13T22:30:00.000Z");
    addSale(QStringLiteral("local"), 20, 20, QStringLiteral("cash"), "2024-05-13T22:30:00.000");
    const QDateTime epoch(QDate(2024, 5, 13), QTime(21, 30), Qt::UTC);
    // Stored as a number of milliseconds, not as text.
    addSale(QStringLiteral("epoch"), 40, 40, QStringLiteral("cash"), epoch.toMSecsSinceEpoch());

    const auto cashOn = [&](QDate day) { return report(day).cashFlow.cashSales; };
    // The sale with local text is on the 13th in every zone, hence the fixed 20. At UTC the days
    // come to 70 and 0; three hours ahead of it they come to 20 and 50.
    double expected13 = 20, expected14 = 0;
    (lateDay == kDay ? expected13 : expected14) += 10;
    (epoch.toLocalTime().date() == kDay ? expected13 : expected14) += 40;
    EXPECT_DOUBLE_EQ(cashOn(kDay), expected13);
    EXPECT_DOUBLE_EQ(cashOn(kDay.addDays(1)), expected14);

    // The time of an epoch row is its own, not the time of reading.
    const EndOfDayReport day = report(epoch.toLocalTime().date());
    const auto line = std::find_if(day.saleDetails.begin(), day.saleDetails.end(),
                                   [](const SaleDetailLine &l) { return l.id == u"epoch"; });
    ASSERT_NE(line, day.saleDetails.end());
    EXPECT_EQ(line->createdAt.toMSecsSinceEpoch(), epoch.toMSecsSinceEpoch());
}

TEST_F(DayReportTest, DirectSaleSharesByMethodAndBreakdown)
{
    // Each case is one sale and the cash, card and debt parts its report line must show.
    struct Case
    {
        const char *id;
        const char *method;
        double total, paid;
        const char *metadata; // ledger row of type sale, or none
        double cash, card, debt;
    };
    // A breakdown decides the split: k1 gives 40 cash and 60 card. cash_tendered stands in when
    // cash_applied is absent (k3) or 0 (k4, where 80 leaves a debt of 20). Without a readable
    // breakdown, what was paid counts as cash and the rest as debt: k2 gives 70 and 30, v1 gives
    // 50 and 150. Overpaying, as in k5, gives a debt of 0, not -20. "CARD" shows that the case of
    // the method does not matter.
    const Case cases[] = {
        { "k1", "karma", 100, 100, R"({"payment_breakdown":{"cash_applied":40,"card":60}})", 40,
          60, 0 },
        { "k2", "karma", 100, 70, nullptr, 70, 0, 30 },
        { "k3", "karma", 100, 100, R"({"payment_breakdown":{"cash_tendered":50,"card":50}})", 50,
          50, 0 },
        { "k4", "karma", 100, 80, R"({"payment_breakdown":{"cash_applied":0,"cash_tendered":80}})",
          80, 0, 20 },
        { "k5", "karma", 100, 120, nullptr, 120, 0, 0 },
        { "k6", "karma", 100, 100, "not json", 100, 0, 0 },
        { "m1", "mixed", 100, 30, nullptr, 30, 0, 70 },
        { "c1", "CARD", 50, 50, nullptr, 0, 50, 0 },
        { "d1", "debt", 200, 0, nullptr, 0, 0, 200 },
        { "v1", "veresiye", 200, 50, nullptr, 50, 0, 150 },
    };
    for (const Case &c : cases) {
        // The metadata is passed on as a string, not parsed, so "not json" reaches the ledger as
        // it stands. Cases without metadata get no ledger row at all.
        addSale(QString::fromLatin1(c.id), c.total, c.paid, QString::fromLatin1(c.method), at(),
                c.metadata ? Json(c.metadata) : Json());
    }
    const EndOfDayReport day = report();
    ASSERT_EQ(day.saleDetails.size(), std::size(cases));
    for (const Case &c : cases) {
        const auto line = std::find_if(day.saleDetails.begin(), day.saleDetails.end(),
                                       [&](const SaleDetailLine &l) { return l.id == c.id; });
        ASSERT_NE(line, day.saleDetails.end()) << c.id;
        EXPECT_DOUBLE_EQ(line->cashPart, c.cash) << c.id;
        EXPECT_DOUBLE_EQ(line->cardPart, c.card) << c.id;
        EXPECT_DOUBLE_EQ(line->debtPart, c.debt) << c.id;
    }
}

TEST_F(DayReportTest, SalesThatAreNoRevenueAndBadRowsAreLeftOut)
{
    // The sales start out alike apart from their amounts, and the updates below then spoil all but
    // the first, each in one way. The different amounts would show in the cash total which row had
    // slipped through.
    addSale(QStringLiteral("ok"), 100, 100, QStringLiteral("cash"));
    addSale(QStringLiteral("cancelled"), 10, 10, QStringLiteral("cash"));
    addSale(QStringLiteral("refund"), 20, 20, QStringLiteral("cash"));
    addSale(QStringLiteral("ref"), 30, 30, QStringLiteral("cash"));
    addSale(QStringLiteral("deleted"), 40, 40, QStringLiteral("cash"));
    addSale(QStringLiteral("bad"), 50, 50, QStringLiteral("cash"));
    // The statuses are written in mixed and upper case on purpose: the exclusion must not depend
    // on case.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET status = 'Cancelled' WHERE id = 'cancelled'"));
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET status = 'REFUND' WHERE id = 'refund'"));
    // A receipt number beginning with REF- marks a refund stored as a sale, even though its status
    // is still completed.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET receipt_no = 'REF-17' WHERE id = 'ref'"));
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = 'deleted'"));
    // SQLite keeps text that does not convert to a number as text, so the update succeeds and the
    // bad value only shows when the report reads it.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET total_amount = 'x' WHERE id = 'bad'"));

    const EndOfDayReport day = report();
    // Five sales are missing from the list but only one counts as skipped: the other four are left
    // out by rule, not because they could not be read.
    ASSERT_EQ(day.saleDetails.size(), 1);
    EXPECT_EQ(day.saleDetails.front().id, u"ok");
    EXPECT_DOUBLE_EQ(day.cashFlow.cashSales, 100);
    // The bad row is flagged, never silently dropped.
    EXPECT_EQ(day.skippedRows, 1);
}

TEST_F(DayReportTest, LedgerStreamsAndCollections)
{
    // The order and the sale give the ledger rows something to refer to: the same type of payment
    // lands in a different stream depending on whether it names o1, s1 or nothing.
    addOrder(QStringLiteral("o1"), 1000, QStringLiteral("preparing"), at(), at());
    addSale(QStringLiteral("s1"), 500, 0, QStringLiteral("debt"));
    addLedger(QStringLiteral("t1"), QStringLiteral("collection"), nullptr, 250, 250,
              QStringLiteral("cash"));
    addLedger(QStringLiteral("t2"), QStringLiteral("collection"), nullptr, 80, 80,
              QStringLiteral("credit_card"));
    // A ledger row of type sale that names an order is a deposit on it, split by method; "pos"
    // counts as card.
    addLedger(QStringLiteral("t3"), QStringLiteral("sale"), "o1", 100, 100, QStringLiteral("cash"));
    addLedger(QStringLiteral("t4"), QStringLiteral("sale"), "o1", 100, 100, QStringLiteral("pos"));
    // Type payment on an order is money taken at delivery, kept apart from the deposits.
    addLedger(QStringLiteral("t5"), QStringLiteral("payment"), "o1", 300, 300,
              QStringLiteral("cash"));
    // A payment taken on a sale on the account is the day's collection.
    addLedger(QStringLiteral("t6"), QStringLiteral("payment"), "s1", 50, 50, QStringLiteral("cash"));
    // The breakdown splits the 500 into 200 cash and 300 card.
    addLedger(QStringLiteral("t7"), QStringLiteral("collection"), nullptr, 500, 500,
              QStringLiteral("mixed"), at(),
              R"({"payment_breakdown":{"cash_applied":200,"card":300}})");
    // The breakdown accounts for only 300 of the 500. The other 200 is not guessed to be cash,
    // which is the 0 in the cash sum below.
    addLedger(QStringLiteral("t8"), QStringLiteral("payment"), nullptr, 500, 500,
              QStringLiteral("karma"), at(), R"({"payment_breakdown":{"card":300}})");
    // With metadata that cannot be parsed there is no split, and the whole 60 counts as cash.
    addLedger(QStringLiteral("t9"), QStringLiteral("collection"), nullptr, 60, 60,
              QStringLiteral("karma"), at(), "not json");
    // A breakdown whose cash value is no number is treated like a missing one: the whole 40 is
    // cash.
    addLedger(QStringLiteral("t12"), QStringLiteral("collection"), nullptr, 40, 40,
              QStringLiteral("mixed"), at(), R"({"payment_breakdown":{"cash_applied":"x"}})");
    // A manual debt raises what the customer owes but moves no money, so it appears in no stream,
    // even with a paid amount and a cash method.
    addLedger(QStringLiteral("t10"), QStringLiteral("manual_debt"), nullptr, 70, 70,
              QStringLiteral("cash"));
    // The paid amount is what counts: 90 with nothing paid adds nothing and gets no line.
    addLedger(QStringLiteral("t11"), QStringLiteral("collection"), nullptr, 90, 0,
              QStringLiteral("cash"));

    const CashFlowSummary cash = report().cashFlow;
    EXPECT_DOUBLE_EQ(cash.orderDepositCash, 100);
    EXPECT_DOUBLE_EQ(cash.orderDepositCard, 100);
    EXPECT_DOUBLE_EQ(cash.orderDeliveryCash, 300);
    EXPECT_DOUBLE_EQ(cash.collectionCash, 250 + 50 + 200 + 0 + 60 + 40);
    EXPECT_DOUBLE_EQ(cash.collectionCard, 80 + 300 + 300);
    // The seven lines are t1, t2, t6, t7, t8, t9 and t12. The rows on the order, the manual debt
    // and the unpaid collection are not among them.
    ASSERT_EQ(cash.collections.size(), 7);
    QStringList methods;
    for (const CollectionDetailLine &line : cash.collections)
        methods << line.method;
    EXPECT_TRUE(methods.contains(u"credit_card"));
    const auto mixed = std::find_if(cash.collections.begin(), cash.collections.end(),
                                    [](const CollectionDetailLine &l) { return l.id == u"t7"; });
    ASSERT_NE(mixed, cash.collections.end());
    // A split collection stays one line with its full amount; only the totals are divided by
    // method.
    EXPECT_DOUBLE_EQ(mixed->amount, 500);
}

// A payment taken later on a sale (the sale detail's payment, or a collection naming the sale)
// counts on the day it is taken, by its own method; the sale's day counts only what the sale took
// at the counter, so a day whose count was saved keeps its figures.
TEST_F(DayReportTest, LaterPaymentsCountOnTheirOwnDayByTheirMethod)
{
    struct Case
    {
        const char *name;
        const char *method; // of the sale
        double total;
        double paidAtSale;
        const char *metadata; // the sale's ledger row
        const char *type; // of the payment
        const char *paidBy;
        double payment;
        int daysLater;
        double saleDayCash, saleDayCard, saleDayDebt; // the sale's own day
        double payDayCash, payDayCard; // collections of the day of the payment
    };
    // In the first case the sale's paid amount grows from 10 to 70 on the same day, yet its own
    // cash must stay 10 and its debt 90, with the 60 shown as a collection. Reading the grown
    // amount as counter cash would count the 60 twice.
    const Case cases[] = {
        { "karma paid 10, 60 in cash the same day",
          "karma",
          100,
          10,
          R"({"payment_breakdown":{"cash_applied":10,"card":0,"debt":90}})",
          "payment",
          "cash",
          60,
          0,
          10,
          0,
          90,
          60,
          0 },
        { "on the account, paid by card the same day",
          "debt",
          80,
          0,
          nullptr,
          "payment",
          "card",
          80,
          0,
          0,
          0,
          80,
          0,
          80 },
        { "on the account, 50 in cash two days on",
          "debt",
          200,
          0,
          nullptr,
          "payment",
          "cash",
          50,
          2,
          0,
          0,
          200,
          50,
          0 },
        { "karma, settled by a collection naming it the next day",
          "karma",
          100,
          70,
          nullptr,
          "collection",
          "credit_card",
          30,
          1,
          70,
          0,
          30,
          0,
          30 },
    };
    // The sale days are the 3rd, 6th, 9th and 12th of May. With payments at most two days later,
    // no case reaches into the next one's days; a longer delay needs a wider step than 3.
    const QDate first = kDay.addDays(-10);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on days of its own, from the same empty drawer.
        const QDate saleDay = first.addDays(3 * n++);
        const QString id = QString::fromLatin1("s%1").arg(n);
        const Json when = json::toIso8601(QDateTime(saleDay, QTime(10, 0)));
        // A breakdown of null still makes addSale write the ledger row. That row keeps the amount
        // paid at the counter, such as 70 of 100, while the sale's own paid amount rises to 100
        // below.
        addSale(id,
                c.total,
                c.paidAtSale,
                QString::fromLatin1(c.method),
                when,
                c.metadata ? Json(c.metadata) : Json(R"({"payment_breakdown":null})"));
        const EndOfDayReport before = report(saleDay);
        // The day is closed with a count equal to the expected cash, so its difference is 0 and
        // any later shift in the day's figures would show.
        repository.saveCashCount(endOfDayKey(before.date),
                                 before.cashFlow.expectedCash(),
                                 before.cashFlow.expectedCash(),
                                 before.cashFlow.openingCash);

        // Paid: the sale's paid amount grows and the payment has its own ledger row.
        const QDate payDay = saleDay.addDays(c.daysLater);
        // Both writes are needed to imitate a later payment: the sale row holds the running total,
        // the ledger row says when and how the money came.
        gateway.rawUpdate(
                QStringLiteral("UPDATE sales SET paid_amount = paid_amount + ? WHERE id = ?"),
                { c.payment, id });
        addLedger(id + QStringLiteral("-paid"),
                  QString::fromLatin1(c.type),
                  id,
                  c.payment,
                  c.payment,
                  QString::fromLatin1(c.paidBy),
                  json::toIso8601(QDateTime(payDay, QTime(16, 0))));

        const EndOfDayReport sale = report(saleDay);
        EXPECT_DOUBLE_EQ(sale.cashFlow.cashSales, c.saleDayCash);
        EXPECT_DOUBLE_EQ(sale.cashFlow.cardSales, c.saleDayCard);
        EXPECT_DOUBLE_EQ(sale.receivables.newReceivables, c.saleDayDebt);
        // Only a payment on another day must leave the counted day untouched. In the first two
        // cases it falls on the sale's day and may rightly change the expected cash.
        if (payDay != saleDay) {
            EXPECT_DOUBLE_EQ(sale.cashFlow.expectedCash(), before.cashFlow.expectedCash());
            EXPECT_EQ(sale.cashFlow.differenceCents(), 0);
        }
        const EndOfDayReport paid = report(payDay);
        EXPECT_DOUBLE_EQ(paid.cashFlow.collectionCash, c.payDayCash);
        EXPECT_DOUBLE_EQ(paid.cashFlow.collectionCard, c.payDayCard);
        // The collected figure takes the whole payment, whatever its method.
        EXPECT_DOUBLE_EQ(paid.receivables.collectedToday, c.payment);
        // Into the drawer the cash, onto the terminal the card.
        EXPECT_DOUBLE_EQ(paid.cashFlow.expectedCash() - paid.cashFlow.openingCash,
                         (payDay == saleDay ? c.saleDayCash : 0) + c.payDayCash);
        // On a shared day the card part of the sale and that of the payment add up; otherwise only
        // the payment reaches the terminal's total.
        EXPECT_DOUBLE_EQ(paid.cashFlow.totalPosCard(),
                         (payDay == saleDay ? c.saleDayCard : 0) + c.payDayCard);
        // The payment's ledger id is the sale's id followed by -paid, so a prefix match finds it.
        const bool listed
                = std::any_of(paid.cashFlow.collections.begin(),
                              paid.cashFlow.collections.end(),
                              [&](const CollectionDetailLine &l) { return l.id.startsWith(id); });
        EXPECT_TRUE(listed);
    }
}

// A row whose amount is no number is left out, counted for the screen and logged by table and
// id, in every read of the day.
TEST_F(DayReportTest, RowsThatCannotBeReadAreCountedAndLoggedWithTheirTable)
{
    addSale(QStringLiteral("s-bad"), 10, 10, QStringLiteral("cash"));
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET total_amount = 'x' WHERE id = 's-bad'"));
    // Inserts directly, because addLedger takes its amounts as numbers and could not store "x".
    const auto badLedger = [&](const char *id, const char *type) {
        gateway.insert(QStringLiteral("financial_transactions"),
                       Json { { "id", id },
                              { "customer_id", "c1" },
                              { "type", type },
                              { "amount", "x" },
                              { "paid_amount", "x" },
                              { "created_at", at() } });
    };
    badLedger("ft-bad", "collection");
    addOrder(QStringLiteral("o-bad"), 100, QStringLiteral("delivered"), at(), at());
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET total_amount = 'x' WHERE id = 'o-bad'"));
    // The repository makes up the expense's id, so the row is spoiled by an update without a
    // condition; it is the only expense in the file.
    repository.addCashExpense(QStringLiteral("Kira"), QDateTime(kDay, {}), {}, 5);
    gateway.rawUpdate(QStringLiteral("UPDATE cash_expenses SET amount = 'x'"));
    // A manual debt moves no money in the day report: a bad one is no row the report misses.
    badLedger("md-bad", "manual_debt");

    // Has to exist before the report is read, or the messages would be missed.
    CapturedLog log;
    const EndOfDayReport day = report();
    // One row each from sales, the ledger, orders and expenses. The manual debt is not a fifth.
    EXPECT_EQ(day.skippedRows, 4);
    const QStringList lines = CapturedLog::startingWith(
            QStringLiteral("row left out of the day report, its amount is no number: "));
    ASSERT_EQ(lines.size(), 4);
    QStringList named;
    // The text after the first colon is the table and the id. The list is sorted before comparing,
    // so the order in which the report reads its tables does not matter.
    for (const QString &line : lines)
        named << line.section(QLatin1Char(':'), 1).trimmed();
    named.sort();
    // The id was generated at the time of saving, so the expected text has to fetch it from the
    // table.
    const QString expenseId
            = gateway.rawQuery(QStringLiteral("SELECT id FROM cash_expenses"))[0]["id"]
                      .get<QString>();
    EXPECT_EQ(named,
              (QStringList { QStringLiteral("cash_expenses ") + expenseId,
                             QStringLiteral("financial_transactions ft-bad"),
                             QStringLiteral("orders o-bad"),
                             QStringLiteral("sales s-bad") }));
}

TEST_F(DayReportTest, RefundsByMethodCountedOnce)
{
    // The sale is dated the day before, so only its refunds fall on the reported day.
    addSale(QStringLiteral("s1"), 100, 100, QStringLiteral("cash"), at(12, -1));
    addRefund(QStringLiteral("r1"), QStringLiteral("s1"), 40, QStringLiteral("cash"));
    addRefund(QStringLiteral("r2"), QStringLiteral("s1"), 60, QStringLiteral("card"));
    // A refund credited to the customer's balance leaves neither the drawer nor the terminal and
    // has a total of its own.
    addRefund(QStringLiteral("r3"), QStringLiteral("s1"), 15, QStringLiteral("balance"));
    // The cancelled 99 must not appear in any sum, and its status is again written with a capital
    // letter.
    addRefund(QStringLiteral("r4"), QStringLiteral("s1"), 99, QStringLiteral("cash"),
              QStringLiteral("Cancelled"));
    // The sale refund's own ledger row names the sale: already counted through its record.
    addLedger(QStringLiteral("refund-r1"), QStringLiteral("refund"), "s1", 40, 40,
              QStringLiteral("cash"));
    // A REF- sale without a record, by card.
    addSale(QStringLiteral("ref9"), -75, -75, QStringLiteral("card"));
    // The REF- receipt number turns this sale of -75 into a card refund of 75; the report shows
    // refunds as positive amounts.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET receipt_no = 'REF-9' WHERE id = 'ref9'"));
    // Cash handed back for a returned order exists only in the ledger.
    addOrder(QStringLiteral("o1"), 500, QStringLiteral("cancelled"), at(12, -3), at());
    // The reference is the order's id behind "refund-", not the id of a sale, so no refund record
    // covers it and the 120 has to come from the ledger.
    addLedger(QStringLiteral("ro1"), QStringLiteral("refund"), "refund-o1", 120, 120,
              QStringLiteral("cash"));
    // Credited to the balance with nothing paid out: the 30 is absent from the cash refunds and
    // from the account refunds, which stay at 15.
    addLedger(QStringLiteral("ro2"), QStringLiteral("refund"), "refund-balance-o1", 30, 0,
              QStringLiteral("balance"));

    const EndOfDayReport day = report();
    EXPECT_DOUBLE_EQ(day.cashFlow.cashRefunds, 40 + 120);
    EXPECT_DOUBLE_EQ(day.cashFlow.cardRefunds, 60 + 75);
    EXPECT_DOUBLE_EQ(day.cashFlow.accountRefunds, 15);
    // The sum is 310. The 40 is stored twice, as record r1 and as ledger row refund-r1, but enters
    // once.
    EXPECT_DOUBLE_EQ(day.totalRefunds, 40 + 120 + 60 + 75 + 15);
}

TEST_F(DayReportTest, DeliveredOrderSplitStatusCountsAndReceivables)
{
    const QDateTime threeDaysAgo(kDay.addDays(-3), QTime(10, 0));
    // Created a week earlier and without a delivery date: the order belongs to this day through
    // its update at 18:00, and "Teslim" counts as delivered.
    addOrder(QStringLiteral("o1"), 1000, QStringLiteral("Teslim"), at(12, -7), at(18));
    // Paid three days before the delivery, so it is the prepaid part and not money of this day.
    addLedger(QStringLiteral("p1"), QStringLiteral("sale"), "o1", 300, 300, QStringLiteral("cash"),
              json::toIso8601(threeDaysAgo));
    // Paid on the delivery day in all three storage forms.
    addLedger(QStringLiteral("p2"), QStringLiteral("payment"), "o1", 200, 200,
              QStringLiteral("cash"), json::toIso8601(QDateTime(kDay, QTime(1, 30)).toUTC()));
    // Cash under another name and in milliseconds: with the 200 above it makes the 500 of cash
    // taken today.
    addLedger(QStringLiteral("p3"), QStringLiteral("payment"), "o1", 300, 300,
              QStringLiteral("nakit"), QDateTime(kDay, QTime(9, 0)).toMSecsSinceEpoch());
    addLedger(QStringLiteral("p4"), QStringLiteral("payment"), "o1", 100, 100,
              QStringLiteral("kredi_karti"));
    // Delivered yesterday by its delivery date, though updated today.
    addOrder(QStringLiteral("o2"), 400, QStringLiteral("delivered"), at(12, -7), at(),
             at(12, -1));
    // Overpaid: nothing remains.
    addOrder(QStringLiteral("o3"), 100, QStringLiteral("completed"), at(), at());
    addLedger(QStringLiteral("p5"), QStringLiteral("payment"), "o3", 120, 120,
              QStringLiteral("cash"));
    // The first three are pending and the last is cancelled. "Yeni" with a capital letter checks
    // that the case of a status does not matter.
    for (const char *status : { "preparing", "ready", "Yeni", "iptal" })
        addOrder(QString::fromLatin1(status), 50, QString::fromLatin1(status), at(), at());
    // A negative balance is money the customer owes: -150 and -50 give receivables of 200.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = -150 WHERE id = 'c1'"));
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = -50 WHERE id = 'c2'"));

    const EndOfDayReport day = report();
    const OrderBreakdown &orders = day.orderBreakdown;
    // o1 and o3 only, 1000 and 100. o2 belongs to the day before.
    ASSERT_EQ(orders.deliveredCount, 2);
    EXPECT_DOUBLE_EQ(orders.deliveredTotal, 1100);
    const auto o1 = std::find_if(orders.deliveredOrders.begin(), orders.deliveredOrders.end(),
                                 [](const DeliveredOrderLine &l) { return l.id == u"o1"; });
    ASSERT_NE(o1, orders.deliveredOrders.end());
    EXPECT_DOUBLE_EQ(o1->prepaid, 300);
    EXPECT_DOUBLE_EQ(o1->cashToday, 500);
    EXPECT_DOUBLE_EQ(o1->cardToday, 100);
    // 1000 less 300 prepaid, 500 cash and 100 card. The 20 overpaid on o3 does not reduce this 100
    // in the total of the day.
    EXPECT_DOUBLE_EQ(o1->remaining, 100);
    EXPECT_DOUBLE_EQ(orders.deliveredRemaining, 100);
    EXPECT_EQ(orders.pendingCount, 3);
    EXPECT_DOUBLE_EQ(orders.pendingTotal, 150);
    EXPECT_EQ(orders.cancelledCount, 1);
    EXPECT_DOUBLE_EQ(day.receivables.totalReceivables, 200);
    // The unpaid part of o1 is the day's only new debt; the customers' older balances do not enter
    // here.
    EXPECT_DOUBLE_EQ(day.receivables.newReceivables, 100);
}

TEST_F(DayReportTest, AssemblyOfAWorkedDay)
{
    // Opening 200 (yesterday's count), cash sales 300, a cash deposit of 100 on an order, a cash
    // collection of 50, a cash refund of 30 and expenses of 20: the drawer should hold 600.
    gateway.rawInsert(QStringLiteral("INSERT INTO cash_counts (id, date, opening_balance, "
                                     "counted_cash, created_at, updated_at) "
                                     "VALUES ('count_2024-05-12', '2024-05-12', 0, 200, '', '')"));
    addSale(QStringLiteral("cash"), 100, 100, QStringLiteral("cash"), at(), nullptr, 0);
    addSale(QStringLiteral("karma"), 100, 100, QStringLiteral("karma"), at(),
            R"({"payment_breakdown":{"cash_applied":40,"card":60}})");
    // A mixed sale feeds two totals: 40 goes to cash sales, which reach 100 + 40 + 160 = 300, and
    // 60 to the card.
    addSale(QStringLiteral("cash2"), 160, 160, QStringLiteral("nakit"), at(), nullptr, 100);
    addSale(QStringLiteral("card"), 50, 50, QStringLiteral("card"));
    addSale(QStringLiteral("credit"), 250, 0, QStringLiteral("debt"));
    addOrder(QStringLiteral("o1"), 1000, QStringLiteral("preparing"), at(), at());
    addLedger(QStringLiteral("d1"), QStringLiteral("sale"), "o1", 100, 100, QStringLiteral("cash"));
    addLedger(QStringLiteral("c1"), QStringLiteral("collection"), nullptr, 50, 50,
              QStringLiteral("cash"));
    addLedger(QStringLiteral("c2"), QStringLiteral("collection"), nullptr, 100, 100,
              QStringLiteral("card"));
    addRefund(QStringLiteral("r1"), QStringLiteral("cash"), 30, QStringLiteral("cash"));
    // Larger than the day's card income apart from this refund, 210, less 240: the amount is
    // chosen so that the terminal total below comes out at exactly 0.
    addRefund(QStringLiteral("r2"), QStringLiteral("card"), 450, QStringLiteral("card"));
    repository.addCashExpense(QStringLiteral("Temizlik"), QDateTime(kDay, QTime(0, 0)), {}, 20);

    const EndOfDayReport day = report();
    // The report carries midnight of its day, although it was asked for at 15:30.
    EXPECT_EQ(day.date, QDateTime(kDay, QTime(0, 0)));
    EXPECT_DOUBLE_EQ(day.cashFlow.openingCash, 200);
    EXPECT_DOUBLE_EQ(day.cashFlow.cashSales, 300);
    EXPECT_DOUBLE_EQ(day.cashFlow.expectedCash(), 600);
    EXPECT_DOUBLE_EQ(day.cashFlow.totalPosCard(), 0); // 50 + 60 + 100 - 450
    // A count for the day before supplies the opening cash, but does not make this day counted.
    EXPECT_FALSE(day.cashFlow.countedCash.has_value());
    EXPECT_DOUBLE_EQ(day.receivables.newReceivables, 250);
    // The two collections, 50 in cash and 100 by card. The deposit on the order is not a
    // collection.
    EXPECT_DOUBLE_EQ(day.receivables.collectedToday, 150);
    // Revenue 660 after discounts of 100: gross 760; no delivered order.
    EXPECT_DOUBLE_EQ(day.directSalesGross, 760);
    EXPECT_DOUBLE_EQ(day.totalRevenue, 760);
    // Net turnover takes off the discount of 100 and the refunds of 30 and 450. The expense of 20
    // does not enter; it only lowers the expected cash.
    EXPECT_DOUBLE_EQ(day.netTurnover(), 760 - 100 - 480);

    // The fourth line, for mixed sales, is there because the day has one; a day without any has
    // three.
    ASSERT_EQ(day.paymentLines.size(), 4);
    EXPECT_EQ(day.paymentLines[0].label, u"Nakit Satış");
    // Counts the two pure cash sales only. The mixed sale adds its 40 to the amount, which the
    // note tells the reader, but not to the count.
    EXPECT_EQ(day.paymentLines[0].count, 2);
    EXPECT_DOUBLE_EQ(day.paymentLines[0].amount, 300);
    EXPECT_EQ(day.paymentLines[0].note, QStringLiteral("Karma nakit payı dahil"));
    // The card sale of 50 and the 60 of the mixed sale.
    EXPECT_DOUBLE_EQ(day.paymentLines[1].amount, 110);
    EXPECT_DOUBLE_EQ(day.paymentLines[2].amount, 250);
    EXPECT_EQ(day.paymentLines[2].note, QStringLiteral("Karma vadeli payı dahil"));
    EXPECT_EQ(day.paymentLines[3].label, u"Karma Satışlar");
    EXPECT_EQ(day.paymentLines[3].note, QStringLiteral("₺40.00 N + ₺60.00 K + ₺0.00 V"));
}

TEST_F(DayReportTest, EmptyDayAndOpeningFloat)
{
    EndOfDayReport day = report();
    // The three basic lines stay on a day without sales, with counts of 0 and no note; the line
    // for mixed sales is absent.
    ASSERT_EQ(day.paymentLines.size(), 3);
    for (const PaymentTypeLine &line : day.paymentLines) {
        EXPECT_EQ(line.count, 0);
        EXPECT_FALSE(line.note.has_value());
    }
    EXPECT_DOUBLE_EQ(day.cashFlow.expectedCash(), 0);
    EXPECT_FALSE(day.cashFlow.countedCash.has_value());

    // The count is from two days before, with none on the 12th: the opening cash comes from the
    // latest earlier count, not strictly from yesterday's.
    repository.saveCashCount(QStringLiteral("2024-05-11"), 500, 500, 0);
    EXPECT_DOUBLE_EQ(report().cashFlow.expectedCash(), 500);
    // The day's own count keeps its opening float, also 0.
    repository.saveCashCount(QStringLiteral("2024-05-13"), 0, 0, 0);
    day = report();
    // Had the opening been looked up again, it would be the 500 of the 11th.
    EXPECT_DOUBLE_EQ(day.cashFlow.openingCash, 0);
    ASSERT_TRUE(day.cashFlow.countedCash.has_value());
    EXPECT_EQ(day.cashFlow.differenceCents(), 0);
}

// The difference is counted less expected, in whole cents, so a negative value means cash is
// missing.
TEST(CashFlowDifference, ComparesWholeKurus)
{
    CashFlowSummary cash;
    cash.openingCash = 0.1;
    cash.cashSales = 0.2; // 0.30000000000000004
    // 0.1 + 0.2 is slightly more than 0.3 in binary, so comparing the raw values would report a
    // difference where the drawer is exact. 0.29 is one cent short and 1.3 is 100 over.
    for (const auto &[counted, cents] : { std::pair { 0.3, 0 }, { 0.29, -1 }, { 1.3, 100 } }) {
        cash.countedCash = counted;
        EXPECT_EQ(cash.differenceCents(), cents) << counted;
    }
}

// Adds preferences held in memory, from which the terminal's id is read, so that ids of saved
// counts do not depend on the machine running the test.
class DayCashStoreTest : public DayReportTest
{
protected:

    // Gives the queued sync records of one entity type, ordered by entity id.
    Rows outbox(const char *type)
    {
        return gateway.rawQuery(QStringLiteral("SELECT entity_id, operation, payload FROM "
                                               "sync_outbox_v4 WHERE entity_type = ? ORDER BY 1"),
                                { type });
    }

    // Declared before the scope below, which is built from it; members are initialised in this
    // order and destroyed in reverse.
    std::shared_ptr<InMemoryPreferences> m_prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences m_scopedPrefs { m_prefs };
};

TEST_F(DayCashStoreTest, CountIdsFollowTheFirstTerminalKeyPresent)
{
    const QString day = QStringLiteral("2024-05-13");
    // With no terminal key stored, the id is made of the day alone.
    EXPECT_EQ(EndOfDayRepository::countId(EndOfDayRepository::terminalId(), day),
              u"count_2024-05-13");
    m_prefs->setString(QStringLiteral("device_id"), QStringLiteral("D1"));
    EXPECT_EQ(EndOfDayRepository::countId(EndOfDayRepository::terminalId(), day),
              u"count_D1_2024-05-13");
    m_prefs->setString(QStringLiteral("installation_id"), QString());
    EXPECT_EQ(EndOfDayRepository::countId(EndOfDayRepository::terminalId(), day),
              u"count_2024-05-13");
    // With both keys stored, installation_id wins over device_id: the id holds T1, not the D1 set
    // above.
    m_prefs->setString(QStringLiteral("installation_id"), QStringLiteral("T1"));
    EXPECT_EQ(EndOfDayRepository::countId(EndOfDayRepository::terminalId(), day),
              u"count_T1_2024-05-13");
}

TEST_F(DayCashStoreTest, SavingADayTwiceRewritesItWithItsOutboxRecord)
{
    // The clock is set by hand, so the two saves get known times an hour apart.
    auto clock = std::make_shared<ManualClock>(QDateTime(kDay, QTime(18, 0)));
    const ScopedClock scopedClock(clock);
    repository.saveCashCount(QStringLiteral("2024-05-13"), 950, 1000, 100);
    clock->set(QDateTime(kDay, QTime(19, 0)));
    repository.saveCashCount(QStringLiteral("2024-05-13"), 1000, 1000, 100);

    const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM cash_counts"));
    ASSERT_EQ(rows.size(), 1);
    // The second save updates the row in place: the creation time stays at 18:00 and only the
    // update time moves on.
    EXPECT_EQ(json::text(rows[0], "created_at"), u"2024-05-13T18:00:00.000");
    EXPECT_EQ(json::text(rows[0], "updated_at"), u"2024-05-13T19:00:00.000");
    // The first save was 50 short, 950 against 1000; the second has to recompute the stored
    // difference.
    EXPECT_DOUBLE_EQ(rows[0]["difference"].get<double>(), 0);
    const Rows queued = outbox("cash_count");
    ASSERT_EQ(queued.size(), 1); // the pending record took the second save
    const Json payload = *json::parse(json::text(queued[0], "payload").toUtf8());
    // No terminal key is set in this test, so the payload carries an explicit null rather than
    // leaving the field out.
    EXPECT_EQ(payload["terminal_id"], nullptr);
    EXPECT_EQ(payload["counted_cash"], 1000.0);
    EXPECT_FALSE(payload.contains("created_at"));
}

TEST_F(DayCashStoreTest, AnotherWorkstationsCountForTheDayIsRefusedInTurkish)
{
    // The id names terminal X while the day is the same, which is how the repository can tell the
    // count is not its own.
    gateway.rawInsert(QStringLiteral("INSERT INTO cash_counts (id, date, counted_cash, created_at, "
                                     "updated_at) VALUES ('count_X_2024-05-13', '2024-05-13', "
                                     "700, '', '')"));
    // Written with try and catch because the text shown to the user is checked too; without an
    // exception, FAIL ends the test.
    try {
        repository.saveCashCount(QStringLiteral("2024-05-13"), 950, 1000, 100);
        FAIL() << "saved over another workstation's count";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("başka bir kasadan")));
    }
    // The refusal must come before anything is written: the other count keeps its 700 and nothing
    // is queued for sync.
    EXPECT_DOUBLE_EQ(
            gateway.rawQuery(QStringLiteral("SELECT counted_cash FROM cash_counts"))[0]["counted_cash"]
                    .get<double>(),
            700);
    EXPECT_TRUE(outbox("cash_count").empty());
}

TEST_F(DayCashStoreTest, ExpensesAddDeleteAndTotalInKurus)
{
    const QDateTime day(kDay, QTime(0, 0));
    // A category of blanks becomes "Genel" and the description is trimmed, but the amount is
    // stored unrounded.
    repository.addCashExpense(QStringLiteral("   "), day, QStringLiteral("  çay  "), 0.125);
    repository.addCashExpense(QStringLiteral("Kira"), day, {}, 10.50);
    // A UTC time late in the evening falls on the next local day where the zone is ahead.
    repository.addCashExpense(QStringLiteral("Gece"),
                              QDateTime(kDay, QTime(22, 30), Qt::UTC), {}, 5);
    // At UTC the expense is on the 13th and adds 5. Three hours ahead of it, 22:30 UTC is already
    // 01:30 on the 14th, and it adds nothing.
    const double late = QDateTime(kDay, QTime(22, 30), Qt::UTC).toLocalTime().date() == kDay ? 5 : 0;

    EndOfDayReport report13 = report();
    // 0.125 + 10.50 is 10.625, which the total rounds to 10.63; the single amounts stay as they
    // were entered.
    EXPECT_DOUBLE_EQ(report13.cashFlow.totalExpenses, 10.63 + late);
    // Comparing for equality works here because 0.125 has an exact binary form.
    const auto tea = std::find_if(report13.cashFlow.expenses.begin(),
                                  report13.cashFlow.expenses.end(),
                                  [](const CashExpenseItem &e) { return e.amount == 0.125; });
    ASSERT_NE(tea, report13.cashFlow.expenses.end());
    EXPECT_EQ(tea->category, u"Genel");
    EXPECT_EQ(tea->description, u"çay");
    EXPECT_EQ(tea->createdAt, u"2024-05-13T00:00:00.000");
    // Unique ids with their prefix, each with its outbox record.
    const Rows queued = outbox("cash_expense");
    // The outbox holds all three expenses, including the late one that may belong to the next
    // day's report.
    ASSERT_EQ(queued.size(), 3);
    for (const Json &row : queued)
        EXPECT_TRUE(json::text(row, "entity_id").startsWith(u"exp_"));
    EXPECT_NE(queued[0]["entity_id"], queued[1]["entity_id"]);

    // The iterator points into report13, which therefore has to stay alive and unchanged until the
    // id has been used for the last time.
    repository.deleteCashExpense(tea->id);
    EXPECT_DOUBLE_EQ(report().cashFlow.totalExpenses, 10.50 + late);
    // Deleting only marks the row: it stays in the table with is_deleted set, and the report
    // leaves it out.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT is_deleted FROM cash_expenses WHERE id = ?"),
                               { tea->id })[0]["is_deleted"],
              1);
}

// A file of an older version without the drawer's tables: the day still reads, and the first
// save creates them.
TEST_F(DayCashStoreTest, AFileWithoutTheDrawerTablesGetsThemWithItsFirstSave)
{
    // Both tables are removed after the fixture has built the full schema, which leaves the rest
    // of the file usable.
    gateway.execute(QStringLiteral("DROP TABLE cash_counts"));
    gateway.execute(QStringLiteral("DROP TABLE cash_expenses"));
    addSale(QStringLiteral("s1"), 100, 100, QStringLiteral("cash"));
    // Missing tables read as no count and no expenses, so the expected cash is just the sale of
    // 100.
    EXPECT_DOUBLE_EQ(report().cashFlow.expectedCash(), 100);

    // Each save is the first for its own table, so the creation of both is covered.
    repository.saveCashCount(QStringLiteral("2024-05-13"), 100, 100, 0);
    repository.addCashExpense(QStringLiteral("Kira"), QDateTime(kDay, {}), {}, 10);
    const EndOfDayReport day = report();
    EXPECT_EQ(day.cashFlow.countedCash, 100);
    EXPECT_DOUBLE_EQ(day.cashFlow.totalExpenses, 10);
}

// The row and its outbox record are one write: when the record cannot be queued, the row is not
// written either and the failure reaches the caller.
TEST_F(DayCashStoreTest, AnOutboxFailureWritesNothingAndReachesTheCaller)
{
    // The trigger makes every insert into the outbox fail, which stands for a failure in the
    // second half of the write.
    gateway.execute(QStringLiteral(
            "CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_outbox_v4 "
            "BEGIN SELECT RAISE(ABORT, 'outbox refused'); END"));
    EXPECT_ANY_THROW(repository.saveCashCount(QStringLiteral("2024-05-13"), 1, 1, 0));
    EXPECT_ANY_THROW(repository.addCashExpense(QStringLiteral("Kira"), QDateTime(kDay, {}), {}, 5));
    // Counting the rows shows that the insert was undone with the outbox record, not merely that
    // an error was thrown.
    EXPECT_EQ(count(QStringLiteral("cash_counts")), 0);
    EXPECT_EQ(count(QStringLiteral("cash_expenses")), 0);
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// Reads the report through the providers instead of calling the repository, because what is tested
// here is which cached reports a save renews.
class DayActionsTest : public DayReportTest
{
protected:
    // Turns the event loop until the day's report has loaded and gives it.
    const EndOfDayReport &loaded(QDate day)
    {
        auto holder = box.read(endOfDayReportProvider(day));
        test::waitUntilSettled(*holder);
        EXPECT_TRUE(holder->state().hasValue());
        return holder->state().value();
    }

    // The container is given the fixture's own database, so that the gateway sees what the
    // providers write.
    Container box { { ownDatabase() } };
};

// A save refreshes the report of its own day only, found by its local date whatever the time of
// day the caller holds; the cached report of another day stays as it was.
TEST_F(DayActionsTest, ASaveRefreshesOnlyItsOwnDay)
{
    const QDate march5(2024, 3, 5), march4(2024, 3, 4);
    // Loads the report of the 5th before the save, so that one without a count is already cached.
    // Without this step the check after the save would pass even if nothing were refreshed.
    EXPECT_FALSE(loaded(march5).cashFlow.countedCash.has_value());
    const auto before4 = box.read(endOfDayReportProvider(march4));
    // The report of the 4th must have finished loading, so that the save meets a settled cached
    // report and not one still being read.
    waitUntil([&] { return !before4->state().isLoading(); });

    // The time of 17:45 must play no part: the count is stored under the date, and the report of
    // that date is the one renewed.
    box.read(endOfDayActionsProvider)->saveCount(QDateTime(march5, QTime(17, 45)), 950, 1000, 100);
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT date FROM cash_counts"))[0]["date"],
              "2024-03-05");
    EXPECT_EQ(loaded(march5).cashFlow.countedCash, 950);
    // Getting the same holder back shows that the report of the 4th was not thrown away and built
    // anew.
    EXPECT_EQ(box.read(endOfDayReportProvider(march4)), before4);
}

} // namespace
} // namespace korvane::test
