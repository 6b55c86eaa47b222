#pragma once

#include "domain/models/sale_entity.h"
#include "domain/repositories/i_sale_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The sales history: past sales newest first, 25 at a time, with a search text and filters by
// payment method and status. The repository reads synchronously, so each operation has
// published its result when it returns.
class SalesHistoryController : public AsyncNotifier<QList<SaleEntity>>
{
public:
    static constexpr int kPageSize = 25;

    explicit SalesHistoryController(Ref ref);

    // Takes the repository (watched) and loads the first page. The provider runs it once,
    // right after construction.
    void build();

    // Appends the next page, skipping sales already listed: a sale recorded since the last page
    // pushes one row of it into this one. Nothing while a page loads or after the last one. A
    // failure is only logged; the list and the offset stay, so the next scroll tries again.
    void loadNextPage();
    // The first page again; a failure becomes the error state.
    void refresh();
    // An empty text searches nothing.
    void applySearch(const QString &text);
    // None clears a filter.
    void applyFilters(const std::optional<QString> &paymentMethod,
                      const std::optional<QString> &status);
    void resetFilters();

    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    int offset() const { return m_offset; }
    const std::optional<QString> &search() const { return m_search; }
    const std::optional<QString> &paymentMethod() const { return m_paymentMethod; }
    const std::optional<QString> &status() const { return m_status; }

private:
    QList<SaleEntity> page(int offset) const;
    void setLoadingMore(bool loading);

    Ref m_ref;
    std::shared_ptr<ISaleRepository> m_repository;
    int m_offset = 0;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    std::optional<QString> m_search;
    std::optional<QString> m_paymentMethod;
    std::optional<QString> m_status;
};

} // namespace korvane
