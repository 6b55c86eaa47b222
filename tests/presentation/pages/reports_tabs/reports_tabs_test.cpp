/*
 * Tests two report tabs, the product ranking and the receivables, first through their free rule
 * functions and then as widgets fed from a real SQLite report repository. A wrapper around that
 * repository sits in the provider container, so a test can make two of its reads fail. The widget
 * tests mostly seed rows, build a tab, wait until a slot holds the expected widget class, and only
 * then cast the slot's widget and read its labels. Results stay with the providers between tabs,
 * so new data or a changed failure flag shows only after an invalidation, a retry, a refresh or a
 * different date range.
 */
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "presentation/pages/reports/reports_products_tab.h"
#include "presentation/pages/reports/reports_receivables_tab.h"

#include "infrastructure/report_service/report_figures_fixture.h"
#include "presentation/widgets/product_image.h"
#include "providers/reports/report_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane::test {
namespace {

// Only neighbouring ranks are compared on the podium: 1 against 2, 2 against 3, and 3 against the
// green that every rank from 4 on shares.
TEST(ReportsProductsTabRulesTest, RankBadgesAndBarShares)
{
    const QColor darkGold = reportsProductRankColor(1);
    EXPECT_NE(darkGold, reportsProductRankColor(2));
    EXPECT_NE(reportsProductRankColor(2), reportsProductRankColor(3));
    EXPECT_NE(reportsProductRankColor(3), ReportColors::green());
    for (const qint64 rank : { 4, 5, 10 })
        EXPECT_EQ(reportsProductRankColor(rank), ReportColors::green()) << rank;

    // The share is revenue over the largest revenue, so 50 of 200 gives 0.25 and the leader itself
    // gives 1. A largest value of 0 must give 0 instead of a division by zero, and a negative
    // revenue stops at 0, since a bar has no length below empty.
    const struct
    {
        double revenue;
        double largest;
        double share;
    } cases[] = { { 50, 200, 0.25 }, { 200, 200, 1 }, { 0, 0, 0 }, { 10, 0, 0 }, { -5, 100, 0 } };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(reportsProductBarShare(c.revenue, c.largest), c.share) << c.revenue;
}

// The oldest bucket holding any money decides the status, however small the sum: 0.01 over 90 days
// makes row "d" critical although its younger buckets hold more.
TEST(ReportsReceivablesRulesTest, StatusesFollowTheOldestBucket)
{
    // The four amounts of a row run from the youngest bucket to the oldest: 0–30, 31–60, 61–90 and
    // over 90 days.
    const struct
    {
        DebtAgingRow row;
        ReceivablesStatus status;
    } cases[] = {
        { { "a", 100, 0, 0, 0 }, ReceivablesStatus::current },
        { { "b", 0, 0, 0.01, 0 }, ReceivablesStatus::overdue },
        { { "c", 0, 5, 0, 0 }, ReceivablesStatus::overdue },
        { { "d", 0, 5, 5, 0.01 }, ReceivablesStatus::critical },
    };
    for (const auto &c : cases)
        EXPECT_EQ(receivablesStatus(c.row), c.status) << c.row.customerName.toStdString();
    EXPECT_EQ(receivablesStatusColor(ReceivablesStatus::critical), ReportColors::red());
    EXPECT_EQ(receivablesStatusColor(ReceivablesStatus::current), ReportColors::green());

    // Four different amounts, so a bucket paired with the wrong column would show up as a wrong
    // number.
    const auto buckets = receivablesBuckets(DebtAgingRow { "x", 1, 2, 3, 4 });
    ASSERT_EQ(buckets.size(), 4);
    EXPECT_EQ(buckets.at(0).label, QStringLiteral("0–30 gün"));
    EXPECT_EQ(buckets.at(3).label, QStringLiteral("90+ gün"));
    EXPECT_DOUBLE_EQ(buckets.at(2).amount, 3);
    EXPECT_EQ(buckets.at(3).color, ReportColors::red());
    // The limit belongs to the wide layout: 600 still gets four columns, 599 gets two.
    EXPECT_EQ(receivablesTileColumns(600), 4);
    EXPECT_EQ(receivablesTileColumns(599), 2);
}

// Only the over-90 bucket and the total count. "big total" (310) and "small total" (10) tie at 10
// over 90 days, so the total parts them. "late, small" comes last with its 20, behind 5000 that is
// not late at all, because money in the 61–90 bucket earns no precedence.
TEST(ReportsReceivablesRulesTest, DebtorsSortByOver90ThenByTotal)
{
    const QList<DebtAgingRow> rows {
        { "small total", 0, 0, 0, 10 }, { "no overdue, large", 5000, 0, 0, 0 },
        { "big total", 300, 0, 0, 10 }, { "most overdue", 0, 0, 0, 50 },
        { "late, small", 0, 0, 20, 0 },
    };
    QStringList names;
    for (const DebtAgingRow &row : receivablesSorted(rows))
        names.append(row.customerName);
    EXPECT_EQ(names,
              (QStringList { "most overdue",
                             "big total",
                             "small total",
                             "no overdue, large",
                             "late, small" }));
    // The provider's list is left as it was.
    EXPECT_EQ(rows.first().customerName, QStringLiteral("small total"));
}

// The real figures, failing the two the tabs read on demand.
class FailableTabsRepository final : public IReportRepository
{
public:
    explicit FailableTabsRepository(std::shared_ptr<IReportRepository> real)
        : m_real(std::move(real))
    { }

    // Both flags may be switched between reads. A read looks at its flag once, at its start, so a
    // later switch counts from the next read on.
    bool failProducts = false;
    bool failDebts = false;
    // Raised before the outcome is known, so failed reads are counted as well.
    int productReads = 0;

    // The plain overrides are not coroutines: they hand back the real repository's task as it is,
    // so its result and its errors pass through unchanged.
    QCoro::Task<ReportSummary> getSummary(DateRange range) override
    {
        return m_real->getSummary(range);
    }
    QCoro::Task<QList<DailyRevenue>> getDailyRevenue(DateRange range) override
    {
        return m_real->getDailyRevenue(range);
    }
    QCoro::Task<QList<ProductPerformance>> getTopProducts(DateRange range, int limit) override
    {
        ++productReads;
        // Copied before the co_await, because a test may switch the flag while the real read is
        // still pending.
        const bool fail = failProducts;
        // The real read runs even when a failure is due, so the error arrives as late as a result
        // would and the tab passes through its loading state first.
        auto rows = co_await m_real->getTopProducts(range, limit);
        // Thrown inside the coroutine, so the exception is kept in the task and reaches whoever
        // awaits it, not the caller that started the read.
        if (fail)
            throw std::runtime_error("database is locked");
        co_return rows;
    }
    QCoro::Task<QList<CategoryRevenue>> getCategoryRevenue(DateRange range) override
    {
        return m_real->getCategoryRevenue(range);
    }
    QCoro::Task<QList<CategoryRevenue>> getSaleCategoryRevenue(DateRange range) override
    {
        return m_real->getSaleCategoryRevenue(range);
    }
    QCoro::Task<QList<DebtAgingRow>> getDebtAging() override
    {
        // Sampled ahead of the await for the same reason as in getTopProducts.
        const bool fail = failDebts;
        auto rows = co_await m_real->getDebtAging();
        if (fail)
            throw std::runtime_error("database is locked");
        co_return rows;
    }
    QCoro::Task<std::vector<Json>> getVatBreakdown(QDateTime start, QDateTime end) override
    {
        return m_real->getVatBreakdown(start, end);
    }

private:
    std::shared_ptr<IReportRepository> m_real;
};

class ReportsTabsTest : public ReportFiguresTest
{
protected:
    // The container takes the wrapper under its interface type, while the fixture keeps the
    // concrete pointer to reach the flags and the counter. The container's initializer reads
    // repository, so repository has to be declared first.
    ReportsTabsTest()
        : repository(std::make_shared<FailableTabsRepository>(
                std::make_shared<SqliteReportRepository>(reader())))
        , container({ ownDatabase(),
                      reportRepositoryProvider.overrideWithValue(
                              std::shared_ptr<IReportRepository>(repository)) })
    { }

    // Five products sold this month, the fifth since taken out of the catalogue (the sale lines
    // keep their rows, so it stays as an inactive row).
    void seedProducts()
    {
        const QDateTime now = pinnedNow();
        const struct
        {
            const char *id;
            const char *name;
            const char *category;
            double quantity;
            double revenue;
        } sold[] = {
            { "p1", "Simit", "Fırın", 40, 400 },
            { "p2", "Demlik çay ve uzun bir ürün adı ki satıra sığmasın", "İçecek", 30, 300 },
            { "p3", "Poğaça", "Fırın", 12, 150 },
            { "p4", "Ayran", "İçecek", 9, 100 },
            { "p5", "Eski kurabiye", "Fırın", 2, 40 }
        };
        // Serves as a zero-based index until it is raised in the middle of the loop body, and as
        // the one-based sale number after that.
        int sale = 0;
        for (const auto &s : sold) {
            // Here the counter still stands at the index, so the last argument is 0 only for the
            // fifth product, which is stored as inactive.
            addProduct(QString::fromUtf8(s.id),
                       QString::fromUtf8(s.name),
                       QString::fromUtf8(s.category),
                       10,
                       sale == 4 ? 0 : 1);
            const QString id = QStringLiteral("s%1").arg(++sale);
            // The sales lie one to five hours before the pinned time. They count for this month
            // only as long as that time is more than five hours into the month.
            addSale(id, s.revenue, s.revenue, toIso8601String(now.addSecs(-3600 * sale)));
            addSaleLine(id, QString::fromUtf8(s.id), s.quantity, s.revenue);
        }
    }

    // Writes an unpaid sale into the ledger: nothing is paid, the whole amount is debt, and
    // daysAgo decides which aging bucket it falls into.
    void addDebt(const QString &customerId, double amount, int daysAgo)
    {
        // A braced list is evaluated from left to right, so logical_clock sees the value that the
        // id has just raised m_ledger to. The first row becomes ft-1 with clock 1.
        gateway.insert(QStringLiteral("financial_transactions"),
                       Json { { "id", QStringLiteral("ft-%1").arg(++m_ledger) },
                              { "type", "sale" },
                              { "customer_id", customerId },
                              { "amount", amount },
                              { "paid_amount", 0.0 },
                              { "debt_amount", amount },
                              { "created_at", toIso8601String(pinnedNow().addDays(-daysAgo)) },
                              { "logical_clock", m_ledger } });
    }

    // Adds a customer with one ledger row per pair of amount and age in days. The balance is
    // stored negative for a customer who owes: debts of 10 and 300 leave -310.
    void
    addDebtor(const QString &id, const QString &name, const QList<std::pair<double, int>> &debts)
    {
        gateway.insert(QStringLiteral("customers"), customer(id, name));
        double owed = 0;
        for (const auto &[amount, daysAgo] : debts) {
            addDebt(id, amount, daysAgo);
            owed += amount;
        }
        // The balance the ledger leaves, set after its rows (the triggers move it on each one).
        gateway.rawUpdate(QStringLiteral("UPDATE customers SET balance = ? WHERE id = ?"),
                          { -owed, id });
    }

    // Four debtors: the repository lists the one with 61–90 days before the larger current one.
    void seedDebtors()
    {
        addDebtor(QStringLiteral("c1"), QStringLiteral("Ayla Yılmaz"), { { 600, 5 } });
        // One hundredth at 70 days makes this customer overdue, while the total of 500.01 stays
        // below the 600 of the first one. That pair tells the tab's order from the repository's.
        addDebtor(
                QStringLiteral("c2"), QStringLiteral("Burak Demir"), { { 0.01, 70 }, { 500, 3 } });
        // This debtor and the next both owe 10 from 100 days ago, so only their totals, 10 and
        // 310, can decide which stands first.
        addDebtor(QStringLiteral("c3"), QStringLiteral("Cem Kaya"), { { 10, 100 } });
        addDebtor(
                QStringLiteral("c4"), QStringLiteral("Deniz Arslan"), { { 10, 100 }, { 300, 40 } });
    }

    // Goes by the meta-object's class name, which must carry the namespace. An empty slot shows
    // nothing and gives false.
    static bool shows(ReportSlot *slot, const char *className)
    {
        return slot->current() && slot->current()->inherits(className);
    }

    // Gives an empty text when the slot is empty or holds some other widget, since qobject_cast
    // returns null in both cases.
    static QString errorText(ReportSlot *slot)
    {
        auto *card = qobject_cast<ReportErrorCard *>(slot->current());
        return card ? card->message() : QString();
    }

    // Collects the texts of the labels with that object name, in the order of the widget tree.
    // Lists compared against it therefore rely on rows being created from top to bottom. An elided
    // label gives its full text, so the result does not depend on the panel's width.
    static QStringList texts(QWidget *root, const char *name)
    {
        QStringList found;
        for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(name))) {
            auto *elided = qobject_cast<ReportElidedLabel *>(label);
            found.append(elided ? elided->fullText() : label->text());
        }
        return found;
    }

    std::shared_ptr<FailableTabsRepository> repository;
    Container container;
    // Numbers the ledger rows across all debtors of one test. GoogleTest builds a new fixture for
    // each test, so it starts at 0 again.
    int m_ledger = 0;
};

TEST_F(ReportsTabsTest, ProductsAreRankedWithBadgesAndBarsAgainstTheLeader)
{
    seedProducts();
    ReportsProductsTab tab(container, DateRange::thisMonth());
    // Looked at before any waiting, while the loading card still holds the place of the ranking.
    ASSERT_TRUE(shows(tab.rankingSlot(), "korvane::ReportLoadingCard"));
    EXPECT_EQ(tab.rankingSlot()->current()->sizeHint().height(), 360);
    waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportsProductRanking"); });
    grabToPng(&tab, QSize(900, 760), QStringLiteral("reports_products_tab"));
    // A grab leaves the widget at the size it was taken with, so the checks below run on a tab 380
    // wide, where the long name does not fit.
    grabToPng(&tab, QSize(380, 760), QStringLiteral("reports_products_tab_narrow"));

    auto *ranking = qobject_cast<ReportsProductRanking *>(tab.rankingSlot()->current());
    ASSERT_EQ(ranking->rows().size(), 5);
    QWidget *panel = ranking;
    EXPECT_EQ(texts(panel, "productRevenue"),
              (QStringList { "400 TL", "300 TL", "150 TL", "100 TL", "40 TL" }));
    EXPECT_EQ(texts(panel, "productQuantity").first(), QStringLiteral("40 adet"));
    EXPECT_EQ(texts(panel, "productCategory").first(), QStringLiteral("Fırın"));
    // The long name is cut on screen and whole in its tooltip.
    EXPECT_EQ(texts(panel, "productName").at(1),
              QStringLiteral("Demlik çay ve uzun bir ürün adı ki satıra sığmasın"));

    // Pictures, bars and rows share one order, so index i stands for rank i + 1 in all three.
    const auto pictures = ranking->pictures();
    const QList<QColor> badges { reportsProductRankColor(1),
                                 reportsProductRankColor(2),
                                 reportsProductRankColor(3),
                                 ReportColors::green(),
                                 ReportColors::green() };
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures.at(i)->rank(), i + 1);
        EXPECT_EQ(pictures.at(i)->badgeColor(), badges.at(i)) << i;
    }
    // The deleted product keeps its row with the placeholder picture.
    EXPECT_EQ(pictures.last()->picture()->source(), ProductImage::Source::placeholder);

    const auto bars = ranking->bars();
    // Each bar is measured against the leader's 400: 300 gives 0.75 and the last product's 40
    // gives 0.1.
    EXPECT_DOUBLE_EQ(bars.at(0)->share(), 1);
    EXPECT_DOUBLE_EQ(bars.at(1)->share(), 0.75);
    EXPECT_DOUBLE_EQ(bars.at(4)->share(), 0.1);
    // Gold marks the leader's bar alone. The bars have no colours of their own for ranks 2 and 3,
    // unlike the badges.
    EXPECT_EQ(bars.at(0)->color(), ReportColors::gold());
    for (qsizetype i = 1; i < bars.size(); ++i)
        EXPECT_EQ(bars.at(i)->color(), ReportColors::green()) << i;
    // Dividers only between rows.
    EXPECT_EQ(ranking->findChildren<QWidget *>(QStringLiteral("productRow")).size(), 5);
}

// A cheese weighed twice (1,75 and 1 kg) and three loaves: each row counts in its product's unit,
// the cheese with its decimals.
TEST_F(ReportsTabsTest, EachProductCountsInItsOwnUnit)
{
    const QDateTime now = pinnedNow();
    addProduct(QStringLiteral("k1"), QStringLiteral("Kaşar"), QStringLiteral("Şarküteri"), 9.75);
    gateway.rawUpdate(QStringLiteral("UPDATE products SET sale_type = 'weighed' WHERE id = 'k1'"));
    addProduct(QStringLiteral("e1"), QStringLiteral("Ekmek"), QStringLiteral("Fırın"));
    // The sale's 330 is the sum of its two lines, 210 and 120.
    addSale(QStringLiteral("s1"), 330, 330, toIso8601String(now.addSecs(-3600)));
    // Two lines of the same product in one sale have to end up in one row: 1.75 and 1.0 are shown
    // as "2,75 kg".
    addSaleLine(QStringLiteral("s1"), QStringLiteral("k1"), 1.75, 210);
    addSaleLine(QStringLiteral("s1"), QStringLiteral("k1"), 1.0, 120);
    addSale(QStringLiteral("s2"), 30, 30, toIso8601String(now.addSecs(-7200)));
    addSaleLine(QStringLiteral("s2"), QStringLiteral("e1"), 3, 30);

    ReportsProductsTab tab(container, DateRange::thisMonth());
    waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportsProductRanking"); });
    auto *ranking = qobject_cast<ReportsProductRanking *>(tab.rankingSlot()->current());
    EXPECT_EQ(texts(ranking, "productQuantity"), (QStringList { "2,75 kg", "3 adet" }));
    qputenv("KORVANE_SCREENSHOT_DIR", "/tmp/korvane-screenshots/weighed");
    grabToPng(&tab, QSize(900, 560), QStringLiteral("reports_products_weighed_900"));
}

TEST_F(ReportsTabsTest, AllZeroRevenuesLeaveEveryBarEmpty)
{
    // Built without a tab or a read. The largest revenue here is 0, so both shares take the zero
    // case of reportsProductBarShare instead of computing 0 / 0.
    ReportsProductRanking ranking(
            container,
            { { "a", "Hediye", "Genel", 3, 0, 1 }, { "b", "Numune", "Genel", 1, 0, 2 } },
            {});
    for (ReportsShareBar *bar : ranking.bars())
        EXPECT_DOUBLE_EQ(bar->share(), 0);
}

TEST_F(ReportsTabsTest, ProductsShowTheEmptyStateAndAnErrorWhoseRetryReloads)
{
    {
        // Asks for today, so the empty answer is kept under another range than the month read
        // further down. The block also ends this tab before any product is seeded.
        ReportsProductsTab tab(container, DateRange::today());
        waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportEmptyState"); });
        grabToPng(&tab, QSize(900, 500), QStringLiteral("reports_products_tab_empty"));
        EXPECT_EQ(texts(&tab, "reportEmptyTitle"), QStringList { "Henüz ürün verisi yok" });
    }
    seedProducts();
    // Set before the tab exists, because the tab starts its first read by itself.
    repository->failProducts = true;
    ReportsProductsTab tab(container, DateRange::thisMonth());
    waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportErrorCard"); });
    grabToPng(&tab, QSize(900, 400), QStringLiteral("reports_products_tab_error"));
    EXPECT_EQ(errorText(tab.rankingSlot()), QStringLiteral("Ürün performansı yüklenemedi."));
    // Taken after the failure, which has been counted too, so the retry must add exactly one read.
    const int reads = repository->productReads;
    repository->failProducts = false;
    QTest::mouseClick(tab.rankingSlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportsProductRanking"); });
    EXPECT_EQ(repository->productReads, reads + 1);

    // A reload keeps the ranking on screen until the new one arrives; a new range starts over,
    // from its loading card, or from its own ranking when its read on the worker had already
    // ended by the time the tab asked for it.
    QPointer<QWidget> shown = tab.rankingSlot()->current();
    // The event loop does not run between this call and the next check, so no new result can have
    // replaced the widget yet.
    container.invalidate(topProductsProvider(DateRange::thisMonth()));
    EXPECT_EQ(tab.rankingSlot()->current(), shown);
    tab.setRange(DateRange::thisWeek());
    // The old ranking may be deleted as soon as the range changes, which sets the QPointer to
    // null. If it still lives, it must no longer be the slot's widget.
    EXPECT_TRUE(!shown || tab.rankingSlot()->current() != shown);
    EXPECT_TRUE(shows(tab.rankingSlot(), "korvane::ReportLoadingCard")
                || shows(tab.rankingSlot(), "korvane::ReportsProductRanking"));
    waitForState([&] { return shows(tab.rankingSlot(), "korvane::ReportsProductRanking"); });
}

TEST_F(ReportsTabsTest, DebtorsStandMostOverdueFirstWithTheirStatuses)
{
    seedDebtors();
    ReportsReceivablesTab tab(container);
    ASSERT_TRUE(shows(tab.summarySlot(), "korvane::ReportLoadingCard"));
    EXPECT_EQ(tab.summarySlot()->current()->sizeHint().height(), 170);
    EXPECT_EQ(tab.debtorsSlot()->current()->sizeHint().height(), 320);
    // The two slots fill from separate providers and may finish in either order, so both are
    // awaited.
    waitForState([&] {
        return shows(tab.summarySlot(), "korvane::ReceivablesAgingOverview")
                && shows(tab.debtorsSlot(), "korvane::ReceivablesList");
    });
    auto *list = qobject_cast<ReceivablesList *>(tab.debtorsSlot()->current());
    // The repository's own order puts Burak (61–90) before Ayla; the tab goes by the total.
    ASSERT_EQ(list->rows().at(2).customerName, QStringLiteral("Burak Demir"));
    QWidget *panel = list;
    // Deniz and Cem lead with 10 each over 90 days, parted by totals of 310 and 10. The other two
    // have nothing that old, so Ayla's 600 goes before Burak's 500.01.
    EXPECT_EQ(texts(panel, "debtorName"),
              (QStringList { "Deniz Arslan", "Cem Kaya", "Ayla Yılmaz", "Burak Demir" }));
    EXPECT_EQ(texts(panel, "debtorTotal"),
              (QStringList { "310 TL", "10 TL", "600 TL", "500,01 TL" }));
    // Any amount past the first bucket brings the overdue note, even Burak's 0.01. Only Ayla, with
    // all of her debt five days old, is without it.
    EXPECT_EQ(texts(panel, "debtorNote"),
              (QStringList { "Gecikmiş bakiye var",
                             "Gecikmiş bakiye var",
                             "Vadesi geçmemiş",
                             "Gecikmiş bakiye var" }));
    const auto debtors = list->debtors();
    EXPECT_EQ(debtors.at(0)->status(), ReceivablesStatus::critical);
    EXPECT_EQ(debtors.at(2)->status(), ReceivablesStatus::current);
    EXPECT_EQ(debtors.at(3)->status(), ReceivablesStatus::overdue);

    // Rows open and close on their own; several may be open.
    tab.resize(900, 1100);
    tab.show();
    // The click lands in the middle of the header, so the header needs its real size from the
    // layout first.
    waitForState([&] { return debtors.at(3)->header()->height() > 0; });
    QTest::mouseClick(debtors.at(0)->header(), Qt::LeftButton);
    QTest::mouseClick(debtors.at(3)->header(), Qt::LeftButton);
    EXPECT_TRUE(debtors.at(0)->isExpanded());
    EXPECT_FALSE(debtors.at(1)->isExpanded());
    EXPECT_TRUE(debtors.at(3)->isExpanded());
    // Burak's buckets from young to old: 500 at 3 days and 0.01 at 70 days, with zeros shown and
    // not left out.
    EXPECT_EQ(texts(debtors.at(3)->breakdown(), "breakdownAmount"),
              (QStringList { "500 TL", "0 TL", "0,01 TL", "0 TL" }));
    grabToPng(&tab, QSize(900, 1100), QStringLiteral("reports_receivables_tab"));
    QTest::mouseClick(debtors.at(0)->header(), Qt::LeftButton);
    EXPECT_FALSE(debtors.at(0)->isExpanded());

    auto *overview = qobject_cast<ReceivablesAgingOverview *>(tab.summarySlot()->current());
    // 600 + 500.01 + 10 + 310 makes 1420.01.
    EXPECT_EQ(texts(overview, "agingTotal"), QStringList { "1.420,01 TL" });
    EXPECT_EQ(overview->pill()->label(), QStringLiteral("4 müşteri"));
    EXPECT_EQ(overview->pillColor(), ReportColors::red());
    // The buckets summed over all debtors: 600 + 500, then 300, then 0.01, then 10 + 10.
    EXPECT_EQ(texts(overview, "agingAmount"),
              (QStringList { "1.100 TL", "300 TL", "0,01 TL", "20 TL" }));
}

TEST_F(ReportsTabsTest, AgingTilesStandFourInALineFrom600)
{
    // Nothing over 90 days: the pill is green though other buckets are late.
    ReceivablesAgingOverview overview({ 1200, 350.5, 80, 0, 3 });
    EXPECT_EQ(overview.pillColor(), ReportColors::green());
    // The limit applies to the width inside the panel's padding, so the padding of both sides is
    // added to the size of the grab.
    const int padding = 2 * ReportPanel::kChartPadding;
    grabToPng(&overview, QSize(600 + padding, 200), QStringLiteral("reports_aging_600"));
    EXPECT_EQ(overview.content()->width(), 600);
    EXPECT_EQ(overview.columns(), 4);
    const auto tiles = overview.tiles();
    EXPECT_EQ(tiles.at(0)->geometry().top(), tiles.at(3)->geometry().top());
    // Three gaps of 10 between four tiles leave 570 / 4 = 142.5 for each. Widths are whole pixels,
    // hence the tolerance of 1.
    EXPECT_NEAR(tiles.at(0)->width(), (600 - 3 * 10) / 4.0, 1);

    grabToPng(&overview, QSize(599 + padding, 260), QStringLiteral("reports_aging_599"));
    EXPECT_EQ(overview.columns(), 2);
    EXPECT_EQ(tiles.at(0)->geometry().top(), tiles.at(1)->geometry().top());
    // With two columns the third tile opens the second line.
    EXPECT_GT(tiles.at(2)->geometry().top(), tiles.at(1)->geometry().bottom());
    // One gap is left in each line: (599 - 10) / 2 = 294.5.
    EXPECT_NEAR(tiles.at(0)->width(), (599 - 10) / 2.0, 1);
}

TEST_F(ReportsTabsTest, ReceivablesShowTheEmptyStateAndErrorsThatRetry)
{
    {
        ReportsReceivablesTab tab(container);
        waitForState([&] {
            return shows(tab.debtorsSlot(), "korvane::ReportEmptyState")
                    && shows(tab.summarySlot(), "korvane::ReceivablesAgingOverview");
        });
        grabToPng(&tab, QSize(900, 700), QStringLiteral("reports_receivables_tab_empty"));
        EXPECT_EQ(texts(&tab, "reportEmptyTitle"), QStringList { "Açık alacak yok" });
    }
    seedDebtors();
    // This one flag fails both slots, as the summary and the list both rest on getDebtAging.
    repository->failDebts = true;
    // The first tab left empty results in both providers. They are dropped after the flag is set,
    // so the next reads run anew and fail.
    container.invalidate(debtAgingProvider);
    container.invalidate(agingSummaryProvider);
    ReportsReceivablesTab tab(container);
    waitForState([&] {
        return shows(tab.summarySlot(), "korvane::ReportErrorCard")
                && shows(tab.debtorsSlot(), "korvane::ReportErrorCard");
    });
    grabToPng(&tab, QSize(900, 600), QStringLiteral("reports_receivables_tab_error"));
    EXPECT_EQ(errorText(tab.summarySlot()), QStringLiteral("Alacak özeti yüklenemedi."));
    EXPECT_EQ(errorText(tab.debtorsSlot()), QStringLiteral("Müşteri bakiyeleri yüklenemedi."));
    repository->failDebts = false;
    // The list's retry reloads the list alone.
    QTest::mouseClick(tab.debtorsSlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    waitForState([&] { return shows(tab.debtorsSlot(), "korvane::ReceivablesList"); });
    // The repository works again by now, yet the summary keeps its error until its own button is
    // pressed.
    EXPECT_TRUE(shows(tab.summarySlot(), "korvane::ReportErrorCard"));
    QTest::mouseClick(tab.summarySlot()->findChild<QPushButton *>(QStringLiteral("reportRetry")),
                      Qt::LeftButton);
    waitForState([&] { return shows(tab.summarySlot(), "korvane::ReceivablesAgingOverview"); });
}

TEST_F(ReportsTabsTest, PullingDownReloadsTheDebtorsAndKeepsThemMeanwhile)
{
    seedDebtors();
    ReportsReceivablesTab tab(container);
    waitForState([&] { return shows(tab.debtorsSlot(), "korvane::ReceivablesList"); });
    QWidget *before = tab.debtorsSlot()->current();
    // Added behind the tab's back, so only a new read can find it. With 75 over 90 days it must
    // take the lead from the two debtors with 10.
    addDebtor(QStringLiteral("c5"), QStringLiteral("Ece Şahin"), { { 75, 120 } });

    // Connected before the refresh starts, so the signal cannot be missed.
    QSignalSpy finished(tab.page(), &ReportScrollView::refreshFinished);
    tab.page()->refresh();
    EXPECT_EQ(tab.debtorsSlot()->current(), before);
    ASSERT_TRUE(finished.wait(30'000));
    auto *overview = qobject_cast<ReceivablesAgingOverview *>(tab.summarySlot()->current());
    // The list is replaced by a new widget while the overview keeps its widget and changes its
    // label, so each needs its own sign that the new figures have arrived.
    waitForState([&] {
        return tab.debtorsSlot()->current() != before
                && overview->pill()->label() == QStringLiteral("5 müşteri");
    });
    auto *list = qobject_cast<ReceivablesList *>(tab.debtorsSlot()->current());
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(list, "debtorName").first(), QStringLiteral("Ece Şahin"));
    // The overview was updated in place.
    EXPECT_EQ(tab.summarySlot()->current(), overview);
}

} // namespace
} // namespace korvane::test
