// The report figures over real legacy files: which source a summary takes, the daily series,
// the product, category, VAT and aging figures of one period, and the reader's rules for a
// closed or failing database.

#include "domain/services/telemetry_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "report_figures_fixture.h"
#include "support/telemetry_capture.h"

#include <QThread>

namespace korvane::test {
namespace {

QDateTime at(int m, int d, int h = 12)
{
    return QDateTime(QDate(2026, m, d), QTime(h, 0));
}

DateRange days(int m, int first, int last)
{
    return DateRange::custom(at(m, first), at(m, last));
}

Json localText(int m, int d, int h = 12)
{
    return json::toIso8601(at(m, d, h));
}

struct SummaryCase
{
    const char *name;
    int day; // of March; each case has a day of its own
    double revenue;
    qint64 sales;
    double debt;
    double collected;
};

// Every sale of the period counts, whatever its method and whether the ledger has a row for it
// (only the sales on the account have one), less the goods taken back on the period's days; what
// is paid later on a sale counts on the day it is taken, never in its sale's figures.
TEST_F(ReportFiguresTest, EverySaleOfThePeriodCountsLessItsReturns)
{
    addCustomer("c1", "Ali", localText(1, 1));
    // Day 2: a karma sale on the account, with its ledger row, and a cash sale without one.
    addSale("a1", 100.0, 60.0, localText(3, 2));
    addLedger("sale", 100.0, 60.0, localText(3, 2), "c1", "a1");
    addSale("a2", 50.0, 50.0, stored(at(3, 2, 15), Stored::utc));
    // Day 3: a sale on the account paid 30 the next day; its paid amount holds the payment.
    addSale("b1", 80.0, 30.0, localText(3, 3));
    addLedger("sale", 80.0, 0.0, localText(3, 3), "c1", "b1");
    addLedger("payment", 30.0, 30.0, localText(3, 4), "c1", "b1");
    // Day 4: a cash sale, and returns of the day: one of a day-2 sale, one as a refund sale
    // without its record.
    addSale("c1", 45.0, 45.0, localText(3, 4));
    addRefund("a2", 20.0, localText(3, 4, 18));
    addSale("ref1", -15.0, -15.0, localText(3, 4), QStringLiteral("completed"), "REF-0001");
    // Day 5: no sales: cancelled in any spelling, refunded, deleted.
    addSale("x1", 500.0, 500.0, localText(3, 5), QStringLiteral("İptal"));
    addSale("x2", 500.0, 500.0, localText(3, 5), QStringLiteral("IPTAL"));
    addSale("x3", 500.0, 500.0, localText(3, 5), QStringLiteral("Cancelled"));
    addSale("x4", 500.0, 500.0, localText(3, 5), QStringLiteral("completed"), nullptr, 1);
    addLedger("refund", 500.0, 0.0, localText(3, 5));

    const std::vector<SummaryCase> cases {
        { "every method", 2, 150.0, 2, 40.0, 110.0 },
        { "paid later", 3, 80.0, 1, 80.0, 0.0 },
        { "returns of the day", 4, 45.0 - 20.0 - 15.0, 1, 0.0, 45.0 },
        { "no sales", 5, 0.0, 0, 0.0, 0.0 },
        { "empty", 6, 0.0, 0, 0.0, 0.0 },
    };
    for (const SummaryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const DateRange range = days(3, c.day, c.day);
        const ReportSummary s = await(repo.getSummary(range));
        EXPECT_DOUBLE_EQ(s.totalRevenue, c.revenue);
        EXPECT_EQ(s.totalSales, c.sales);
        EXPECT_DOUBLE_EQ(s.totalDebt, c.debt);
        EXPECT_DOUBLE_EQ(s.totalCollected, c.collected);
        EXPECT_DOUBLE_EQ(s.averageBasket, c.sales ? c.revenue / double(c.sales) : 0.0);
        EXPECT_EQ(s.range, range);
    }
    const ReportSummary all = await(repo.getSummary(days(3, 1, 6)));
    EXPECT_DOUBLE_EQ(all.totalRevenue, 150.0 + 80.0 + 10.0);
    EXPECT_EQ(all.totalSales, 4);
}

TEST_F(ReportFiguresTest, NewCustomersAreTheActiveOnesCreatedInThePeriod)
{
    addCustomer("n1", "Ayşe", localText(3, 6, 23));
    addCustomer("n2", "Mehmet", stored(at(3, 6, 1), Stored::utc));
    addCustomer("n3", "Pasif", localText(3, 6), 0);
    addCustomer("n4", "Sonraki", localText(3, 7, 0));
    // The walk-in customer is written with a new file: on a shop's first day it is no one new.
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET created_at = ? WHERE id = ''"),
                      { localText(3, 6, 9) });
    addSale("s1", 100.0, 100.0, localText(3, 6));
    addSale("s2", 0.0, 0.0, localText(3, 6));
    addSale("s3", 0.0, 0.0, localText(3, 6));

    const ReportSummary s = await(repo.getSummary(days(3, 6, 6)));
    EXPECT_EQ(s.newCustomers, 2);
    EXPECT_DOUBLE_EQ(s.averageBasket, 100.0 / 3.0);
}

TEST_F(ReportFiguresTest, DailySeriesIsTheSummaryRuleDayByDay)
{
    addCustomer("c1", "Ali", localText(1, 1));
    addSale("a1", 100.0, 40.0, localText(3, 10));
    addSale("a2", 20.0, 20.0, stored(at(3, 10, 18), Stored::epochMs));
    // The ledger's rows of a day's sales on the account change nothing: every sale counts.
    addSale("b1", 999.0, 0.0, localText(3, 11));
    addLedger("sale", 999.0, 0.0, localText(3, 11, 9), "c1", "b1");
    addLedger("cancellation", 10.0, 0.0, localText(3, 11, 11));
    addRefund("b1", 9.0, localText(3, 11, 17));
    // A day of returns only.
    addRefund("a1", 30.0, localText(3, 12));
    addSale("c1", 70.0, 0.0, stored(at(3, 13, 8), Stored::utc));
    addSale("x1", 500.0, 0.0, localText(3, 13), QStringLiteral("İptal"));
    addSale("o1", 5.0, 5.0, localText(3, 20));

    const QList<DailyRevenue> series = await(repo.getDailyRevenue(days(3, 10, 13)));
    const QList<DailyRevenue> expected {
        { at(3, 10, 0), 120.0, 2, 60.0 },
        { at(3, 11, 0), 990.0, 1, 999.0 },
        { at(3, 12, 0), -30.0, 0, 0.0 },
        { at(3, 13, 0), 70.0, 1, 70.0 },
    };
    EXPECT_EQ(series, expected);
    EXPECT_TRUE(await(repo.getDailyRevenue(days(3, 14, 19))).isEmpty());
}

TEST_F(ReportFiguresTest, ADayKeyThatIsNoDateCostsOnlyThatDay)
{
    TelemetryCapture log(TelemetryService::instance());
    addSale("a1", 10.0, 10.0, localText(3, 10));
    addSale("bad", 99.0, 99.0, "2026-03-1x 10:00");

    const QList<DailyRevenue> series = await(repo.getDailyRevenue(days(3, 1, 31)));
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0].date, at(3, 10, 0));
    processEvents();
    ASSERT_EQ(log.named(QStringLiteral("report_daily_revenue_bad_day")).size(), 1u);
}

// One period holding every kind of line the product, category and VAT figures meet.
class ReportPeriodFixture : public ReportFiguresTest
{
protected:
    void SetUp() override
    {
        ReportFiguresTest::SetUp();
        gateway.execute(QStringLiteral("CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT)"));
        gateway.rawInsert(QStringLiteral("INSERT INTO categories (id, name) VALUES (7, ?)"),
                          { "Şarküteri" });
        addProduct("p1", "Elma", "Meyve", 20);
        gateway.rawUpdate(
                QStringLiteral("UPDATE products SET sale_type = 'weighed' WHERE id = 'p1'"));
        addProduct("p2", "Peynir", "7", 10);
        addProduct("p3", "Un", "  Meyve ", nullptr);
        addProduct("p4", "Limon", "meyve", 20);
        addProduct("gone", "Silinen", "Meyve", 20);

        addSale("s1", 200.0, 200.0, localText(3, 10));
        addSaleLine("s1", "p1", 0.75, 120.0);
        addSaleLine("s1", "p3", 1.0, 30.0);
        addSaleLine("s1", "p3", 2.0, 10.0);
        addSale("s2", 62.0, 62.0, stored(at(3, 11, 10), Stored::utc));
        addSaleLine("s2", "p2", 3.0, 55.0);
        addSaleLine("s2", "gone", 1.0, 7.0);
        addSale("s3", 8.0, 8.0, localText(3, 12));
        addSaleLine("s3", "p4", 2.0, 8.0);
        addOrder("o1", localText(3, 12), QStringLiteral("ready"));
        addOrderLine("o1", "p1", 0.5, 40.0);
        // Left out: a refund sale, cancelled orders (the Turkish way too), a deleted order, a sale
        // of the next month.
        addSale("x1", 999.0, 999.0, localText(3, 10), QStringLiteral("refund"));
        addSaleLine("x1", "p1", 5.0, 999.0);
        addOrder("x2", localText(3, 10), QStringLiteral("Cancelled"));
        addOrderLine("x2", "p2", 10.0, 10.0);
        addOrder("x5", localText(3, 10), QStringLiteral("İptal"));
        addOrderLine("x5", "p2", 10.0, 10.0);
        addOrder("x3", localText(3, 10), QStringLiteral("delivered"), 1);
        addOrderLine("x3", "p2", 10.0, 10.0);
        addSale("x4", 500.0, 500.0, localText(4, 1));
        addSaleLine("x4", "p2", 1.0, 500.0);

        // The product is removed after it was sold, as an old file without the constraint has
        // it.
        gateway.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        gateway.rawDelete(QStringLiteral("DELETE FROM products WHERE id = 'gone'"));
        gateway.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    }

    static void expectCategories(const QList<CategoryRevenue> &categories,
                                 const QList<CategoryRevenue> &expected)
    {
        ASSERT_EQ(categories.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(categories[i].name, expected[i].name);
            EXPECT_DOUBLE_EQ(categories[i].revenue, expected[i].revenue);
            EXPECT_EQ(categories[i].count, expected[i].count);
            EXPECT_DOUBLE_EQ(categories[i].sharePercent, expected[i].sharePercent);
        }
    }

    const DateRange march = days(3, 1, 31);
};

TEST_F(ReportPeriodFixture, TopProductsSumSalesAndOrders)
{
    const QList<ProductPerformance> top = await(repo.getTopProducts(march));
    // The weighed apples keep their fraction (0,75 + 0,5 kg); each product counts in its unit.
    const QList<ProductPerformance> expected {
        { "p1", "Elma", "Meyve", 1.25, 140.0, 1, "kg" },
        { "p2", "Peynir", "Şarküteri", 3, 55.0, 2, "adet" },
        { "p3", "Un", "  Meyve ", 3, 40.0, 3, "adet" },
        { "p4", "Limon", "meyve", 2, 8.0, 4, "adet" },
        { "gone", "Bilinmeyen Ürün", "Genel", 1, 7.0, 5, "adet" },
    };
    EXPECT_EQ(top, expected);
    EXPECT_EQ(await(repo.getTopProducts(march, 2)), expected.mid(0, 2));

    // Without a categories row the stored id is shown.
    gateway.execute(QStringLiteral("DROP TABLE categories"));
    EXPECT_EQ(await(repo.getTopProducts(march, 2))[1].categoryName, QStringLiteral("7"));
}

TEST_F(ReportPeriodFixture, CategoriesGroupTheTrimmedStoredValue)
{
    const QList<CategoryRevenue> categories = await(repo.getCategoryRevenue(march));
    const double sum = 140.0 + 40.0 + 55.0 + 8.0 + 7.0;
    const QList<CategoryRevenue> expected {
        // s1's three lines and o1's line: two sources.
        { "Meyve", 180.0, 2, 180.0 / sum * 100.0 },
        { "7", 55.0, 1, 55.0 / sum * 100.0 },
        { "meyve", 8.0, 1, 8.0 / sum * 100.0 },
        { "Genel", 7.0, 1, 7.0 / sum * 100.0 },
    };
    expectCategories(categories, expected);
    EXPECT_TRUE(await(repo.getCategoryRevenue(days(2, 1, 28))).isEmpty());
}

// The till's X and Z reports print the period's sales by category: the orders taken in the
// period are no sales of the till.
TEST_F(ReportPeriodFixture, TheTillsCategoriesAreThePeriodsSalesAlone)
{
    const QList<CategoryRevenue> categories = await(repo.getSaleCategoryRevenue(march));
    const double sum = 160.0 + 55.0 + 8.0 + 7.0;
    const QList<CategoryRevenue> expected {
        { "Meyve", 160.0, 1, 160.0 / sum * 100.0 },
        { "7", 55.0, 1, 55.0 / sum * 100.0 },
        { "meyve", 8.0, 1, 8.0 / sum * 100.0 },
        { "Genel", 7.0, 1, 7.0 / sum * 100.0 },
    };
    expectCategories(categories, expected);
}

TEST_F(ReportPeriodFixture, VatBaseOfCountedSaleLinesOfExistingProducts)
{
    std::map<double, std::pair<double, double>> byRate;
    for (const Json &row : await(repo.getVatBreakdown(march.start, march.end)))
        byRate[row["vat_rate"].get<double>()]
                = { row["taxable_amount"].get<double>(), row["vat_amount"].get<double>() };
    ASSERT_EQ(byRate.size(), 3u);
    EXPECT_DOUBLE_EQ(byRate[20].first, 100.0 + 8.0 / 1.2);
    EXPECT_DOUBLE_EQ(byRate[20].second, 20.0 + (8.0 - 8.0 / 1.2));
    EXPECT_DOUBLE_EQ(byRate[10].first, 50.0);
    EXPECT_NEAR(byRate[10].second, 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(byRate[0].first, 40.0);
    EXPECT_DOUBLE_EQ(byRate[0].second, 0.0);
    EXPECT_TRUE(await(repo.getVatBreakdown(at(2, 1), at(2, 28))).empty());
}

// A past sale's VAT is that of the line as sold where the file's lines keep their rate; a line
// without one is taken at its product's rate of today, and the row counts it so the report can
// say so.
TEST_F(ReportPeriodFixture, VatOfALineAsSoldWhereTheLineKeepsItsRate)
{
    const auto byRate = [&] {
        std::map<qint64, std::pair<double, qint64>> rows;
        for (const Json &row : await(repo.getVatBreakdown(march.start, march.end)))
            rows[row["vat_rate"].get<qint64>()] = { row["taxable_amount"].get<double>(),
                                                    row["lines_at_current_rate"].get<qint64>() };
        return rows;
    };
    // No line keeps a rate: every line is at today's rate and says so.
    EXPECT_EQ(byRate()[20].second, 2);

    gateway.execute(QStringLiteral("ALTER TABLE sale_items ADD COLUMN vat_rate INTEGER"));
    // Elma was sold at 10 and is at 1 today; the deleted product's line kept its 20.
    gateway.rawUpdate(
            QStringLiteral("UPDATE sale_items SET vat_rate = 10 WHERE product_id = 'p1'"));
    gateway.rawUpdate(
            QStringLiteral("UPDATE sale_items SET vat_rate = 20 WHERE product_id = 'gone'"));
    gateway.rawUpdate(QStringLiteral("UPDATE products SET vat = 1 WHERE id = 'p1'"));
    const auto rows = byRate();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows.at(10).first, 120.0 / 1.1 + 50.0);
    EXPECT_EQ(rows.at(10).second, 1); // Peynir, at today's 10
    EXPECT_DOUBLE_EQ(rows.at(20).first, 8.0 / 1.2 + 7.0 / 1.2);
    EXPECT_EQ(rows.at(20).second, 1); // Limon
    EXPECT_DOUBLE_EQ(rows.at(0).first, 40.0);
    EXPECT_EQ(rows.at(0).second, 2); // Un's two lines
}

TEST_F(ReportFiguresTest, AgingAgesWhatIsStillOwedByItsNewestDebtsOldestPaidFirst)
{
    const QDateTime now(QDate(2026, 4, 10), QTime(12, 0));
    auto clock = std::make_shared<ManualClock>(now);
    ScopedClock installed(clock);
    // Local text is aged as if it were UTC, so the zone's offset decides the day boundary:
    // an hour inside it and an hour past it.
    const int offsetHours = now.offsetFromUtc() / 3600;
    const auto ago = [&](int d, int h) { return json::toIso8601(now.addDays(-d).addSecs(-h * 3600)); };

    addCustomer("c1", "  Ali  ", localText(1, 1));
    addLedger("sale", 100.0, 0.0, ago(31, offsetHours - 1), "c1");
    addLedger("sale", 50.0, 0.0, ago(31, offsetHours + 1), "c1");
    // Paid all but 30 since: the 80 of the oldest sale is settled first.
    addCustomer("c2", "Veli", localText(1, 1));
    addLedger("sale", 80.0, 0.0, ago(100, 0), "c2");
    addLedger("sale", 30.0, 0.0, ago(10, 0), "c2");
    // Paid up: not a debtor, whatever the ledger's sale rows say.
    addCustomer("c3", "Can", localText(1, 1));
    addLedger("sale", 40.0, 0.0, ago(5, 0), "c3");
    addCustomer("c6", "Ece", localText(1, 1));
    addLedger("sale", 20.0, 0.0, stored(now.addDays(-120), Stored::utc), "c6");
    addLedger("sale", 15.0, 15.0, ago(1, 0), "c6");
    // Known only from the balance: as old as the account; an inactive one is not listed.
    addCustomer("c4", "", localText(1, 1));
    addCustomer("c5", "Pasif", localText(1, 1), 0);
    // Debts written by hand age like sales: what is still owed is the newest of them.
    addCustomer("c7", "Manuel", localText(1, 1));
    addLedger("manual_debt", 40.0, 0.0, ago(70, 0), "c7");
    addLedger("manual_debt", 25.0, 0.0, ago(5, 0), "c7");
    addLedger("collection", 10.0, 10.0, ago(3, 0), "c7");
    setBalance("c1", -150.0);
    setBalance("c2", -30.0);
    setBalance("c3", 0.0);
    setBalance("c6", -20.0);
    setBalance("c4", -50.0);
    setBalance("c5", -70.0);
    setBalance("c7", -55.0);

    const QList<DebtAgingRow> expected {
        { "Bilinmeyen", 0.0, 0.0, 0.0, 50.0 }, { "Ece", 0.0, 0.0, 0.0, 20.0 },
        { "Manuel", 25.0, 0.0, 30.0, 0.0 },    { "Ali", 100.0, 50.0, 0.0, 0.0 },
        { "Veli", 30.0, 0.0, 0.0, 0.0 },
    };
    EXPECT_EQ(await(repo.getDebtAging()), expected);

    // The buckets follow the program's clock, not the machine's.
    clock->set(now.addDays(60));
    const QList<DebtAgingRow> later = await(repo.getDebtAging());
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later[0].customerName, QStringLiteral("Ali"));
    EXPECT_DOUBLE_EQ(later[0].days61to90, 100.0);
    EXPECT_DOUBLE_EQ(later[0].daysOver90, 50.0);
}

TEST_F(ReportFiguresTest, AClosedDatabaseAnswersNoRowsAndAFailingStatementIsLogged)
{
    addSale("a1", 10.0, 10.0, localText(3, 10));
    addCustomer("c1", "Ali", localText(1, 1));
    setBalance("c1", -5.0);
    const DateRange march = days(3, 1, 31);

    TelemetryCapture log(TelemetryService::instance());
    gateway.execute(QStringLiteral("ALTER TABLE customers RENAME TO customers_away"));
    EXPECT_THROW(await(repo.getSummary(march)), SqliteException);
    gateway.execute(QStringLiteral("ALTER TABLE customers_away RENAME TO customers"));
    processEvents();
    EXPECT_EQ(log.named(QStringLiteral("error:sqlite_gateway:rawQuery")).size(), 1u);

    database.close();
    EXPECT_THROW(await(repo.getSummary(march)), DatabaseClosedException);
    EXPECT_TRUE(await(repo.getDailyRevenue(march)).isEmpty());
    EXPECT_TRUE(await(repo.getTopProducts(march)).isEmpty());
    EXPECT_TRUE(await(repo.getCategoryRevenue(march)).isEmpty());
    EXPECT_TRUE(await(repo.getDebtAging()).isEmpty());
    EXPECT_TRUE(await(repo.getVatBreakdown(march.start, march.end)).empty());
    processEvents();
    EXPECT_EQ(log.named(QStringLiteral("error:sqlite_gateway:rawQuery")).size(), 1u);
}

TEST_F(ReportFiguresTest, ReadJobsRunOffTheGuiThreadOnAConnectionThatCannotWrite)
{
    addSale("a1", 10.0, 10.0, localText(3, 10));
    const auto reader = ReportReadConnection::forGateway(gateway);
    QThread *const gui = QThread::currentThread();

    const auto seen = await(reader->run([gui](ReportReader &r) {
        return std::pair(QThread::currentThread() != gui,
                         r.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sales")).size());
    }));
    EXPECT_TRUE(seen.first);
    EXPECT_EQ(seen.second, 1u);

    TelemetryCapture log(TelemetryService::instance());
    EXPECT_THROW(await(reader->run([](ReportReader &r) {
                     return r.rawQuery(QStringLiteral("DELETE FROM sales RETURNING id")).size();
                 })),
                 SqliteException);
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    // A job's own failure is not the database's.
    EXPECT_THROW(await(reader->run([](ReportReader &) -> int {
                     throw std::runtime_error("not a statement");
                 })),
                 std::runtime_error);
    processEvents();
    EXPECT_EQ(log.named(QStringLiteral("error:sqlite_gateway:rawQuery")).size(), 1u);
}

} // namespace
} // namespace korvane::test
