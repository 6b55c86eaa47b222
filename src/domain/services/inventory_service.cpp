#include "domain/services/inventory_service.h"

#include "domain/events/event_publisher.h"
#include "domain/events/stock_changed_event.h"
#include "domain/services/insufficient_stock_exception.h"
#include "domain/services/product_not_found_exception.h"

#include <QHash>

#include <cmath>

namespace korvane {
namespace {

// Amounts are added in millionths: weighed lines carry grams as thousandths of a kilogram, and
// adding them as reals would let 0.1 + 0.2 exceed a stock of 0.3.
qint64 millionths(double amount)
{
    return std::llround(amount * 1'000'000.0);
}

} // namespace

InventoryService::InventoryService(std::shared_ptr<IProductRepository> productRepository,
                                   EventPublisher &eventPublisher)
    : m_productRepository(std::move(productRepository))
    , m_eventPublisher(eventPublisher)
{ }

void InventoryService::verifyStockAvailability(const QList<SaleItemInput> &lines)
{
    struct Requested
    {
        qint64 units = 0; // millionths, for the comparison
        double amount = 0.0; // for the message
    };
    // Keyed by the stored id, so lines that name one product by equivalent barcodes add up too.
    QHash<QString, Requested> requested;
    for (const SaleItemInput &line : lines) {
        const std::optional<ProductEntity> product = m_productRepository->findById(line.productId);
        if (!product)
            throw ProductNotFoundException(QStringLiteral("Ürün bulunamadı: ") + line.productId);
        Requested &sum = requested[product->id];
        sum.units += millionths(line.stockAmount());
        sum.amount += line.stockAmount();
        if (millionths(product->quantity.toDouble()) < sum.units) {
            throw InsufficientStockException(
                    QStringLiteral("Yetersiz stok: \"") + product->name
                    + QStringLiteral("\" için mevcut stok: ") + product->quantity.toString()
                    + QStringLiteral(", talep edilen: ")
                    + QString::number(sum.amount, 'f', product->isWeighed() ? 3 : 1));
        }
    }
}

void InventoryService::decreaseStock(const QList<SaleItemInput> &lines)
{
    move(lines, Direction::decrease);
}

void InventoryService::increaseStock(const QList<SaleItemInput> &lines)
{
    move(lines, Direction::increase);
}

void InventoryService::move(const QList<SaleItemInput> &lines, Direction direction)
{
    for (const SaleItemInput &line : lines) {
        const double amount = line.stockAmount();
        if (!(amount > 0))
            continue;
        if (direction == Direction::decrease)
            m_productRepository->decreaseStock(line.productId, amount);
        else
            m_productRepository->increaseStock(line.productId, amount);
        // Inside the caller's transaction the bus holds it until the commit.
        m_eventPublisher.publish(StockChangedEvent());
    }
}

} // namespace korvane
