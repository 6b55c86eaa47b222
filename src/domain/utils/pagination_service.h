#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace korvane {

// Loads a long list page by page through the owner's fetch function and keeps the pages loaded
// so far as one list. The loading flag is the only guard: a load asked for while one runs is
// dropped, not queued, so an owner that changes the query during a load asks again afterwards.
//
// The state lives in a shared block that a running load holds on to, so destroying the service
// while a fetch is awaited is safe (the late result is then dropped with the block).
template<typename T>
class PaginationService
{
public:
    using FetchPage = std::function<QCoro::Task<QList<T>>(int offset, int limit, QString query)>;

    PaginationService(FetchPage fetchPage, int pageSize)
        : m_state(std::make_shared<State>(std::move(fetchPage), pageSize))
    { }

    const QList<T> &items() const { return m_state->items; }
    bool isLoading() const { return m_state->isLoading; }
    bool hasMore() const { return m_state->hasMore; }
    int currentPage() const { return m_state->currentPage; }
    const QString &query() const { return m_state->query; }
    int pageSize() const { return m_state->pageSize; }

    // Starts over with the query. A failed fetch leaves the items and hasMore as they were (the
    // page is already 0 and the query the new one) and reaches the caller unchanged.
    QCoro::Task<> loadFirstPage(QString query) { return loadFirst(m_state, std::move(query)); }

    // Appends the next page; nothing when a load runs or the last page was not full. A failed
    // fetch leaves everything as it was.
    QCoro::Task<> loadNextPage() { return loadNext(m_state); }

    // The first page again with the current query, also after the end of the list.
    QCoro::Task<> refresh()
    {
        m_state->hasMore = true;
        return loadFirst(m_state, m_state->query);
    }

private:
    struct State
    {
        State(FetchPage fetch, int size)
            : fetchPage(std::move(fetch))
            , pageSize(size)
        { }
        FetchPage fetchPage;
        int pageSize;
        QList<T> items;
        bool isLoading = false;
        bool hasMore = true;
        int currentPage = 0;
        QString query;
    };

    // Ends the load however the fetch leaves the coroutine.
    struct LoadingScope
    {
        explicit LoadingScope(State &s)
            : state(s)
        {
            state.isLoading = true;
        }
        ~LoadingScope() { state.isLoading = false; }
        State &state;
    };

    static QCoro::Task<> loadFirst(std::shared_ptr<State> state, QString query)
    {
        if (state->isLoading)
            co_return;
        LoadingScope loading(*state);
        state->currentPage = 0;
        state->query = query;
        QList<T> page = co_await state->fetchPage(0, state->pageSize, std::move(query));
        state->hasMore = page.size() == state->pageSize;
        state->items = std::move(page);
    }

    static QCoro::Task<> loadNext(std::shared_ptr<State> state)
    {
        if (state->isLoading || !state->hasMore)
            co_return;
        LoadingScope loading(*state);
        const int next = state->currentPage + 1;
        QList<T> page
                = co_await state->fetchPage(next * state->pageSize, state->pageSize, state->query);
        state->currentPage = next;
        state->hasMore = page.size() == state->pageSize;
        state->items.append(std::move(page));
    }

    std::shared_ptr<State> m_state;
};

} // namespace korvane
