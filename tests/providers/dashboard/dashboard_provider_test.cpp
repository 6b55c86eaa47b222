/*
 * Checks how the dashboard provider loads, fails, keeps and replaces its figures. The provider
 * reads through a scripted repository that passes calls on to the real queries but can fail the
 * category query or hold back chosen summary reads. Holding reads back lets a test decide the
 * order in which overlapping loads finish. The script has to be set before the provider is first
 * read, since that read starts the load.
 */
#include "providers/reports/dashboard_providers.h"

#include "infrastructure/report_service/report_figures_fixture.h"
#include "platform/async/completer.h"
#include "support/await_task.h"
#include "support/settled_holder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane::test {
namespace {

// The real figures over a test database, with one operation made to fail or to wait.
class ScriptedDashboardRepository final : public IDashboardRepository
{
public:
    explicit ScriptedDashboardRepository(std::shared_ptr<IDashboardRepository> real)
        : m_real(std::move(real))
    { }

    bool failCategories = false;
    // Each summary read waits for the completer of its number, when there is one.
    QList<Completer<DashboardSummary>> summaryGates;
    // Counts the summary reads started and, through its old value, picks the gate for each one.
    int summaryReads = 0;

    QCoro::Task<DashboardSummary> getTodaySummary() override
    {
        // The number is taken before the first wait, so overlapping loads get their gates in the
        // order they started, however they finish.
        const int read = summaryReads++;
        if (read < summaryGates.size()) {
            auto gate = summaryGates[read].future();
            co_return co_await std::move(gate);
        }
        // Reads beyond the last gate use the real query; with no gates set, that is every read.
        auto task = m_real->getTodaySummary();
        co_return co_await std::move(task);
    }
    QCoro::Task<DashboardOrderSummary> getOrderSummary() override
    {
        return m_real->getOrderSummary();
    }
    QCoro::Task<QList<DashboardRecentOrder>> getRecentOrders(int limit) override
    {
        return m_real->getRecentOrders(limit);
    }
    QCoro::Task<QList<SaleEntity>> getRecentSales(int limit) override
    {
        return m_real->getRecentSales(limit);
    }
    QCoro::Task<QList<ProductEntity>> getLowStockProducts(int threshold, int limit) override
    {
        return m_real->getLowStockProducts(threshold, limit);
    }
    QCoro::Task<QList<DashboardCategoryShare>> getCategoryShares() override
    {
        // This function is a coroutine, so the exception is stored in the returned task and
        // surfaces where the task is awaited, not at the call.
        if (failCategories)
            throw std::runtime_error("category query failed");
        auto task = m_real->getCategoryShares();
        co_return co_await std::move(task);
    }
    QCoro::Task<QList<DashboardProductPerformance>> getTopProducts(int limit) override
    {
        return m_real->getTopProducts(limit);
    }

private:
    std::shared_ptr<IDashboardRepository> m_real;
};

class DashboardProviderTest : public ReportFiguresTest
{
protected:
    DashboardProviderTest()
        : repository(std::make_shared<ScriptedDashboardRepository>(
                std::make_shared<SqliteDashboardRepository>(reader())))
        , container({ dashboardRepositoryProvider.overrideWithValue(
                std::shared_ptr<IDashboardRepository>(repository)) })
    { }

    // The state is returned by value, so a later reload does not change what a test already holds.
    AsyncValue<DashboardData> settled()
    {
        return test::settled(container, dashboardProvider)->state();
    }

    // Only the sales count is filled in; it serves as a label that shows which gate a result came
    // from.
    static DashboardSummary summaryOf(qint64 sales)
    {
        DashboardSummary s;
        s.totalSales = sales;
        return s;
    }

    // The order of these two members matters: the container's override uses the repository, so the
    // repository must be constructed first. It is also destroyed last.
    std::shared_ptr<ScriptedDashboardRepository> repository;
    Container container;
};

TEST_F(DashboardProviderTest, AnEmptyDatabaseLoadsZerosAndEmptyLists)
{
    const AsyncValue<DashboardData> state = settled();
    // Stops the test here when loading failed, since value() below needs a value.
    ASSERT_TRUE(state.hasValue()) << state.error().message.toStdString();
    const DashboardData &data = state.value();
    EXPECT_EQ(data.summary, DashboardSummary());
    EXPECT_EQ(data.orderSummary, DashboardOrderSummary::zero());
    EXPECT_TRUE(data.categoryShares.isEmpty());
    EXPECT_TRUE(data.topProducts.isEmpty());
    EXPECT_TRUE(data.recentSales.isEmpty());
    EXPECT_TRUE(data.recentOrders.isEmpty());
    EXPECT_TRUE(data.lowStockProducts.isEmpty());
}

TEST_F(DashboardProviderTest, AFailingCategoryQueryFailsTheWholeDashboard)
{
    // With a sale stored the other queries have something to return, yet a single failing part
    // leaves the dashboard without any value.
    addSale(QStringLiteral("s1"), 10.0, 10.0, toIso8601String(pinnedNow()));
    repository->failCategories = true;

    const AsyncValue<DashboardData> state = settled();
    EXPECT_FALSE(state.hasValue());
    EXPECT_EQ(state.error().message, QStringLiteral("category query failed"));
}

TEST_F(DashboardProviderTest, TheKeptValueIsServedUntilAnInvalidation)
{
    addSale(QStringLiteral("s1"), 10.0, 10.0, toIso8601String(pinnedNow()));
    EXPECT_EQ(settled().value().summary.totalSales, 1);
    // This goes straight into the database, and nothing tells the provider about it.
    addSale(QStringLiteral("s2"), 10.0, 10.0, toIso8601String(pinnedNow()));

    // Read again without an invalidation: the same figures, no new query.
    EXPECT_EQ(settled().value().summary.totalSales, 1);
    // Two reads of the provider cost one query. The figure is the number of sales, 1, not their
    // amount, 10.
    EXPECT_EQ(repository->summaryReads, 1);

    container.invalidate(dashboardProvider);
    EXPECT_EQ(settled().value().summary.totalSales, 2);
    EXPECT_EQ(repository->summaryReads, 2);
}

TEST_F(DashboardProviderTest, OfTwoInvalidationsTheLaterWinsAndThePreviousValueStaysMeanwhile)
{
    Completer<DashboardSummary> done;
    Completer<DashboardSummary> first;
    Completer<DashboardSummary> second;
    // The list holds copies of the completers. Completing a local one releases the read waiting on
    // its copy, because copies share one result.
    repository->summaryGates = { done, first, second };
    // Completed before anything reads, so the first load goes straight through and leaves 7 as the
    // previous value.
    done.complete(summaryOf(7));
    EXPECT_EQ(settled().value().summary.totalSales, 7);

    container.invalidate(dashboardProvider);
    // Reading between the two invalidations starts a load of its own on the second gate. Keeping
    // the holder lets that load finish after it has been replaced.
    auto firstHolder = container.read(dashboardProvider);
    container.invalidate(dashboardProvider);
    auto secondHolder = container.read(dashboardProvider);

    // While reloading, the previous figures stay visible.
    ASSERT_TRUE(secondHolder->state().isLoading());
    ASSERT_TRUE(secondHolder->state().hasValue());
    EXPECT_EQ(secondHolder->state().value().summary.totalSales, 7);

    // The gates open in reverse order, 2 before 1. If the last load to finish won, the dashboard
    // would end up showing 1.
    second.complete(summaryOf(2));
    ASSERT_TRUE(test::waitUntilSettled(*secondHolder));
    // The superseded load finishes last and is dropped.
    first.complete(summaryOf(1));
    // Gives the late result a chance to arrive; without this the checks below could pass before it
    // was delivered.
    processEvents();

    EXPECT_EQ(container.read(dashboardProvider), secondHolder);
    EXPECT_EQ(secondHolder->state().value().summary.totalSales, 2);

    // A holder made later starts from the newest figures, not the dropped ones.
    container.invalidate(dashboardProvider);
    // This load is past the gates and queries the real, empty database. Until it finishes, the
    // holder shows the 2 carried over from its predecessor.
    EXPECT_EQ(container.read(dashboardProvider)->state().value().summary.totalSales, 2);
    // Lets the last load end before the fixture is taken down.
    EXPECT_TRUE(waitUntil([&] { return !container.read(dashboardProvider)->state().isLoading(); }));
}

} // namespace
} // namespace korvane::test
