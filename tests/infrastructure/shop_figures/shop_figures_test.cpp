// The figures an owner reads over a generated shop-month: the day report of chosen days, the
// reports summary of days and of the month, the dashboard of the last day and the X report of the
// month, each computed by the program and again from the raw rows by the statements below, which
// must agree to the kuruş. A day whose count was saved keeps its figures when later payments come.

#include "shop_month_fixture.h"

#include "domain/models/settings.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/end_of_day_repository.h"
#include "infrastructure/repositories/sqlite_dashboard_repository.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "platform/json/json.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"

#include <cmath>

namespace korvane::test {
namespace {

// The limit for one awaited read over the month; going past it points to a stuck query and not to
// a wrong figure.
constexpr int kFigureWaitMs = 60'000;

qint64 kurus(double lira)
{
    // Rounds instead of cutting off, because lira held as double are often a hair under: 0.29 *
    // 100 gives 28.999999999999996, which must become 29 and not 28.
    return std::llround(lira * 100.0);
}

// The local day of a stored time, read here on its own terms: digits are epoch milliseconds, a
// text ending in "Z" is UTC, any other text is local time.
QString dayOf(const QString &column)
{
    // `column` is spliced in as SQL at each %1, so it must be a column or expression and not a
    // value. On a machine at UTC+3, 1700000000000 is 22:13 UTC on 2023-11-14 and gives 2023-11-15,
    // and '2024-05-01T22:30:00Z' gives 2024-05-02, while a local '2024-05-01 23:30' keeps its
    // first ten characters. A NULL stays NULL and so falls on no day.
    return QStringLiteral("(CASE WHEN %1 NOT GLOB '*[^0-9]*' "
                          "THEN date(CAST(%1 AS INTEGER) / 1000, 'unixepoch', 'localtime') "
                          "WHEN %1 GLOB '*Z' THEN date(%1, 'localtime') "
                          "ELSE substr(%1, 1, 10) END)")
            .arg(column);
}

// The raw rows as the shop wrote them, in kuruş: the sales that count (what each took at the
// counter read from its own ledger row, or its total when paid in cash or by card), the ledger,
// the returns, the expenses and the orders.
void createRawViews(SQLite::Database &db)
{
    // The views are temporary, so they belong to this connection alone, and main. names the real
    // tables. A credit sale ('veresiye') of 10000 with 2500 paid at the counter has at_sale 2500,
    // cash 2500 and card 0, leaving 7500 as total - at_sale; a mixed one ('karma') takes its two
    // parts from the ledger row's metadata. x_sale repeats a sale for each 'sale' row that names
    // it, so it relies on there being at most one. for_order marks ledger rows whose reference is
    // an order, and x_delivered sums what was paid on an order on whatever day.
    const QString views[] = {
        QStringLiteral("CREATE TEMP VIEW x_sale AS SELECT s.id, s.payment_method AS method, "
                       "s.total_amount_minor AS total, %1 AS day, "
                       "CASE WHEN s.payment_method IN ('cash', 'card') THEN s.total_amount_minor "
                       "ELSE f.paid_amount_minor END AS at_sale, "
                       "CASE s.payment_method WHEN 'cash' THEN s.total_amount_minor "
                       "WHEN 'karma' THEN CAST(ROUND(json_extract(f.metadata, "
                       "'$.payment_breakdown.cash_applied') * 100) AS INTEGER) "
                       "WHEN 'veresiye' THEN f.paid_amount_minor ELSE 0 END AS cash, "
                       "CASE s.payment_method WHEN 'card' THEN s.total_amount_minor "
                       "WHEN 'karma' THEN CAST(ROUND(json_extract(f.metadata, "
                       "'$.payment_breakdown.card') * 100) AS INTEGER) ELSE 0 END AS card "
                       "FROM main.sales s LEFT JOIN main.financial_transactions f "
                       "ON f.reference_id = s.id AND f.type = 'sale' "
                       "WHERE s.status NOT IN ('cancelled', 'İptal')")
                .arg(dayOf(QStringLiteral("s.created_at"))),
        QStringLiteral("CREATE TEMP VIEW x_ledger AS SELECT f.type, f.paid_amount_minor AS paid, "
                       "f.payment_method AS method, %1 AS day, "
                       "EXISTS (SELECT 1 FROM main.orders o WHERE o.id = f.reference_id) "
                       "AS for_order FROM main.financial_transactions f "
                       "WHERE COALESCE(f.is_deleted, 0) = 0")
                .arg(dayOf(QStringLiteral("f.created_at"))),
        QStringLiteral("CREATE TEMP VIEW x_refund AS SELECT CAST(ROUND(amount * 100) AS INTEGER) "
                       "AS amount, refund_method AS method, %1 AS day FROM main.refunds "
                       "WHERE status = 'completed'")
                .arg(dayOf(QStringLiteral("created_at"))),
        QStringLiteral("CREATE TEMP VIEW x_expense AS SELECT CAST(ROUND(amount * 100) AS INTEGER) "
                       "AS amount, %1 AS day FROM main.cash_expenses WHERE is_deleted = 0")
                .arg(dayOf(QStringLiteral("created_at"))),
        QStringLiteral("CREATE TEMP VIEW x_delivered AS SELECT o.id, "
                       "CAST(ROUND(o.total_amount * 100) AS INTEGER) AS total, %1 AS day, "
                       "(SELECT COALESCE(SUM(f.paid_amount_minor), 0) "
                       "FROM main.financial_transactions f WHERE f.reference_id = o.id) AS paid "
                       "FROM main.orders o WHERE o.status IN ('delivered', 'completed')")
                .arg(dayOf(QStringLiteral("o.actual_delivery_date"))),
    };
    // toStdString() yields UTF-8, which the Turkish status text inside the first view needs in
    // order to match the stored rows.
    for (const QString &view : views)
        db.exec(view.toStdString());
}

// Pairs the program's figure with the one from the raw rows, each in its own unit; expectFigures()
// brings the first to kuruş before comparing, so the expected side must already be whole kuruş.
struct Figure
{
    const char *name;
    double program; // lira
    qint64 expected; // kuruş
};

void expectFigures(const char *what, const std::vector<Figure> &figures)
{
    // EXPECT rather than ASSERT, so one run lists each figure that is off instead of stopping at
    // the first. `what` is read during the call only, so callers may pass a temporary buffer.
    for (const Figure &f : figures)
        EXPECT_EQ(kurus(f.program), f.expected) << what << ": " << f.name;
}

// The program's figures come through the repositories declared at the end, the expected ones from
// raw() and `bare` over the x_ views. Keeping the two routes apart is what gives the comparison
// its worth, so an expected figure should not be taken from a repository where the rows can tell
// it.
class ShopFiguresTest : public ShopMonthTest
{
protected:
    // Runs before each test body, since the helpers below query the x_ views.
    void SetUp() override { createRawViews(bare); }

    // The same form as the views' day column. Year, month and day in that order with leading zeros
    // also sort as text, which the BETWEEN and < comparisons on days depend on.
    static QString key(QDate day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

    // What the shop's raw rows say the day report of `day` holds.
    std::vector<Figure> dayFigures(const EndOfDayReport &r, QDate day)
    {
        const std::vector<QString> d { key(day) };
        // `sum` is an SQL expression over x_sale, not a value, so "total - at_sale" works as well
        // as a plain column.
        const auto sales = [&](const char *sum) {
            return raw(QStringLiteral("SELECT SUM(%1) FROM x_sale WHERE day = ?")
                               .arg(QLatin1String(sum)),
                       d);
        };
        // Money that came in on the day through the ledger, by kind and method.
        const auto ledger = [&](const char *condition, const char *method) {
            return raw(QStringLiteral("SELECT SUM(paid) FROM x_ledger WHERE day = ? AND %1 "
                                      "AND method = '%2'")
                               .arg(QLatin1String(condition), QLatin1String(method)),
                       d);
        };
        // The three conditions do not overlap, so no ledger row is added twice. A 'sale' row that
        // belongs to a counter sale fits none of them on purpose: x_sale already holds that money.
        const char *collection = "type IN ('payment', 'collection') AND NOT for_order";
        const char *deposit = "type = 'sale' AND for_order";
        const char *delivery = "type = 'payment' AND for_order";
        const auto refunds = [&](const char *method) {
            return raw(QStringLiteral("SELECT SUM(amount) FROM x_refund WHERE day = ? "
                                      "AND method = '%1'")
                               .arg(QLatin1String(method)),
                       d);
        };
        // Taken from the report itself, so the comparison of expected cash tests the day's
        // movements on top of the opening and not the opening.
        const qint64 opening = kurus(r.cashFlow.openingCash);
        const qint64 cashIn = sales("cash") + ledger(collection, "cash") + ledger(deposit, "cash")
                + ledger(delivery, "cash");
        const qint64 cardIn = sales("card") + ledger(collection, "card") + ledger(deposit, "card")
                + ledger(delivery, "card");
        const qint64 expenses
                = raw(QStringLiteral("SELECT SUM(amount) FROM x_expense WHERE day = ?"), d);
        const qint64 delivered
                = raw(QStringLiteral("SELECT SUM(total) FROM x_delivered WHERE day = ?"), d);
        // MAX with two arguments works row by row in SQLite, so an overpaid order counts as 0 and
        // does not offset another. Orders of 5000 with 2000 paid and 3000 with 4000 paid leave
        // 3000 open, not 2000.
        const qint64 unpaidDelivered = raw(
                QStringLiteral("SELECT SUM(MAX(total - paid, 0)) FROM x_delivered WHERE day = ?"),
                d);
        // Refunds to the account take nothing out of the drawer or off the card terminal, yet they
        // lower the turnover like the others.
        const qint64 allRefunds = refunds("cash") + refunds("card") + refunds("balance");
        const CashFlowSummary &cash = r.cashFlow;
        // Expected cash for an opening of 10000, 25000 in, 3000 refunded and 2000 spent is 30000;
        // it and the card terminal stop at 0. The type is spelled out in std::max because a plain
        // 0 is an int and would not match qint64. Cash taken on delivery and card deposits have no
        // line of their own here and are covered through these two totals.
        return {
            { "cash sales", cash.cashSales, sales("cash") },
            { "card sales", cash.cardSales, sales("card") },
            { "cash collections", cash.collectionCash, ledger(collection, "cash") },
            { "card collections", cash.collectionCard, ledger(collection, "card") },
            { "cash deposits", cash.orderDepositCash, ledger(deposit, "cash") },
            { "card deliveries", cash.orderDeliveryCard, ledger(delivery, "card") },
            { "cash refunds", cash.cashRefunds, refunds("cash") },
            { "card refunds", cash.cardRefunds, refunds("card") },
            { "account refunds", cash.accountRefunds, refunds("balance") },
            { "expenses", cash.totalExpenses, expenses },
            { "expected cash",
              cash.expectedCash(),
              std::max<qint64>(0, opening + cashIn - refunds("cash") - expenses) },
            { "card terminal", cash.totalPosCard(), std::max<qint64>(0, cardIn - refunds("card")) },
            { "new receivables",
              r.receivables.newReceivables,
              sales("total - at_sale") + unpaidDelivered },
            { "collected",
              r.receivables.collectedToday,
              ledger(collection, "cash") + ledger(collection, "card") },
            { "counter revenue", r.directSalesGross, sales("total") },
            { "order revenue", r.orderRevenue, delivered },
            { "refunds", r.totalRefunds, allRefunds },
            { "net turnover", r.netTurnover(), sales("total") + delivered - allRefunds },
        };
    }

    // What the raw rows say a summary of the days `first` to `last` holds.
    void expectSummary(const ReportSummary &s, QDate first, QDate last)
    {
        // Both ends count, so passing the same day twice asks for that single day.
        const std::vector<QString> days { key(first), key(last) };
        const auto sales = [&](const char *sum) {
            return raw(QStringLiteral("SELECT SUM(%1) FROM x_sale WHERE day BETWEEN ? AND ?")
                               .arg(QLatin1String(sum)),
                       days);
        };
        // Refunds are taken off by the day they were made, whichever day the sale was.
        const qint64 revenue = sales("total")
                - raw(QStringLiteral("SELECT SUM(amount) FROM x_refund WHERE day BETWEEN ? AND ?"),
                      days);
        const qint64 count = raw(
                QStringLiteral("SELECT COUNT(*) FROM x_sale WHERE day BETWEEN ? AND ?"), days);
        const std::string what = key(first).toStdString() + " to " + key(last).toStdString();
        expectFigures(what.c_str(),
                      { { "revenue", s.totalRevenue, revenue },
                        { "collected", s.totalCollected, sales("at_sale") },
                        { "on credit", s.totalDebt, sales("total - at_sale") } });
        EXPECT_EQ(s.totalSales, count) << what;
        // An average need not be whole kuruş (10000 over 3 sales is 33.33... lira), so it is
        // compared in lira within a tiny tolerance. It divides the revenue after refunds, and a
        // period without sales must give 0 and not a division by zero.
        EXPECT_NEAR(s.averageBasket, count ? double(revenue) / 100.0 / double(count) : 0.0, 1e-9)
                << what;
        EXPECT_EQ(s.newCustomers,
                  raw(QStringLiteral("SELECT COUNT(*) FROM main.customers WHERE id <> '' "
                                     "AND is_active = 1 AND %1 BETWEEN ? AND ?")
                              .arg(dayOf(QStringLiteral("created_at"))),
                      days))
                << what;
    }

    // The first day of the run on which `condition` holds for one of its sales `s`, with the
    // payment row `f` that names it.
    QDate firstDayWhere(const QString &condition)
    {
        SQLite::Statement query(
                bare,
                QStringLiteral("SELECT MIN(s.day) FROM x_sale s JOIN main.financial_transactions f "
                               "ON f.reference_id = s.id AND f.type IN ('payment', 'collection') "
                               "WHERE %1")
                        .arg(condition)
                        .toStdString());
        // MIN over no rows still yields one row, holding NULL, so the null check is what catches
        // "no such day". The invalid date returned then is for the caller to test.
        if (!query.executeStep() || query.getColumn(0).isNull())
            return {};
        return QDate::fromString(QString::fromStdString(query.getColumn(0).getString()),
                                 QStringLiteral("yyyy-MM-dd"));
    }

    EndOfDayReport dayReport(QDate day)
    {
        // Midday names the day by a moment well away from both midnights.
        return awaitTask(endOfDay.getReport(QDateTime(day, QTime(12, 0))), kFigureWaitMs);
    }

    // Both repositories are built from the gateway as soon as the base class is constructed,
    // before SetUp(), so the base constructor must already have made it.
    EndOfDayRepository endOfDay { *gateway };
    SqliteReportRepository reports { *gateway };
};

TEST_F(ShopFiguresTest, ChosenDaysAgreeWithTheRawRows)
{
    const QString paidOn = dayOf(QStringLiteral("f.created_at"));
    // A credit sale paid by card on its own day; a day that takes a payment on an earlier sale;
    // the busy last day with its delivered orders.
    const QDate sameDayCard
            = firstDayWhere(QStringLiteral("f.payment_method = 'card' AND %1 = s.day").arg(paidOn));
    // Starts from the first sale day that has a later payment and moves three days on. Adding days
    // to an invalid date leaves it invalid, so the check below still notices when no such sale
    // exists.
    const QDate laterPayment = firstDayWhere(QStringLiteral("%1 > s.day").arg(paidOn)).addDays(3);
    ASSERT_TRUE(sameDayCard.isValid());
    ASSERT_TRUE(laterPayment.isValid());
    // Three days on is merely a likely day; this makes sure that it really took a payment on a
    // sale of an earlier day, without which the case would test nothing special.
    ASSERT_GT(
            raw(QStringLiteral("SELECT COUNT(*) FROM main.financial_transactions f JOIN x_sale s "
                               "ON s.id = f.reference_id WHERE f.type IN ('payment', 'collection') "
                               "AND %1 = ? AND s.day < ?")
                        .arg(paidOn),
                { key(laterPayment), key(laterPayment) }),
            0);
    for (const QDate day : { sameDayCard, laterPayment, bench::kShopMonth.busyDay }) {
        const EndOfDayReport report = dayReport(day);
        // A report that passed over rows could still agree by luck, so that is ruled out first.
        EXPECT_EQ(report.skippedRows, 0);
        expectFigures(key(day).toUtf8().constData(), dayFigures(report, day));
        // One revenue rule: the day's summary is the day report's net turnover of the counter.
        const ReportSummary summary = awaitTask(
                reports.getSummary(DateRange::custom(QDateTime(day, {}), QDateTime(day, {}))),
                kFigureWaitMs);
        // The summary leaves orders out, so they come off here. With counter sales of 50000,
        // deliveries of 20000 and refunds of 5000 the net turnover is 65000; less the 20000 it is
        // 45000, the summary's 50000 - 5000.
        EXPECT_EQ(kurus(summary.totalRevenue), kurus(report.netTurnover() - report.orderRevenue))
                << key(day).toStdString();
    }
}

TEST_F(ShopFiguresTest, SummariesOfDaysAndOfTheMonthAgreeWithTheRawRows)
{
    const QDate first = bench::kShopMonth.firstDay;
    const QDate last = bench::kShopMonth.busyDay;
    // "Bu Ay" on the busy day: its month, which the run enters part of the way.
    const DateRange month = DateRange::thisMonth();
    // The expected side takes its days from the range itself, so both sides cover the same month,
    // including its days without any rows.
    expectSummary(awaitTask(reports.getSummary(month), kFigureWaitMs),
                  month.start.date(),
                  month.end.date());
    // The whole run, whose first day is the day the walk-in customer was written.
    expectSummary(awaitTask(reports.getSummary(
                                    DateRange::custom(QDateTime(first, {}), QDateTime(last, {}))),
                            kFigureWaitMs),
                  first,
                  last);
    // Single days take the same path with equal ends: one early in the run, the day before the
    // last and the last itself.
    for (const QDate day : { first.addDays(4), last.addDays(-1), last })
        expectSummary(awaitTask(reports.getSummary(
                                        DateRange::custom(QDateTime(day, {}), QDateTime(day, {}))),
                                kFigureWaitMs),
                      day,
                      day);
}

TEST_F(ShopFiguresTest, TheDashboardOfTheLastDayAgreesWithTheRawRowsAndTheDayReport)
{
    // Reads through a report connection obtained from the gateway, unlike the repositories of the
    // fixture, which are given the gateway itself.
    SqliteDashboardRepository dashboard(ReportReadConnection::forGateway(*gateway));
    const DashboardSummary today = awaitTask(dashboard.getTodaySummary(), kFigureWaitMs);
    const QDate last = bench::kShopMonth.busyDay;
    const std::vector<QString> d { key(last) };
    const auto sales = [&](const char *sum) {
        return raw(
                QStringLiteral("SELECT SUM(%1) FROM x_sale WHERE day = ?").arg(QLatin1String(sum)),
                d);
    };
    // Plain 'sale' ledger rows of counter sales are left out, as at_sale holds that money: a sale
    // with 4000 paid at the counter would otherwise count as 8000. Payments and collections count
    // whether or not they are for an order, and order deposits come in through the last condition.
    const qint64 takenIn = sales("at_sale")
            + raw(QStringLiteral(
                          "SELECT SUM(paid) FROM x_ledger WHERE day = ? AND "
                          "(type IN ('payment', 'collection') OR (type = 'sale' AND for_order))"),
                  d);
    // "On credit" is what the day's sales left open at the counter, so a later payment does not
    // lower it. Receivables look at balances of today: a negative balance is a debt, so -125.50
    // and -20 make 14550, and a customer in credit does not reduce it.
    expectFigures(
            "dashboard",
            { { "revenue",
                today.totalRevenue,
                sales("total")
                        - raw(QStringLiteral("SELECT SUM(amount) FROM x_refund WHERE day = ?"),
                              d) },
              { "on credit", today.totalDebt, sales("total - at_sale") },
              { "taken in", today.totalCollected, takenIn },
              { "receivables",
                today.totalReceivables,
                raw(QStringLiteral("SELECT CAST(ROUND(SUM(-balance) * 100) AS INTEGER) "
                                   "FROM main.customers WHERE balance < 0")) } });
    EXPECT_EQ(today.totalSales,
              raw(QStringLiteral("SELECT COUNT(*) FROM x_sale WHERE day = ?"), d));

    // The money the dashboard says came in is the day report's cash and card takings.
    const CashFlowSummary cash = dayReport(last).cashFlow;
    // The cash inflows include the opening float, which nobody paid in that day, so it comes off
    // before the four card takings are added. With inflows of 1700, an opening of 500 and 500 by
    // card the dashboard must say 1700.
    EXPECT_EQ(kurus(today.totalCollected),
              kurus(cash.cashInflows() - cash.openingCash + cash.cardSales + cash.orderDepositCard
                    + cash.orderDeliveryCard + cash.collectionCard));
}

TEST_F(ShopFiguresTest, TheXReportOfTheMonthPrintsTheRawRowsFigures)
{
    // One range serves the summary, the categories and the expected figures, so that they cannot
    // drift onto different periods.
    const DateRange month = DateRange::thisMonth();
    const ReportSummary summary = awaitTask(reports.getSummary(month), kFigureWaitMs);
    const QList<CategoryRevenue> categories
            = awaitTask(reports.getSaleCategoryRevenue(month), kFigureWaitMs);

    auto printing = std::make_shared<SqlitePrintingRepository>(gateway);
    PrinterDeviceProfile printer;
    printer.id = QStringLiteral("p1");
    printer.name = QStringLiteral("Kasa");
    printer.language = PrinterLanguage::escPos;
    printer.transport = PrinterTransportKind::tcp;
    printer.transportConfig = Json { { "host", "127.0.0.1" }, { "port", 9100 } };
    printer.enabled = true;
    printer.createdAt = clock->now();
    printer.updatedAt = clock->now();
    // The device and a route to it are stored before the report is queued. The one route is for
    // receipts, and the X report is queued with no route of its own.
    printing->saveDevice(printer);
    printing->saveRoute(PrinterRoute { PrintDocumentKind::receipt,
                                       QStringLiteral("p1"),
                                       QStringLiteral("receipt-default-v1"),
                                       clock->now() });
    // Queueing works with the other three collaborators left null, as the test needs the stored
    // job and not its printing.
    SqlitePrintingApplicationService queue(printing, nullptr, nullptr, nullptr);
    const PrintJobRecord job = awaitTask(
            queue.queueReport(QStringLiteral("X"),
                              summary,
                              categories,
                              Settings(QStringLiteral("YIL MARKET"), QString(), QString())));
    // Read back from the stored text, so the check covers what would go to the printer and not an
    // object in memory. The result is dereferenced at once, so the payload has to be valid JSON.
    const Json payload = *json::parse(job.payloadJson.toUtf8());

    const std::vector<QString> period { key(month.start.date()), key(month.end.date()) };
    const qint64 count
            = raw(QStringLiteral("SELECT COUNT(*) FROM x_sale WHERE day BETWEEN ? AND ?"), period);
    // The printed total is net of refunds while paid and debt are not, so they need not add up:
    // sales of 100000 with 70000 paid and 30000 open and refunds of 10000 print a total of 90000.
    const qint64 revenue
            = raw(QStringLiteral("SELECT SUM(total) FROM x_sale WHERE day BETWEEN ? AND ?"), period)
            - raw(QStringLiteral("SELECT SUM(amount) FROM x_refund WHERE day BETWEEN ? AND ?"),
                  period);
    const qint64 debt = raw(
            QStringLiteral("SELECT SUM(total - at_sale) FROM x_sale WHERE day BETWEEN ? AND ?"),
            period);
    const Json &document = payload["document"];
    EXPECT_EQ(document["number"], "X RAPORU");
    EXPECT_EQ(kurus(document["total"].get<double>()), revenue);
    EXPECT_EQ(kurus(document["paid"].get<double>()),
              raw(QStringLiteral("SELECT SUM(at_sale) FROM x_sale WHERE day BETWEEN ? AND ?"),
                  period));
    // The debt is turned back into lira with two decimals and a point whatever the locale, so
    // 12345 reads "123.45".
    EXPECT_EQ(json::text(document, "notes"),
              QStringLiteral("%1 satış · Borç %2")
                      .arg(count)
                      .arg(QString::number(debt / 100.0, 'f', 2)));

    // One line per category of the month's sales, with the sales that hold it; orders take no
    // part in the till's report.
    SQLite::Statement lines(
            bare,
            QStringLiteral("SELECT p.category, SUM(si.subtotal_minor), COUNT(DISTINCT s.id) "
                           "FROM main.sale_items si JOIN x_sale s ON s.id = si.sale_id "
                           "JOIN main.products p ON p.id = si.product_id "
                           "WHERE s.day BETWEEN ? AND ? GROUP BY p.category "
                           "ORDER BY 2 DESC")
                    .toStdString());
    // Statement parameters count from 1, the vector from 0.
    lines.bind(1, period[0].toStdString());
    lines.bind(2, period[1].toStdString());
    std::size_t i = 0;
    const Json &items = payload["items"];
    // Query and payload are walked side by side by position, so the payload has to list its
    // categories by falling revenue, as the query does.
    while (lines.executeStep()) {
        // Must stop the test, because the next line would index past the end of the items.
        ASSERT_LT(i, items.size());
        const Json &item = items[i++];
        EXPECT_EQ(json::text(item, "name").toStdString(), lines.getColumn(0).getString());
        EXPECT_EQ(kurus(item["total"].get<double>()), lines.getColumn(1).getInt64());
        // The quantity is the number of sales that hold the category, not of pieces or lines: two
        // lines of one category in the same sale count once.
        EXPECT_EQ(item["quantity"].get<double>(), double(lines.getColumn(2).getInt64()));
    }
    // Catches the opposite case, items in the payload that the query did not yield.
    EXPECT_EQ(i, items.size());
}

// The count of a day is saved with the figures of that evening; payments taken later on one of
// that day's sales on the account, in cash and by card, count on the day they are taken and
// leave the saved day as it was.
TEST_F(ShopFiguresTest, ASavedDayKeepsItsFiguresWhenItsSalesArePaidLater)
{
    // Two days before the busy day, so that the payments made further down fall on a later day
    // than the count.
    const QDate saved = bench::kShopMonth.busyDay.addDays(-2);
    // Picks the largest credit sale of that day that is still open and has had no payment. The IS
    // NOT NULL is needed: with a single NULL in the list, NOT IN is never true and the query would
    // find nothing.
    SQLite::Statement open(bare,
                           "SELECT id, total - at_sale FROM x_sale WHERE day = ? "
                           "AND method = 'veresiye' AND at_sale < total "
                           "AND id NOT IN (SELECT reference_id FROM main.financial_transactions "
                           "WHERE type IN ('payment', 'collection') AND reference_id IS NOT NULL) "
                           "ORDER BY total DESC LIMIT 1");
    open.bind(1, key(saved).toStdString());
    ASSERT_TRUE(open.executeStep());
    const QString saleId = QString::fromStdString(open.getColumn(0).getString());
    const qint64 owed = open.getColumn(1).getInt64();
    open.reset(); // a statement left stepping would keep the bare connection on its snapshot
    // The test pays 60 and 40 lira, 10000 kuruş together, and the sale has to owe at least that
    // much.
    ASSERT_GE(owed, 10000);

    const EndOfDayReport before = dayReport(saved);
    // The counted cash is set equal to the expected cash, so the saved day has a difference of 0,
    // and that has to stay so after the payments.
    endOfDay.saveCashCount(key(saved),
                           before.cashFlow.expectedCash(),
                           before.cashFlow.expectedCash(),
                           before.cashFlow.openingCash);
    // Read again after saving, so that the later comparison starts from the day as it was stored.
    // The busy day is read here as well, while it is still without the two payments.
    const EndOfDayReport counted = dayReport(saved);
    const EndOfDayReport lastBefore = dayReport(bench::kShopMonth.busyDay);

    // Paid on the busy day through the sale detail, part in cash and part by card.
    Container box {
        { databaseProvider.overrideWithValue(
                  std::shared_ptr<LegacyDatabase>(&database, [](LegacyDatabase *) {})),
          sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
          syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})) }
    };
    // The controller works on the fixture's own database through the override above; the shared
    // pointer there has an empty deleter because the fixture keeps ownership.
    const auto sales = box.read(salesControllerProvider);
    // One payment by each method, in unequal amounts, so that a mix-up of cash and card would show
    // in the figures.
    sales->recordPartialPayment(QStringLiteral("cash"), saleId, std::nullopt, 60.0);
    sales->recordPartialPayment(QStringLiteral("card"), saleId, std::nullopt, 40.0);

    const EndOfDayReport after = dayReport(saved);
    // Here both sides come from the program: the day now against the day as saved. A payment
    // booked back to the day of its sale would move the collections and the cash or card totals.
    expectFigures("the saved day",
                  { { "cash sales", after.cashFlow.cashSales, kurus(counted.cashFlow.cashSales) },
                    { "card sales", after.cashFlow.cardSales, kurus(counted.cashFlow.cardSales) },
                    { "collections",
                      after.receivables.collectedToday,
                      kurus(counted.receivables.collectedToday) },
                    { "expected cash",
                      after.cashFlow.expectedCash(),
                      kurus(counted.cashFlow.expectedCash()) },
                    { "card terminal",
                      after.cashFlow.totalPosCard(),
                      kurus(counted.cashFlow.totalPosCard()) },
                    { "new receivables",
                      after.receivables.newReceivables,
                      kurus(counted.receivables.newReceivables) } });
    EXPECT_EQ(after.cashFlow.differenceCents(), 0);

    const EndOfDayReport last = dayReport(bench::kShopMonth.busyDay);
    // Differences, because the busy day has takings of its own: 60 lira are 6000 and 40 lira 4000.
    // Expected cash rises by the cash part alone, since the card part never enters the drawer.
    EXPECT_EQ(kurus(last.cashFlow.collectionCash - lastBefore.cashFlow.collectionCash), 6000);
    EXPECT_EQ(kurus(last.cashFlow.collectionCard - lastBefore.cashFlow.collectionCard), 4000);
    EXPECT_EQ(kurus(last.cashFlow.expectedCash() - lastBefore.cashFlow.expectedCash()), 6000);
    // Both days must also agree with the raw rows after the payments. For the saved day this works
    // because x_sale reads what was paid at the counter from the 'sale' row, while the payments
    // are rows of their own, dated on the day they were taken.
    expectFigures("the day of the payments", dayFigures(last, bench::kShopMonth.busyDay));
    expectFigures("the saved day, from its rows", dayFigures(after, saved));
}

} // namespace
} // namespace korvane::test
