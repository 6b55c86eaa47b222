#include "infrastructure/repositories/sqlite_dashboard_repository.h"

#include "infrastructure/report_service/report_figures_fixture.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class DashboardFiguresTest : public ReportFiguresTest
{
protected:
    SqliteDashboardRepository repository { reader() };
};

// Rows of yesterday, today and tomorrow, early and late in the local day, in every stored
// form: only today's count, whether the zone's offset moves their UTC date or not.
TEST_F(DashboardFiguresTest, TodayIsTheLocalDayOfEveryStoredForm)
{
    const QDate today = pinnedNow().date();
    const QList<QTime> times { QTime(0, 30), QTime(23, 59, 59, 700) };
    double expectedRevenue = 0.0;
    qint64 expectedSales = 0;
    int n = 0;
    for (StoredTime form : { StoredTime::localText, StoredTime::utcText, StoredTime::epochMs }) {
        for (int dayOffset : { -1, 0, 1 }) {
            for (const QTime &time : times) {
                const QDateTime when(today.addDays(dayOffset), time);
                const double amount = ++n;
                const QString id = QStringLiteral("%1-%2-%3")
                                           .arg(QLatin1String(storedTimeName(form)))
                                           .arg(dayOffset)
                                           .arg(time.hour());
                addSale(id, amount, amount, stored(when, form));
                addOrder(id, QStringLiteral("created"), amount, stored(when, form));
                if (dayOffset == 0) {
                    expectedRevenue += amount;
                    ++expectedSales;
                }
            }
        }
    }

    const DashboardSummary summary = awaitTask(repository.getTodaySummary());
    EXPECT_EQ(summary.totalSales, expectedSales);
    EXPECT_DOUBLE_EQ(summary.totalRevenue, expectedRevenue);
    const DashboardOrderSummary orders = awaitTask(repository.getOrderSummary());
    // An order dated tomorrow is not today's.
    EXPECT_EQ(orders.todayCount, expectedSales);
    EXPECT_DOUBLE_EQ(orders.todayRevenue, expectedRevenue);
    EXPECT_EQ(orders.newCount, n);
}

// Today's sales by the rule of every figure: the counted sales, less the goods taken back today
// (a refund sale without its record among them).
TEST_F(DashboardFiguresTest, OnlyCountedSalesMakeTodaysFiguresLessTheDaysReturns)
{
    const Json now = toIso8601String(pinnedNow());
    addSale(QStringLiteral("kept"), 100.0, 60.0, now);
    addSale(QStringLiteral("cancelled"), 1.0, 1.0, now, QStringLiteral("Cancelled"));
    addSale(QStringLiteral("iptal"), 2.0, 2.0, now, QStringLiteral("IPTAL"));
    addSale(QStringLiteral("İptal"), 32.0, 32.0, now, QStringLiteral("İptal"));
    addSale(QStringLiteral("refund"), 4.0, 4.0, now, QStringLiteral("Refund"));
    addSale(QStringLiteral("ref"), 8.0, 8.0, now, QStringLiteral("completed"), "ref-0001");
    addSale(QStringLiteral("deleted"), 16.0, 16.0, now, QStringLiteral("completed"), nullptr, 1);
    gateway.insert(QStringLiteral("customers"),
                   [&] {
                       Json c = customer(QStringLiteral("c1"));
                       c["balance"] = -75.5;
                       return c;
                   }());

    const DashboardSummary summary = awaitTask(repository.getTodaySummary());
    EXPECT_EQ(summary.totalSales, 1);
    EXPECT_DOUBLE_EQ(summary.totalRevenue, 100.0 - 4.0 - 8.0);
    EXPECT_DOUBLE_EQ(summary.totalDebt, 40.0);
    EXPECT_DOUBLE_EQ(summary.totalCollected, 60.0);
    EXPECT_DOUBLE_EQ(summary.totalReceivables, 75.5);
}

// The money taken in today: what today's sales took at the counter (whether or not the ledger
// has a row for them), order deposits, and the payments and collections taken today, on an
// earlier sale too. Refunds and a sale's own ledger row bring nothing in.
TEST_F(DashboardFiguresTest, TakenInIsWhatTheSalesTookAndTheDaysPayments)
{
    const Json now = toIso8601String(pinnedNow());
    const Json yesterday = toIso8601String(pinnedNow().addDays(-1));
    addSale(QStringLiteral("s1"), 100.0, 30.0, now);
    // Paid 15 today on a sale of yesterday: its paid amount holds the payment.
    addSale(QStringLiteral("s0"), 60.0, 15.0, yesterday);
    addOrder(QStringLiteral("o1"), QStringLiteral("created"), 200.0, now);
    const auto ledger = [&](const QString &id,
                            const char *type,
                            double amount,
                            double paid,
                            const Json &reference = nullptr) {
        gateway.insert(QStringLiteral("financial_transactions"),
                       Json { { "id", id },
                              { "type", type },
                              { "amount", amount },
                              { "paid_amount", paid },
                              { "reference_id", reference },
                              { "created_at", now } });
    };
    ledger(QStringLiteral("r1"), "refund", 50.0, 50.0);
    ledger(QStringLiteral("t1"), "sale", 100.0, 30.0, "s1");
    EXPECT_DOUBLE_EQ(awaitTask(repository.getTodaySummary()).totalCollected, 30.0);

    ledger(QStringLiteral("t2"), "collection", 45.0, 45.0);
    ledger(QStringLiteral("t3"), "payment", 25.0, 0.0);
    ledger(QStringLiteral("t4"), "sale", 200.0, 20.0, "o1");
    ledger(QStringLiteral("t5"), "payment", 15.0, 15.0, "s0");
    const DashboardSummary summary = awaitTask(repository.getTodaySummary());
    EXPECT_DOUBLE_EQ(summary.totalCollected, 30.0 + 45.0 + 20.0 + 15.0);
    EXPECT_DOUBLE_EQ(summary.totalDebt, 70.0);
}

TEST_F(DashboardFiguresTest, OrderStatusesFallIntoTheirBuckets)
{
    struct Case
    {
        const char *status;
        int bucket; // 0 new, 1 preparing, 2 shipped, 3 delivered, -1 none
    };
    const Case cases[]
            = { { "created", 0 },      { "pending", 0 },   { "Yeni", 0 },   { "preparing", 1 },
                { "HAZIRLANIYOR", 1 }, { "shipped", 2 },   { "yolda", 2 },  { "kargoda", 2 },
                { "delivered", 3 },    { "completed", 3 }, { "Teslim", 3 }, { "ready", -1 },
                { "cancelled", -1 },   { "iptal", -1 },    { "İptal", -1 }, { "Hazırlanıyor", 1 },
                { "TESLİM", 3 } };
    qint64 expected[4] = {};
    int n = 0;
    for (const Case &c : cases) {
        addOrder(QString::number(++n),
                 QString::fromUtf8(c.status),
                 10.0,
                 toIso8601String(pinnedNow()));
        if (c.bucket >= 0)
            ++expected[c.bucket];
    }
    // A deleted order counts nowhere; one without a total counts its lines today.
    addOrder(QStringLiteral("gone"), QStringLiteral("created"), 10.0,
             toIso8601String(pinnedNow()), 1);
    addProduct(QStringLiteral("p1"), QStringLiteral("ÇAY"), "İçecek");
    addOrder(QStringLiteral("lines"), QStringLiteral("ready"), nullptr,
             toIso8601String(pinnedNow()));
    addOrderLine(QStringLiteral("lines"), QStringLiteral("p1"), 2.0, 3.5);

    const DashboardOrderSummary summary = awaitTask(repository.getOrderSummary());
    EXPECT_EQ(summary.newCount, expected[0]);
    EXPECT_EQ(summary.preparingCount, expected[1]);
    EXPECT_EQ(summary.shippedCount, expected[2]);
    EXPECT_EQ(summary.deliveredCount, expected[3]);
    // Every live order of today, "ready" included; cancelled ones left out.
    EXPECT_EQ(summary.todayCount, n - 3 + 1);
    EXPECT_DOUBLE_EQ(summary.todayRevenue, (n - 3) * 10.0 + 7.0);

    const QList<DashboardRecentOrder> recent = awaitTask(repository.getRecentOrders(50));
    const auto lines = std::find_if(recent.begin(), recent.end(), [](const auto &o) {
        return o.id == QLatin1String("lines");
    });
    ASSERT_NE(lines, recent.end());
    EXPECT_EQ(lines->totalAmount, 0.0);
    EXPECT_EQ(lines->itemCount, 1);
    EXPECT_EQ(lines->customerName, QStringLiteral("Müşteri"));
}

// The feed's newest rows by the moment each stands for: a row stored as UTC text is not taken
// for the local time its digits read, and one stored as epoch milliseconds keeps its time.
TEST_F(DashboardFiguresTest, RecentRowsAreNewestFirstWhateverTheirStoredForm)
{
    const QDate today = pinnedNow().date();
    const QDateTime early(today, QTime(22, 0)), middle(today, QTime(23, 0)),
            late(today, QTime(23, 30));
    const struct
    {
        const char *id;
        QDateTime when;
        StoredTime form;
    } rows[] = { { "local", early, StoredTime::localText },
                 { "utc", late, StoredTime::utcText },
                 { "epoch", middle, StoredTime::epochMs } };
    for (const auto &row : rows) {
        addSale(QString::fromLatin1(row.id), 10.0, 10.0, stored(row.when, row.form));
        addOrder(QString::fromLatin1(row.id),
                 QStringLiteral("created"),
                 10.0,
                 stored(row.when, row.form));
    }
    QStringList sales, orders;
    for (const SaleEntity &sale : awaitTask(repository.getRecentSales(5)))
        sales << sale.id;
    const QList<DashboardRecentOrder> recent = awaitTask(repository.getRecentOrders(5));
    for (const DashboardRecentOrder &order : recent)
        orders << order.id;
    const QStringList newestFirst { "utc", "epoch", "local" };
    EXPECT_EQ(sales, newestFirst);
    EXPECT_EQ(orders, newestFirst);
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].createdAt, late);
    EXPECT_EQ(recent[1].createdAt, middle);
}

TEST_F(DashboardFiguresTest, UnreadableOrdersGiveZerosAndNoList)
{
    addOrder(QStringLiteral("o1"), QStringLiteral("created"), 10.0, toIso8601String(pinnedNow()));
    gateway.execute(QStringLiteral("ALTER TABLE orders RENAME TO orders_away"));

    EXPECT_EQ(awaitTask(repository.getOrderSummary()), DashboardOrderSummary::zero());
    EXPECT_TRUE(awaitTask(repository.getRecentOrders(5)).isEmpty());
    EXPECT_THROW(awaitTask(repository.getCategoryShares()), std::exception);
}

TEST_F(DashboardFiguresTest, CategorySharesAndTopProductsOfTheWindow)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("ÇAY"), "İçecek");
    addProduct(QStringLiteral("p2"), QStringLiteral("SİMİT"), "  ");
    const QDateTime now = pinnedNow();
    addSale(QStringLiteral("s1"), 75.0, 75.0, toIso8601String(now.addDays(-29)));
    addSaleLine(QStringLiteral("s1"), QStringLiteral("p1"), 1.0, 50.0);
    addSaleLine(QStringLiteral("s1"), QStringLiteral("p2"), 1.0, 25.0);
    // Outside the window, cancelled, and a product gone from the catalogue.
    addSale(QStringLiteral("old"), 900.0, 900.0, toIso8601String(now.addDays(-30)));
    addSaleLine(QStringLiteral("old"), QStringLiteral("p1"), 1.0, 900.0);
    addSale(QStringLiteral("x"), 900.0, 900.0, toIso8601String(now), QStringLiteral("iptal"));
    addSaleLine(QStringLiteral("x"), QStringLiteral("p1"), 1.0, 900.0);
    gateway.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    addSale(QStringLiteral("s2"), 25.0, 25.0, toIso8601String(now));
    addSaleLine(QStringLiteral("s2"), QStringLiteral("gone"), 1.0, 25.0);
    addOrder(QStringLiteral("o1"), QStringLiteral("delivered"), 100.0, toIso8601String(now));
    addOrderLine(QStringLiteral("o1"), QStringLiteral("p1"), 2.0, 50.0);

    const QList<DashboardCategoryShare> shares = awaitTask(repository.getCategoryShares());
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares[0], (DashboardCategoryShare { QStringLiteral("İçecek"), 150.0, 75.0 }));
    EXPECT_EQ(shares[1], (DashboardCategoryShare { QStringLiteral("Genel"), 50.0, 25.0 }));

    const QList<DashboardProductPerformance> top = awaitTask(repository.getTopProducts(5));
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0], (DashboardProductPerformance { QStringLiteral("ÇAY"), 150.0, 1 }));
    EXPECT_EQ(top[1], (DashboardProductPerformance { QStringLiteral("SİMİT"), 25.0, 2 }));
}

TEST_F(DashboardFiguresTest, LowStockListsTheFewestActiveProducts)
{
    for (int i = 0; i < 8; ++i)
        addProduct(QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i), "Genel", 7 - i);
    addProduct(QStringLiteral("off"), QStringLiteral("OFF"), "Genel", 0, 0);

    const QList<ProductEntity> low = awaitTask(repository.getLowStockProducts(5, 5));
    QStringList ids;
    for (const ProductEntity &p : low)
        ids << p.id;
    EXPECT_EQ(ids, (QStringList { "p7", "p6", "p5", "p4", "p3" }));
}

} // namespace
} // namespace korvane::test
