/*
 * Pages through past sales and publishes the list gathered so far. A search or filter change
 * stores its value and goes through refresh, which starts over at the first page, while
 * loadNextPage appends to the list shown. Both read through page(), so the current filters apply
 * to each read.
 */
#include "providers/sales/sales_history_controller.h"

#include "platform/logging/log_categories.h"
#include "providers/sales/sales_history_providers.h"

#include <QSet>

namespace korvane {

SalesHistoryController::SalesHistoryController(Ref ref)
    : m_ref(std::move(ref))
{ }

void SalesHistoryController::build()
{
    m_repository = m_ref.watch(saleRepositoryProvider);
    refresh();
}

QList<SaleEntity> SalesHistoryController::page(int offset) const
{
    return m_repository->findFiltered(kPageSize, offset, m_paymentMethod, m_search, m_status);
}

// The member guards against a second load; the provider's copy is what the screen can watch.
void SalesHistoryController::setLoadingMore(bool loading)
{
    m_loadingMore = loading;
    m_ref.read(salesHistoryLoadingMoreProvider)->setState(loading);
}

void SalesHistoryController::loadNextPage()
{
    if (!m_hasMore || m_loadingMore)
        return;
    setLoadingMore(true);
    try {
        const QList<SaleEntity> *shown = state().valueOrNull();
        QList<SaleEntity> sales = shown ? *shown : QList<SaleEntity>();
        const QList<SaleEntity> next = page(m_offset);
        QSet<QString> listed;
        for (const SaleEntity &sale : sales)
            listed.insert(sale.id);
        for (const SaleEntity &sale : next) {
            if (!listed.contains(sale.id))
                sales.append(sale);
        }
        // A full page means more may follow. With exactly 50 sales, a third read returns none and
        // ends the paging.
        m_hasMore = next.size() == kPageSize;
        // Counts the rows read, not those appended: 25 rows with one already listed move the
        // offset by 25 and the list by 24.
        m_offset += static_cast<int>(next.size());
        setState(Value::data(std::move(sales)));
    } catch (...) {
        qCWarning(lcDatabase).noquote()
                << QStringLiteral("[SalesHistoryController] ⚠️ loadNextPage failed: ")
                        + exceptionMessage(std::current_exception());
    }
    // Reached after a failure too; otherwise the guard at the top would block further pages.
    setLoadingMore(false);
}

void SalesHistoryController::refresh()
{
    m_offset = 0;
    m_hasMore = true;
    m_loadingMore = false;
    const quint64 ticket = beginLoad();
    try {
        complete(ticket, page(0));
    } catch (...) {
        fail(ticket, AsyncError::from(std::current_exception()));
    }
    const QList<SaleEntity> *shown = state().valueOrNull();
    m_offset = shown ? static_cast<int>(shown->size()) : 0;
    m_hasMore = m_offset == kPageSize;
}

void SalesHistoryController::applySearch(const QString &text)
{
    // Stored as no search at all, so the repository is not given an empty text to match.
    m_search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    refresh();
}

void SalesHistoryController::applyFilters(const std::optional<QString> &paymentMethod,
                                          const std::optional<QString> &status)
{
    m_paymentMethod = paymentMethod;
    m_status = status;
    refresh();
}

void SalesHistoryController::resetFilters()
{
    m_search.reset();
    m_paymentMethod.reset();
    m_status.reset();
    refresh();
}

} // namespace korvane
