/*
 * Checks how the product repository translates between stored rows and the legacy product entity,
 * in both directions. Prices are kurus in rows and lira in entities, units have a core name and a
 * shop text, and a category may be an id, a bare name or nothing. Writes are followed through to
 * the sync events they record, including stock sold while a form was open and writes that must be
 * refused whole. A small seeded catalogue then serves to compare filters, sorting and totals.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/domain/models/core_product_units.h"
#include "core_next/domain/models/sync_mutation.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "core_next/infrastructure/repositories/sqlite_product_repository.h"

namespace korvane::test {
namespace {

class CoreNextProductsTest : public CoreNextShop
{
protected:
    // The fixed values feed the sums further down: the purchase price is half the price, VAT is
    // 10, and the minimum stock of 5 decides what counts as critical. The sale type follows the
    // unit, weighed for kg and gr and piece otherwise.
    static ProductEntity item(const char *id, const char *name, double price, double stock,
                              const char *category = "İÇECEK", const char *unit = "adet")
    {
        ProductEntity p;
        p.id = QString::fromUtf8(id);
        p.name = QString::fromUtf8(name);
        p.price = price;
        p.purchasePrice = price / 2;
        p.quantity = Number(stock);
        p.minStock = Number(5.0);
        p.category = QString::fromUtf8(category);
        p.unit = QString::fromUtf8(unit);
        p.vat = 10;
        p.saleType = p.unit == u"kg" || p.unit == u"gr" ? QStringLiteral("weighed") : QStringLiteral("piece");
        return p;
    }

    static QStringList idsOf(const QList<ProductEntity> &list)
    {
        QStringList ids;
        for (const ProductEntity &p : list)
            ids << p.id;
        return ids;
    }

    Rows events() { return rows(QStringLiteral("SELECT * FROM sync_events ORDER BY rowid")); }
    Json payloadOf(const Json &event) { return *json::parse(event["payload_json"].get<QString>().toUtf8()); }

    core_next::CoreNextProductRepository repo { database };
};

TEST_F(CoreNextProductsTest, RowsReadAsTheLegacyProduct)
{
    // A category name without its row, as older files hold it.
    database->executor().execute(QStringLiteral(
            "PRAGMA foreign_keys = OFF;"
            "INSERT INTO categories (id, name, updated_at) VALUES ('cat-1', 'Süt Ürünleri', 1);"
            "INSERT INTO products (id, barcode, name, category_id, price_cents, cost_price_cents, "
            "unit, sale_type, stock_quantity, updated_at) VALUES "
            "('p1', 'p1', 'AYRAN', 'cat-1', 1250, NULL, 'liter', 'piece', 3, 1),"
            "('p2', 'p2', 'PEYNİR', 'Şarküteri', 40000, 30000, 'kg', 'weighed', 1.25, 1),"
            "('p3', 'p3', 'TUZ', NULL, 500, 100, 'piece', 'piece', 0, 1),"
            "('p4', 'p4', 'ESKİ', NULL, 100, 0, 'koli', 'piece', 2, 1);"
            "PRAGMA foreign_keys = ON;"));
    // A category id is shown by its name, cat-1 as Süt Ürünleri. An id without a row is taken as
    // the name itself, and null becomes Genel. Core units become shop texts, liter as lt and piece
    // as adet, and a null cost price reads as 0.
    const struct
    {
        const char *id, *category, *unit;
        double price, purchase, quantity;
    } cases[] = {
        { "p1", "Süt Ürünleri", "lt", 12.5, 0.0, 3 },
        { "p2", "Şarküteri", "kg", 400.0, 300.0, 1.25 },
        { "p3", "Genel", "adet", 5.0, 1.0, 0 },
        { "p4", "Genel", "koli", 1.0, 0.0, 2 }, // an old raw text comes back as it stands
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const ProductEntity p = *repo.findById(QString::fromUtf8(c.id));
        EXPECT_EQ(p.category, c.category);
        EXPECT_EQ(p.unit, c.unit);
        EXPECT_DOUBLE_EQ(p.price, c.price);
        EXPECT_DOUBLE_EQ(p.purchasePrice, c.purchase);
        EXPECT_DOUBLE_EQ(p.quantity.toDouble(), c.quantity);
        // The insert gave no description, brand, origin or minimum stock, so these are the values
        // a product falls back to.
        EXPECT_EQ(p.description, p.name);
        EXPECT_EQ(p.origin, "TÜRKİYE");
        EXPECT_EQ(p.brand, "");
        EXPECT_EQ(p.minStock.toDouble(), 5.0);
    }
    EXPECT_TRUE(repo.findById(QStringLiteral("p2"))->quantity.toDouble() == 1.25);
}

TEST_F(CoreNextProductsTest, WritesKeepSoldStockAndRecordTheirEvents)
{
    // Id and name are trimmed, and the id doubles as the barcode. 25.505 lira is 2550.5 kurus,
    // stored as 2551.
    ProductEntity cola = item(" 869001 ", " KOLA ", 25.505, 10, "İçecek", "adet");
    EXPECT_EQ(repo.create(cola), 1);
    EXPECT_EQ(repo.create(item("869002", "PEYNİR", 400, 2.5, "", "kg")), 1);
    const Json row = one(QStringLiteral("SELECT * FROM products WHERE id = '869001'"));
    EXPECT_EQ(text(row["barcode"]), "869001");
    EXPECT_EQ(text(row["name"]), "KOLA");
    EXPECT_EQ(row["price_cents"].get<qint64>(), 2551);
    EXPECT_EQ(text(row["unit"]), "piece");
    EXPECT_EQ(text(row["category_id"]), "İçecek");
    // The empty category is stored as null, while its event below says Genel.
    EXPECT_TRUE(one(QStringLiteral("SELECT category_id FROM products WHERE id = '869002'"))["category_id"].is_null());
    EXPECT_EQ(repo.findById(QStringLiteral("869002"))->unit, "kg");
    // The checkout's own lookup reads what the legacy screens stored.
    EXPECT_EQ(core_next::SqliteProductRepository(*database).getById(QStringLiteral("869001"))->unit,
              core_next::ProductUnit::piece);

    // A sale of 3 while the form was open; the form then saves a new price and stock 12 (+2).
    const ProductEntity loaded = *repo.findById(QStringLiteral("869001"));
    repo.decreaseStock(QStringLiteral("869001"), 3);
    ProductEntity edited = loaded;
    edited.price = 27;
    edited.quantity = Number(12.0);
    // The sale took the stock from 10 to 7. The update compares the edited 12 with the loaded 10
    // and adds the difference of 2, giving 9; writing 12 as it stands would bring sold goods back.
    EXPECT_EQ(repo.update(edited, std::nullopt, loaded), 1);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("869001")), 9.0);
    // Without the loaded form the stock is left alone; a second create keeps it too.
    edited.quantity = Number(100.0);
    EXPECT_EQ(repo.update(edited), 1);
    EXPECT_EQ(repo.create(edited), 1);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("869001")), 9.0);
    EXPECT_DOUBLE_EQ(repo.findById(QStringLiteral("869001"))->price, 27.0);
    // An update that finds no row records no event: yok is absent from the ids expected below.
    EXPECT_EQ(repo.update(item("yok", "YOK", 1, 1)), 0);

    // A new barcode moves a product without history.
    ProductEntity moved = *repo.findById(QStringLiteral("869002"));
    // The id is the barcode, so changing it moves the row. The second argument of update names the
    // id to move from.
    moved.id = QStringLiteral("869003");
    EXPECT_EQ(repo.update(moved, QStringLiteral("869002")), 1);
    EXPECT_EQ(repo.findById(QStringLiteral("869002")), std::nullopt);
    EXPECT_EQ(text(one(QStringLiteral("SELECT barcode FROM products WHERE id = '869003'"))["barcode"]), "869003");

    const Rows written = events();
    // The third event comes from decreaseStock, the next three from the two updates and the second
    // create. The move records one event, under the new id 869003.
    const QStringList expectedIds { "869001", "869002", "869001", "869001", "869001", "869001", "869003" };
    ASSERT_EQ(written.size(), size_t(expectedIds.size()));
    QSet<QString> eventIds;
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(text(written[i]["entity_type"]), "product");
        EXPECT_EQ(text(written[i]["entity_id"]), expectedIds[int(i)]);
        EXPECT_TRUE(core_next::SyncMutation::matchesUuidPattern(text(written[i]["event_id"])));
        eventIds << text(written[i]["event_id"]);
    }
    EXPECT_EQ(eventIds.size(), expectedIds.size());
    // The payloads carry the shop's unit text, the stock as stored and the stored category.
    EXPECT_EQ(text(payloadOf(written[0])["unit"]), "adet");
    EXPECT_EQ(text(payloadOf(written[1])["category"]), "Genel");
    // Index 3 is the update made with the loaded form. It sends the resulting stock of 9, not the
    // 12 typed in, and its price is in lira.
    EXPECT_DOUBLE_EQ(payloadOf(written[3])["quantity"].get<double>(), 9.0);
    EXPECT_DOUBLE_EQ(payloadOf(written[3])["price"].get<double>(), 27.0);
}

TEST_F(CoreNextProductsTest, RefusedWritesLeaveNothingBehind)
{
    repo.create(item("a", "ELMA", 10, 5));
    repo.create(item("b", "ARMUT", 10, 5));
    // This sale gives a its history, which blocks a new barcode in the first case. b has none, so
    // its case fails because the barcode is taken.
    const core_next::SaleOrderEntity sale
            = checkout(request({ line(QStringLiteral("a"), 1) },
                               { pay(core_next::PaymentType::cash, 1000) }, QStringLiteral("R-1")));
    ASSERT_FALSE(sale.id.isEmpty());
    // Taken after the sale, since the sale itself changes the database.
    const QString before = dump();
    ProductEntity renamed = *repo.findById(QStringLiteral("a"));
    renamed.id = QStringLiteral("c");
    ProductEntity taken = *repo.findById(QStringLiteral("b"));
    taken.id = QStringLiteral("a");
    ProductEntity unnamed = item("b", "  ", 10, 5);
    // The lambdas hold the products by reference and run later, in the loop. The blank name is
    // tried on a stored product and on a new one, as update and create each have to refuse it.
    const struct
    {
        std::function<void()> write;
        const char *message;
    } cases[] = {
        { [&] { repo.update(renamed, QStringLiteral("a")); },
          "Satış veya stok geçmişi olan ürünün barkodu değiştirilemez. Yeni barkodla yeni bir ürün "
          "oluşturun." },
        { [&] { repo.update(taken, QStringLiteral("b")); }, "Bu barkodla kayıtlı başka bir ürün var: a" },
        { [&] { repo.update(unnamed); }, "Ürün adı (name) boş olamaz (invalid_mutation)." },
        { [&] { repo.create(item("n", "", 1, 1)); }, "Ürün adı (name) boş olamaz (invalid_mutation)." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failureOf(c.write), QString::fromUtf8(c.message));
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(CoreNextProductsTest, ListsFilterSearchAndSumTheCatalogue)
{
    repo.create(item("1", "ÇİKOLATA", 30, 2, "Atıştırmalık"));
    repo.create(item("2", "ŞEKER", 45, 0, "Temel"));
    repo.create(item("3", "Süt", 20, 8, "İÇECEK"));
    repo.create(item("4", "KAHVE %100", 150, 12, "İÇECEK"));
    repo.create(item("5", "PEYNİR", 400, 1.5, "Şarküteri", "kg"));
    repo.create(item("9", "GİZLİ", 1, 1, "Temel"));
    // Product 9 is marked as deleted by SQL and must be missing from lists, counts and sums.
    database->executor().execute(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = '9'"));
    repo.decreaseStock(QStringLiteral("2"), 3); // more than there is: the stock goes negative

    // The stocks are now 2, -3, 8, 12 and 1.5 for products 1 to 5. With a minimum of 5, critical
    // takes in 2, 5 and 1, so it includes the product that is out. in_stock covers what is above
    // zero, critical or not. Tümü means no category filter, % matches literally, and folding lets
    // cikolata find ÇİKOLATA. No checkout has run here, so best_selling falls back to name order.
    const struct
    {
        std::optional<QString> category, query, stock, sort;
        QStringList ids;
    } cases[] = {
        // Names sort case-blind by their letters' codes, Turkish letters after the Latin ones.
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, { "4", "5", "3", "1", "2" } },
        { QStringLiteral("Tümü"), std::nullopt, std::nullopt, QStringLiteral("price_desc"), { "5", "4", "2", "1", "3" } },
        { QStringLiteral(" İÇECEK "), std::nullopt, std::nullopt, QStringLiteral("price_asc"), { "3", "4" } },
        { std::nullopt, QStringLiteral("cikolata"), std::nullopt, std::nullopt, { "1" } },
        { std::nullopt, QStringLiteral("SEKER"), std::nullopt, std::nullopt, { "2" } },
        { std::nullopt, QStringLiteral("%"), std::nullopt, std::nullopt, { "4" } },
        { std::nullopt, std::nullopt, QStringLiteral("critical"), QStringLiteral("stock_asc"), { "2", "5", "1" } },
        { std::nullopt, std::nullopt, QStringLiteral("out"), std::nullopt, { "2" } },
        { std::nullopt, std::nullopt, QStringLiteral("in_stock"), QStringLiteral("stock_desc"), { "4", "3", "1", "5" } },
        { std::nullopt, std::nullopt, std::nullopt, QStringLiteral("name_desc"), { "2", "1", "3", "5", "4" } },
        { std::nullopt, std::nullopt, std::nullopt, QStringLiteral("best_selling"), { "4", "5", "3", "1", "2" } },
    };
    for (const auto &c : cases) {
        // Labels a failing case by the first filter it gives, in the order query, sort, stock,
        // category.
        SCOPED_TRACE(c.query.value_or(c.sort.value_or(c.stock.value_or(c.category.value_or(QString())))).toStdString());
        EXPECT_EQ(idsOf(repo.findFiltered(c.category, 150, 0, c.query, c.stock, c.sort)), c.ids);
    }
    EXPECT_EQ(idsOf(repo.findFiltered(std::nullopt, 2, 1, std::nullopt, std::nullopt, std::nullopt)),
              QStringList({ "5", "3" }));
    EXPECT_EQ(idsOf(repo.searchByName(QStringLiteral("peynir"))), QStringList({ "5" }));
    EXPECT_EQ(idsOf(repo.searchByName(QStringLiteral(" "))), QStringList());
    EXPECT_EQ(idsOf(repo.getLowStockProducts(5)), QStringList({ "2", "5", "1" }));
    EXPECT_EQ(repo.getCategories(), QStringList({ "Atıştırmalık", "Temel", "İÇECEK", "Şarküteri" }));
    EXPECT_TRUE(repo.exists(QStringLiteral("3")));
    EXPECT_FALSE(repo.exists(QStringLiteral("9")));
    EXPECT_EQ(repo.count(), 5);

    const ProductInventorySummary summary = repo.getInventorySummary();
    EXPECT_EQ(summary.productCount, 5);
    // Negative stock counts against the total: 2 - 3 + 8 + 12 + 1.5 = 20.5. The value works the
    // same way, 2485 / 2 = 1242.5, with product 2 taking 67.5 off.
    EXPECT_DOUBLE_EQ(summary.totalQuantity.toDouble(), 2 - 3 + 8 + 12 + 1.5);
    // At purchase price (half the sale price here).
    EXPECT_DOUBLE_EQ(summary.stockValue, (2 * 30 - 3 * 45 + 8 * 20 + 12 * 150 + 1.5 * 400) / 2.0);
    EXPECT_EQ(summary.criticalCount, 3);

    // The old name is matched folded, so icecek finds İÇECEK. The last argument is the VAT given
    // to the renamed products, and the result counts them.
    EXPECT_EQ(repo.renameCategory(QStringLiteral("icecek"), QStringLiteral("Sıcak İçecek"), 1), 2);
    EXPECT_EQ(idsOf(repo.findFiltered(QStringLiteral("Sıcak İçecek"), 10, 0, std::nullopt, std::nullopt, std::nullopt)),
              QStringList({ "4", "3" }));
    EXPECT_EQ(repo.findById(QStringLiteral("3"))->vat, 1);
}

// Going to the core and back can lose detail: koli becomes packet and returns as paket. Letter
// case is ignored, as KG shows. The sale type helps where the text does not: empty text with
// weighed gives kg, and kutu with piece gives piece.
TEST(CoreNextProductUnits, LegacyTextsAndCoreNames)
{
    const struct
    {
        const char *legacy, *saleType, *core, *back;
    } cases[] = {
        { "adet", "piece", "piece", "adet" }, { "paket", "piece", "packet", "paket" },
        { "koli", "piece", "packet", "paket" }, { "lt", "piece", "liter", "lt" },
        { "KG", "weighed", "kg", "kg" }, { "gr", "weighed", "gram", "gr" },
        { "", "weighed", "kg", "kg" }, { "kutu", "piece", "piece", "adet" },
    };
    for (const auto &c : cases) {
        const QString core = core_next::coreUnitFromLegacy(QString::fromUtf8(c.legacy), QString::fromUtf8(c.saleType));
        EXPECT_EQ(core, c.core) << c.legacy;
        EXPECT_EQ(core_next::legacyUnitFromCore(core), c.back) << c.legacy;
    }
}

} // namespace
} // namespace korvane::test
