#include "domain/utils/pagination_service.h"

#include "support/coro_test_support.h"

#include <coroutine>
#include <stdexcept>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Holds a fetch until the test opens it, so a second load can be asked for while one runs.
class Gate
{
public:
    auto operator co_await()
    {
        struct Awaiter
        {
            Gate &gate;
            bool await_ready() const noexcept { return gate.m_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate.m_waiting = handle; }
            void await_resume() const noexcept { }
        };
        return Awaiter { *this };
    }
    bool hasWaiter() const { return bool(m_waiting); }
    void open()
    {
        m_open = true;
        if (auto handle = std::exchange(m_waiting, {}))
            handle.resume();
    }
    void close() { m_open = false; }

private:
    bool m_open = true;
    std::coroutine_handle<> m_waiting;
};

struct Call
{
    int offset;
    int limit;
    QString query;
    bool operator==(const Call &) const = default;
};

// A list of `size` numbers per query, served through an optional gate and failing on demand.
struct Catalogue
{
    int size = 0;
    Gate gate {};
    bool fail = false;
    QList<Call> calls {};
};

QCoro::Task<QList<int>> fetch(Catalogue *catalogue, int offset, int limit, QString query)
{
    catalogue->calls.append({ offset, limit, query });
    co_await catalogue->gate;
    if (catalogue->fail)
        throw std::runtime_error("network down");
    QList<int> page;
    for (int i = offset; i < std::min(offset + limit, catalogue->size); ++i)
        page.append(i);
    co_return page;
}

PaginationService<int> serviceOver(Catalogue &catalogue, int pageSize)
{
    Catalogue *source = &catalogue;
    return PaginationService<int>(
            [source](int offset, int limit, QString query) {
                return fetch(source, offset, limit, std::move(query));
            },
            pageSize);
}

// Fails the test when a load never ends, where QCoro::waitFor would wait forever.
using test::run;

void PrintTo(const Call &c, std::ostream *os)
{
    *os << "(" << c.offset << ", " << c.limit << ", " << c.query.toStdString() << ")";
}

TEST(PaginationService, FullFirstPageThenAnEmptyOne)
{
    Catalogue catalogue { .size = 3 };
    auto service = serviceOver(catalogue, 3);

    run(service.loadFirstPage(QStringLiteral("elma")));
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2 }));
    EXPECT_TRUE(service.hasMore());
    EXPECT_FALSE(service.isLoading());

    run(service.loadNextPage());
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(service.currentPage(), 1);
    EXPECT_FALSE(service.hasMore());
    EXPECT_EQ(catalogue.calls,
              (QList<Call> { { 0, 3, QStringLiteral("elma") }, { 3, 3, QStringLiteral("elma") } }));
}

TEST(PaginationService, ShortPageEndsTheListAndRefreshStartsAgain)
{
    Catalogue catalogue { .size = 5 };
    auto service = serviceOver(catalogue, 3);
    run(service.loadFirstPage(QStringLiteral("q")));
    run(service.loadNextPage());
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2, 3, 4 }));
    EXPECT_FALSE(service.hasMore());

    run(service.loadNextPage());
    EXPECT_EQ(catalogue.calls.size(), 2); // no call past the end

    catalogue.size = 10;
    run(service.refresh());
    EXPECT_EQ(catalogue.calls.last(), (Call { 0, 3, QStringLiteral("q") }));
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(service.currentPage(), 0);
    EXPECT_TRUE(service.hasMore());
}

TEST(PaginationService, LoadsAskedForWhileOneRunsAreDropped)
{
    Catalogue catalogue { .size = 10 };
    auto service = serviceOver(catalogue, 4);
    catalogue.gate.close();

    auto running = service.loadFirstPage(QStringLiteral("eski"));
    ASSERT_TRUE(catalogue.gate.hasWaiter());
    EXPECT_TRUE(service.isLoading());

    auto dropped = { service.loadFirstPage(QStringLiteral("yeni")),
                     service.loadNextPage(),
                     service.refresh() };
    for (const auto &task : dropped)
        EXPECT_TRUE(task.isReady());
    EXPECT_EQ(catalogue.calls.size(), 1);

    catalogue.gate.open();
    ASSERT_TRUE(running.isReady());
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(service.query(), QStringLiteral("eski"));
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(catalogue.calls.size(), 1);
}

TEST(PaginationService, FailedLoadsKeepWhatWasLoaded)
{
    Catalogue catalogue { .size = 10 };
    auto service = serviceOver(catalogue, 4);
    run(service.loadFirstPage(QStringLiteral("a")));
    catalogue.fail = true;

    EXPECT_THROW(run(service.loadNextPage()), std::runtime_error);
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(service.currentPage(), 0);
    EXPECT_TRUE(service.hasMore());

    catalogue.fail = false;
    run(service.loadNextPage()); // not loading any more, so the next try runs
    EXPECT_EQ(catalogue.calls.last(), (Call { 4, 4, QStringLiteral("a") }));
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    catalogue.fail = true;
    EXPECT_THROW(run(service.loadFirstPage(QStringLiteral("b"))), std::runtime_error);
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(service.items(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_TRUE(service.hasMore());
    EXPECT_EQ(service.query(), QStringLiteral("b"));
    EXPECT_EQ(service.currentPage(), 0);
}

TEST(PaginationService, OwnerMayGoAwayWhileAFetchIsAwaited)
{
    Catalogue catalogue { .size = 10 };
    auto service = std::make_unique<PaginationService<int>>(serviceOver(catalogue, 4));
    catalogue.gate.close();
    auto running = service->loadFirstPage(QStringLiteral("x"));
    service.reset();
    catalogue.gate.open(); // the late page lands in the load's own state, not in freed memory
    EXPECT_TRUE(running.isReady());
}

} // namespace
} // namespace korvane
