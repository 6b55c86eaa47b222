/*
 * Tests a product repository that lays the shop's own table over a mounted read-only style dataset
 * of products and market prices. The fixture writes a small dataset file, adds shop rows that
 * override, hide or extend it, and replaces the base repository with one that holds the dataset.
 * Tests keep their own handle on the dataset, so they can change the market or unmount it while
 * the repository is in use. The second test follows a dataset product as a stock move turns it
 * into a shop row.
 */
#include "infrastructure/repositories/catalog/catalog_fixture.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/repositories/market_price_dataset.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane::test {
namespace {

// A mounted products.sqlite as the dataset loader would hold it.
class TestDataset final : public MarketPriceDataset
{
public:
    // Null before mount and after unmount, which is how the repository meets a missing dataset.
    SQLite::Database *database() override { return m_database.get(); }
    QString selectedMarket() const override { return market; }

    void mount(const QString &path) { m_database = DatabaseManager::openDatabaseConnection(path); }
    void unmount() { m_database.reset(); }

    QString market;

private:
    std::unique_ptr<SQLite::Database> m_database;
};

class DatasetCatalogTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        const QString path = m_datasetDir.filePath(QStringLiteral("products.sqlite"));
        {
            // The inner scope closes this writing connection before the file is mounted below.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE products (barcode TEXT PRIMARY KEY, name TEXT, brand TEXT, "
                    "category TEXT, vat_rate REAL)");
            db.exec("CREATE TABLE prices (barcode TEXT, market_name TEXT, price REAL)");
            db.exec("INSERT INTO products VALUES ('8690000000035', 'Süt 1 L', 'Pınar', 'Süt', 1), "
                    "('8690000000042', 'ŞEKER 1 KG', NULL, 'Gıda', NULL), "
                    "('8690000000059', 'Çay 500 g', 'Doğuş', 'İçecek', 20)");
            // 8690000000059 has a price in two markets, so the chosen market can change the
            // answer; 8690000000042 has none.
            db.exec("INSERT INTO prices VALUES ('8690000000035', 'Migros', 30.0), "
                    "('8690000000059', 'Migros', 95.0), ('8690000000059', 'A101', 89.5)");
        }
        // Three situations: a dataset product with the shop's own values, a dataset product
        // switched off by the shop, and a product the dataset does not know.
        gateway.transaction([&] {
            addProduct({ .id = "8690000000035",
                         .name = "Süt (raf)",
                         .price = 33.5,
                         .quantity = 1.25,
                         .shelfCode = "S-1" });
            addProduct({ .id = "8690000000042", .name = "Şeker", .isActive = 0 });
            addProduct({ .id = "p-own", .name = "Ev Yapımı Reçel", .price = 60.0 });
        });
        dataset = std::make_shared<TestDataset>();
        dataset->mount(path);
        repository = std::make_unique<SqliteProductRepository>(
                std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {}), dataset);
    }

    TempDir m_datasetDir;
    std::shared_ptr<TestDataset> dataset;
};

TEST_F(DatasetCatalogTest, TheShopsRowsLieOverTheDataset)
{
    // The shop's own values win; its stock keeps its fraction.
    const ProductEntity milk = *repository->findById(QStringLiteral("8690000000035"));
    EXPECT_EQ(milk.name, QStringLiteral("Süt (raf)"));
    EXPECT_EQ(milk.price, 33.5);
    EXPECT_EQ(milk.quantity, Number(1.25));
    EXPECT_EQ(milk.shelfCode, QStringLiteral("S-1"));
    EXPECT_EQ(milk.origin, QStringLiteral("TÜRKİYE"));
    // A product the shop switched off is hidden; one the dataset alone holds has 99 in stock.
    EXPECT_FALSE(repository->findById(QStringLiteral("8690000000042")));
    const ProductEntity tea = *repository->getByBarcode(QStringLiteral("8690000000059"));
    EXPECT_EQ(tea.quantity, Number(99));
    EXPECT_EQ(tea.price, 95.0);
    EXPECT_EQ(tea.vat, 20);
    // The dataset table has no description column; the brand is what comes back here.
    EXPECT_EQ(tea.description, QStringLiteral("Doğuş"));
    // The market is changed on a live repository, and the next lookup already gives 89.5 instead
    // of 95.0.
    dataset->market = QStringLiteral("A101");
    EXPECT_EQ(repository->findById(QStringLiteral("8690000000059"))->price, 89.5);
    // The shop's own products are still found one by one (and so can be sold).
    EXPECT_EQ(repository->findById(QStringLiteral("p-own"))->name,
              QStringLiteral("Ev Yapımı Reçel"));

    // The listing leaves out both the switched-off product and p-own, although p-own was just
    // found by its id.
    EXPECT_EQ(sorted(ids(repository->findAll())),
              QStringList({ "8690000000035", "8690000000059" }));
    EXPECT_EQ(ids(repository->searchByName(QStringLiteral("ÇAY"))),
              QStringList { "8690000000059" });
    EXPECT_EQ(repository->count(), 3);
    // Still true for the switched-off product that findById hides.
    EXPECT_TRUE(repository->exists(QStringLiteral("8690000000042")));
    EXPECT_EQ(repository->getInventorySummary().productCount, 2);
    // 1.25 from the shop's row plus 99 for the dataset product; p-own adds nothing here.
    EXPECT_EQ(repository->getInventorySummary().totalQuantity, Number(100.25));
    // Pages always come from the shop's table.
    EXPECT_EQ(sorted(ids(repository->findFiltered({}, 150, 0, QStringLiteral("re"), {}, {}))),
              QStringList { "p-own" });

    // Without the dataset the shop's rows still answer, and a product known to the dataset alone
    // is gone.
    dataset->unmount();
    EXPECT_EQ(repository->findById(QStringLiteral("8690000000035"))->quantity, Number(1.25));
    EXPECT_FALSE(repository->findById(QStringLiteral("8690000000059")));
}

TEST_F(DatasetCatalogTest, TheFirstStockMoveGivesADatasetProductItsOwnRow)
{
    repository->decreaseStock(QStringLiteral("8690000000059"), 2);
    const Json row = productRow(QStringLiteral("8690000000059"));
    // The new row starts from the dataset's 99, and the move of 2 leaves 97.
    EXPECT_EQ(row["quantity"], 97);
    EXPECT_EQ(row["price"], 95.0);
    EXPECT_EQ(row["is_synced"], 0);
    EXPECT_EQ(outbox(), QStringList { "UPSERT 8690000000059" });
    // The queued payload holds the 99 from before the move, while the row already reads 97.
    EXPECT_EQ(outboxPayload(QStringLiteral("8690000000059"))["quantity"], 99);

    repository->decreaseStock(QStringLiteral("8690000000059"), 2); // now a plain move
    EXPECT_EQ(productRow(QStringLiteral("8690000000059"))["quantity"], 95);
    // The second move, 97 to 95, adds no outbox entry.
    EXPECT_EQ(outbox().size(), 1);

    // The shop's own product named by the other form of its code moves; no second row appears.
    gateway.transaction([&] { addProduct({ .id = "012345678905", .name = "Kibrit" }); });
    // The stored code has 12 digits and the given one 13, with an extra leading zero; both must
    // reach the same row.
    repository->decreaseStock(QStringLiteral("0012345678905"), 1);
    EXPECT_EQ(productRow(QStringLiteral("012345678905"))["quantity"], 9);
    EXPECT_TRUE(productRow(QStringLiteral("0012345678905")).is_null());
}

} // namespace
} // namespace korvane::test
