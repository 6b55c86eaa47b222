#pragma once

#include "domain/models/sale_item_input.h"
#include "domain/repositories/i_product_repository.h"

#include <QList>

#include <memory>

namespace korvane {

class EventPublisher;

// The one place where sales, orders, returns and cancellations check and move stock. Callers
// run it inside their database transaction, so a failed check or write undoes the whole sale
// and the stock events are delivered only once it is committed; outside a transaction every
// line's change is committed on its own.
class InventoryService
{
public:
    InventoryService(std::shared_ptr<IProductRepository> productRepository,
                     EventPublisher &eventPublisher);

    // Fails with ProductNotFoundException or InsufficientStockException at the first line that
    // cannot be served. Lines of one product are checked against the stock together: two lines
    // of 3 on a stock of 5 fail, although each alone would pass.
    void verifyStockAvailability(const QList<SaleItemInput> &lines);

    // Moves each line's stock amount and publishes one StockChangedEvent per moved line; lines
    // with nothing to move are skipped. No stock check is made here.
    void decreaseStock(const QList<SaleItemInput> &lines);
    void increaseStock(const QList<SaleItemInput> &lines);

private:
    enum class Direction { decrease, increase };
    void move(const QList<SaleItemInput> &lines, Direction direction);

    std::shared_ptr<IProductRepository> m_productRepository;
    EventPublisher &m_eventPublisher;
};

} // namespace korvane
