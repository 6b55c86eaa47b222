#include "domain/services/inventory_service.h"

#include "domain/events/event_publisher.h"
#include "domain/events/stock_changed_event.h"
#include "domain/services/insufficient_stock_exception.h"
#include "domain/services/product_not_found_exception.h"
#include "infrastructure/repositories/catalog/catalog_fixture.h"

namespace korvane::test {
namespace {

class InventoryServiceTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        seedCatalogue();
        m_subscription = EventPublisher::instance().subscribe<StockChangedEvent>(
                [this](const StockChangedEvent &) { ++stockEvents; });
        service = std::make_unique<InventoryService>(
                std::shared_ptr<IProductRepository>(repository.get(), [](IProductRepository *) {}),
                EventPublisher::instance());
    }

    void TearDown() override
    {
        EventPublisher::instance().unsubscribe<StockChangedEvent>(m_subscription);
        service.reset();
        CatalogTest::TearDown();
    }

    static SaleItemInput line(const char *productId, qint64 quantity, double saleQuantity = 0)
    {
        return SaleItemInput { .productId = QString::fromUtf8(productId),
                               .quantity = quantity,
                               .saleQuantity = saleQuantity };
    }

    Json stock(const char *id) { return productRow(QString::fromUtf8(id))["quantity"]; }

    std::unique_ptr<InventoryService> service;
    int stockEvents = 0;

private:
    EventPublisher::SubscriptionId m_subscription = 0;
};

TEST_F(InventoryServiceTest, StockCheckAddsUpTheLinesOfOneProduct)
{
    // Peynir: 1.2 kg, weighed; ŞEKER: 12 pieces; Süt: 40 pieces.
    const struct
    {
        const char *name;
        QList<SaleItemInput> lines;
        const char *failure; // none: passes
    } cases[] = {
        { "equal to the stock", { line("8690000000073", 1200, 1.2) }, nullptr },
        { "weighed request shown in grams",
          { line("8690000000073", 1250, 1.25) },
          "Yetersiz stok: \"Peynir (kg)\" için mevcut stok: 1.2, talep edilen: 1.250" },
        { "two lines each within, together above",
          { line("8690000000042", 7), line("8690000000035", 1), line("8690000000042", 6) },
          "Yetersiz stok: \"ŞEKER 1 KG\" için mevcut stok: 12, talep edilen: 13.0" },
        { "equivalent codes are one product",
          { line("012345678905", 3), line("0012345678905", 2) },
          "Yetersiz stok: \"İĞNE Seti\" için mevcut stok: 4, talep edilen: 5.0" },
        { "two lines exactly at the stock",
          { line("8690000000042", 6), line("8690000000042", 6) },
          nullptr },
        { "weighed thousandths add up exactly",
          { line("8690000000073", 100, 0.1),
            line("8690000000073", 200, 0.2),
            line("8690000000073", 900, 0.9) },
          nullptr },
        { "unknown product before any later line",
          { line("8690000000035", 1), line("8699999999999", 1), line("8690000000042", 99) },
          "Ürün bulunamadı: 8699999999999" },
        { "switched-off product is unknown",
          { line("8690000000080", 1) },
          "Ürün bulunamadı: 8690000000080" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            service->verifyStockAvailability(c.lines);
            EXPECT_EQ(c.failure, nullptr);
        } catch (const InsufficientStockException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.failure ? c.failure : ""));
        } catch (const ProductNotFoundException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.failure ? c.failure : ""));
        }
    }
}

TEST_F(InventoryServiceTest, StockMovesAndTheirEventsArriveOnlyWithTheCommit)
{
    const QList<SaleItemInput> sale = { line("8690000000035", 3), // 3 pieces
                                        line("8690000000073", 250, 0.25), // 250 g
                                        line("8690000000042", 0) }; // nothing to move
    gateway.transaction([&] {
        service->decreaseStock(sale);
        processEvents();
        EXPECT_EQ(stockEvents, 0); // held by the open transaction
    });
    EXPECT_EQ(stock("8690000000035"), 37);
    EXPECT_DOUBLE_EQ(stock("8690000000073").get<double>(), 0.95);
    EXPECT_EQ(stock("8690000000042"), 12);
    processEvents();
    EXPECT_EQ(stockEvents, 2);

    // A sale that fails after moving stock takes the moves and their events back.
    EXPECT_THROW(gateway.transaction([&] {
        service->decreaseStock(sale);
        throw StateError(QStringLiteral("ödeme başarısız"));
    }),
                 StateError);
    processEvents();
    EXPECT_EQ(stock("8690000000035"), 37);
    EXPECT_EQ(stockEvents, 2);

    // Outside a transaction every line is committed and announced on its own.
    service->increaseStock({ line("8690000000035", 3) });
    EXPECT_EQ(stock("8690000000035"), 40);
    processEvents();
    EXPECT_EQ(stockEvents, 3);
}

} // namespace
} // namespace korvane::test
