/*
 * Runs the sales history controller against a real SQLite store and checks its paging, filters and
 * error handling. Sales go in through a wrapper around the real repository, and the controller
 * reads its pages back through that same wrapper, because the container's repository provider is
 * overridden with it. The wrapper can make one page query throw, and it notes whether the
 * loading-more flag was up during a query. The tests add sales first and then call history(),
 * since the first page is read when the controller is built.
 */
#include "providers/sales/sales_history_providers.h"

#include "infrastructure/ledger/ledger_fixture.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane::test {
namespace {

// The real sale store, failing its page query on demand and noting whether the history showed
// its loading-more flag while it was asked.
class WatchedSales : public ISaleRepository
{
public:
    explicit WatchedSales(std::shared_ptr<DbGateway> gateway)
        : m_real(std::move(gateway))
    { }

    bool failNext = false;
    std::function<bool()> loadingMoreShown;
    QList<bool> loadingMoreDuringQuery;

    // The one query the wrapper interferes with; the other calls go straight to the real
    // repository. The flag is noted before the failure is thrown, so a failing query leaves its
    // entry too.
    QList<SaleEntity> findFiltered(int limit,
                                   int offset,
                                   const std::optional<QString> &paymentMethod,
                                   const std::optional<QString> &query,
                                   const std::optional<QString> &status) override
    {
        if (loadingMoreShown)
            loadingMoreDuringQuery << loadingMoreShown();
        // Resets the switch while reading it, so exactly one query fails and a retry reaches the
        // database.
        if (std::exchange(failNext, false))
            throw std::runtime_error("database is locked");
        return m_real.findFiltered(limit, offset, paymentMethod, query, status);
    }

    qint64 count() override { return m_real.count(); }
    qint64 create(const SaleEntity &sale) override { return m_real.create(sale); }
    qint64 update(const SaleEntity &sale) override { return m_real.update(sale); }
    bool exists(const QString &id) override { return m_real.exists(id); }
    std::optional<SaleEntity> findById(const QString &id) override { return m_real.findById(id); }
    QList<SaleEntity> findAll() override { return m_real.findAll(); }
    std::optional<SaleEntity> findByIdempotencyKey(const QString &key) override
    {
        return m_real.findByIdempotencyKey(key);
    }
    double getTodayRevenue() override { return m_real.getTodayRevenue(); }
    QList<SaleEntity> getSalesByDateRange(const QDateTime &start, const QDateTime &end) override
    {
        return m_real.getSalesByDateRange(start, end);
    }

private:
    SqliteSaleRepository m_real;
};

class SalesHistoryTest : public LedgerDatabaseTest
{
protected:
    // Sale "s-NNN" recorded NNN minutes into the day, so a higher number is newer.
    void addSale(int n,
                 const QString &method = QStringLiteral("cash"),
                 const QString &status = QStringLiteral("completed"))
    {
        SaleEntity s;
        // Pads the number to three digits, so 7 becomes "s-007" and searches such as "s-00" have a
        // predictable match.
        s.id = QStringLiteral("s-%1").arg(n, 3, 10, QLatin1Char('0'));
        s.totalAmount = s.paidAmount = 10;
        s.paymentMethod = method;
        s.status = status;
        // Sales lie one minute apart, so newest-first order has no ties: sale 1 is at 08:01 and
        // sale 61 at 09:01.
        s.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(60 * n);
        s.idempotencyKey = QStringLiteral("key-") + s.id;
        store->create(s);
    }
    // Adds both ends of the range inside one transaction; nothing is added when from is greater
    // than to.
    void addSales(int from, int to)
    {
        gateway.transaction([&] {
            for (int n = from; n <= to; ++n)
                addSale(n);
        });
    }

    // Hooks up the flag probe after the controller has been read, so in a fresh fixture the first
    // page leaves no entry and the recorded list holds the later queries alone. After an
    // invalidation the probe is already set, and the rebuild is recorded as well.
    std::shared_ptr<SalesHistoryController> history()
    {
        auto controller = container.read(salesHistoryControllerProvider);
        store->loadingMoreShown = [this] {
            return container.read(salesHistoryLoadingMoreProvider)->state();
        };
        return controller;
    }

    // Keeps the order and any duplicates of the list, so comparing with range() catches a row
    // listed twice as well as a missing one. The state must hold data.
    static QStringList ids(const SalesHistoryController &controller)
    {
        QStringList all;
        for (const SaleEntity &sale : controller.state().value())
            all << sale.id;
        return all;
    }
    // Expected ids from newest to oldest, both included: range(60, 36) gives 25 ids, one full
    // page.
    static QStringList range(int newest, int oldest)
    {
        QStringList all;
        for (int n = newest; n >= oldest; --n)
            all << QStringLiteral("s-%1").arg(n, 3, 10, QLatin1Char('0'));
        return all;
    }

    // Must stay declared before the container, whose initializer hands this store to the override.
    std::shared_ptr<WatchedSales> store = std::make_shared<WatchedSales>(gatewayRef);
    Container container { { saleRepositoryProvider.overrideWithValue(store) } };
};

TEST_F(SalesHistoryTest, PagesOf25SkipTheRowASaleRecordedBetweenPagesPushedOver)
{
    addSales(1, 60);
    const auto controller = history();
    EXPECT_EQ(ids(*controller), range(60, 36));
    EXPECT_TRUE(controller->hasMore());
    EXPECT_EQ(controller->offset(), 25);

    // The new sale becomes row 0 and pushes the others down by one, so offset 25 now points at
    // s-036 instead of s-035.
    addSale(61);
    controller->loadNextPage();
    // The second page starts one row earlier (s-036), which is listed already.
    EXPECT_EQ(ids(*controller), range(60, 12));
    // The offset counts rows read, not rows listed: the second page read 25 rows, s-036 to s-012,
    // but added 24, so the list holds 49 while the offset is 50.
    EXPECT_EQ(controller->offset(), 50);
    EXPECT_TRUE(controller->hasMore());

    controller->loadNextPage();
    EXPECT_EQ(ids(*controller), range(60, 1));
    // From offset 50 there remain s-011 to s-001. These 11 rows are fewer than 25, which ends the
    // paging, and 50 + 11 gives 61.
    EXPECT_EQ(controller->offset(), 61);
    EXPECT_FALSE(controller->hasMore());

    // With nothing more to load this call runs no query, which is why three calls leave two
    // recorded flags.
    controller->loadNextPage();
    EXPECT_EQ(controller->state().value().size(), 60);
    EXPECT_EQ(store->loadingMoreDuringQuery, QList<bool>({ true, true }));
    EXPECT_FALSE(container.read(salesHistoryLoadingMoreProvider)->state());

    // The history reads again from the top once it is invalidated after a sale.
    container.invalidate(salesHistoryControllerProvider);
    // Back to a single page: s-061 shows up for the first time and the rows below s-037 wait for
    // the next scroll.
    EXPECT_EQ(ids(*history()), range(61, 37));
}

// A page of exactly 25 rows cannot tell that it is the last one, so hasMore stays true until a
// second read returns no rows. That read leaves the offset at 25.
TEST_F(SalesHistoryTest, ExactlyOneFullPageEndsWithAnEmptyNextPage)
{
    addSales(1, 25);
    const auto controller = history();
    EXPECT_TRUE(controller->hasMore());
    controller->loadNextPage();
    EXPECT_FALSE(controller->hasMore());
    EXPECT_EQ(ids(*controller), range(25, 1));
    EXPECT_EQ(controller->offset(), 25);
}

TEST_F(SalesHistoryTest, AFailedNextPageKeepsTheListAndTheNextScrollTriesAgain)
{
    addSales(1, 30);
    const auto controller = history();
    CapturedLog log;
    store->failNext = true;
    controller->loadNextPage();
    // Losing a next page is not an error of the whole list: the state stays Data, and the offset
    // stays at 25 so that the retry asks for the same rows.
    EXPECT_EQ(controller->state().status(), SalesHistoryController::Value::Status::Data);
    EXPECT_EQ(ids(*controller), range(30, 6));
    EXPECT_EQ(controller->offset(), 25);
    EXPECT_TRUE(controller->hasMore());
    // The flag must come down on the failure path too, both in the controller and in the provider
    // that the view reads.
    EXPECT_FALSE(controller->isLoadingMore());
    EXPECT_FALSE(container.read(salesHistoryLoadingMoreProvider)->state());
    EXPECT_EQ(CapturedLog::startingWith(QStringLiteral("[SalesHistoryController]")),
              QStringList(QStringLiteral(
                      "[SalesHistoryController] ⚠️ loadNextPage failed: database is locked")));

    // The store fails just once, so this call gets the missing s-005 to s-001, a short page that
    // ends the list.
    controller->loadNextPage();
    EXPECT_EQ(ids(*controller), range(30, 1));
    EXPECT_FALSE(controller->hasMore());
}

TEST_F(SalesHistoryTest, SearchAndFiltersReloadTheFirstPageAndAFailedOneIsTheErrorState)
{
    gateway.transaction([&] {
        addSale(1, QStringLiteral("card"));
        addSale(2, QStringLiteral("cash"), QStringLiteral("refunded"));
        addSale(3, QStringLiteral("card"), QStringLiteral("refunded"));
        addSale(4);
    });
    const auto controller = history();
    controller->applyFilters(QStringLiteral("card"), std::nullopt);
    EXPECT_EQ(ids(*controller), QStringList({ "s-003", "s-001" }));
    // Both filters must hold: s-001 is a card sale but completed, s-002 is refunded but cash, so
    // s-003 alone remains.
    controller->applyFilters(QStringLiteral("card"), QStringLiteral("refunded"));
    EXPECT_EQ(ids(*controller), QStringList({ "s-003" }));
    // The text matches the ids of all four sales, yet the filters set before still apply and
    // narrow the result to s-003.
    controller->applySearch(QStringLiteral("s-00"));
    EXPECT_EQ(ids(*controller), QStringList({ "s-003" }));
    // s-001 exists but is not refunded, so search and filters together leave an empty list, which
    // is still data and not an error.
    controller->applySearch(QStringLiteral("s-001"));
    EXPECT_TRUE(controller->state().value().isEmpty());
    // An empty text searches nothing: every refunded card sale again.
    controller->applySearch(QString());
    EXPECT_EQ(ids(*controller), QStringList({ "s-003" }));
    controller->resetFilters();
    EXPECT_EQ(ids(*controller), range(4, 1));
    EXPECT_FALSE(controller->hasMore());

    // Unlike a failed next page, a failed first page turns the state into an error that carries
    // the exception's text.
    store->failNext = true;
    controller->refresh();
    EXPECT_TRUE(controller->state().hasError());
    EXPECT_NE(controller->state().error().message.indexOf(QStringLiteral("database is locked")),
              -1);
}

TEST_F(SalesHistoryTest, ASaleIsReadWithItsLinesOrAsNone)
{
    addSales(1, 1);
    const auto found = container.read(saleDetailProvider(QStringLiteral("s-001")));
    // Asserted, because the next line dereferences the value. An unknown id gives an empty value
    // and not an exception.
    ASSERT_TRUE(found->value());
    EXPECT_EQ(found->value()->id, QStringLiteral("s-001"));
    EXPECT_FALSE(container.read(saleDetailProvider(QStringLiteral("s-404")))->value());
}

} // namespace
} // namespace korvane::test
