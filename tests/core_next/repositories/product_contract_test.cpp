/*
 * Runs the same queries against a legacy product repository and a Core Next one and requires equal
 * answers. The fixture gives each its own database, creates the same six products in both and then
 * moves the same stock in both, so a difference in an answer comes from the repositories and not
 * from the data. One test walks a table of filtered pages and also pins the expected ids, which
 * catches both sides being wrong in the same way. The other compares searches, lookups and totals
 * with each other only, with no fixed values.
 */
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_product_repository.h"
#include "infrastructure/ledger/ledger_fixture.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The catalogue contract as the screens use it, asked of the legacy repository and of the Core
// Next one over the same products: both must answer alike. Left out where they differ by design:
// the Core Next list alone knows "Tümü", a trimmed category, the "out" filter and the stock sorts,
// sorts names case-blind and has no best-selling order; the legacy search also reads the
// description, brand and shelf code. Names here are in capitals, so both name orders agree.
class ProductContractTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        // The stocks lie around the minimum of 5 set below: 2, 4, 1.5 and 0 are under it, 8 and 12
        // above. KAHVE carries a percent sign in its name for the literal search on "%".
        const struct
        {
            const char *id, *name, *category, *unit;
            double price, stock;
        } items[] = {
            { "8690001", "ÇİKOLATA", "Atıştırmalık", "adet", 30, 2 },
            { "8690002", "ŞEKER", "Temel", "adet", 45, 4 },
            { "8690003", "SÜT", "İÇECEK", "adet", 20, 8 },
            { "8690004", "KAHVE %100", "İÇECEK", "adet", 150, 12 },
            { "8690005", "PEYNİR", "Şarküteri", "kg", 400, 1.5 },
            { "8690006", "IŞIK AMPUL", "Temel", "adet", 60, 0 },
        };
        for (const auto &i : items) {
            ProductEntity p;
            p.id = QString::fromUtf8(i.id);
            p.name = QString::fromUtf8(i.name);
            p.price = i.price;
            p.purchasePrice = i.price / 2;
            p.quantity = Number(i.stock);
            p.minStock = Number(5.0);
            p.category = QString::fromUtf8(i.category);
            p.unit = QString::fromUtf8(i.unit);
            p.vat = 10;
            p.saleType = p.unit == u"kg" ? QStringLiteral("weighed") : QStringLiteral("piece");
            legacy.create(p);
            coreNext.create(p);
        }
        // The two pointers have different types, so the list names the interface type for them to
        // share. After the loop ŞEKER stands at 4 - 7 = -3 and SÜT at 8 + 1 = 9 on both sides; the
        // page table relies on these figures, and the negative one shows that a decrease is not
        // stopped at zero.
        for (IProductRepository *repo : std::initializer_list<IProductRepository *> { &legacy, &coreNext }) {
            repo->decreaseStock(QStringLiteral("8690002"), 7); // more than there is: -3
            repo->increaseStock(QStringLiteral("8690003"), 1);
        }
    }

    static QStringList ids(const QList<ProductEntity> &list)
    {
        QStringList out;
        for (const ProductEntity &p : list)
            out << p.id;
        return out;
    }

    // The order of these members matters, as they are initialised from top to bottom: the database
    // path comes from the directory, and the repository takes the opened database.
    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    SqliteProductRepository legacy { gatewayRef };
    core_next::CoreNextProductRepository coreNext { coreDb };
};

// Each row is asked of both repositories, then the legacy answer is held against the written ids,
// so a failure tells a disagreement apart from a change that both sides made.
TEST_F(ProductContractTest, PagesAgree)
{
    // With no sort given, names follow their character codes and not the Turkish alphabet: I, K, P
    // and S come first, then Ç and Ş, so ÇİKOLATA is listed after SÜT. Stock of 2 is both
    // "critical" and "in_stock", while 0 and -3 are critical only, which leaves "Temel" with
    // nothing in stock. By rising price the products cost 20, 30, 45, 60, 150 and 400, so offset 4
    // with limit 3 yields just the last two.
    const struct
    {
        const char *category, *query, *stock, *sort;
        int limit, offset;
        QStringList expected;
    } pages[] = {
        { "", "", "", "", 150, 0, { "8690006", "8690004", "8690005", "8690003", "8690001", "8690002" } },
        { "", "", "", "name_desc", 150, 0, { "8690002", "8690001", "8690003", "8690005", "8690004", "8690006" } },
        { "", "", "", "price_desc", 150, 0, { "8690005", "8690004", "8690006", "8690002", "8690001", "8690003" } },
        { "İÇECEK", "", "", "price_asc", 150, 0, { "8690003", "8690004" } },
        { "Temel", "", "", "", 150, 0, { "8690006", "8690002" } },
        { "", "cikolata", "", "", 150, 0, { "8690001" } },
        { "", "seker", "", "", 150, 0, { "8690002" } },
        { "", "ışık", "", "", 150, 0, { "8690006" } },
        { "", "IŞIK", "", "", 150, 0, { "8690006" } },
        { "", "PEYNİR", "", "", 150, 0, { "8690005" } },
        { "", "%", "", "", 150, 0, { "8690004" } },
        { "", "8690003", "", "", 150, 0, { "8690003" } },
        { "", "", "critical", "", 150, 0, { "8690006", "8690005", "8690001", "8690002" } },
        { "", "", "in_stock", "price_asc", 150, 0, { "8690003", "8690001", "8690004", "8690005" } },
        { "Temel", "", "in_stock", "", 150, 0, {} },
        { "", "", "", "", 2, 1, { "8690004", "8690005" } },
        { "", "", "", "price_asc", 3, 4, { "8690004", "8690005" } },
        { "", "", "", "", 3, 9, {} },
    };
    // An empty cell in the table turns into no filter at all, so the repositories are not handed
    // an empty string to match.
    const auto optional = [](const char *s) { return *s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    for (const auto &p : pages) {
        SCOPED_TRACE(std::string(p.category) + "|" + p.query + "|" + p.stock + "|" + p.sort + "|"
                     + std::to_string(p.offset));
        // The ids are compared as ordered lists, so a page with the right products in the wrong
        // order fails too.
        const QStringList fromLegacy = ids(legacy.findFiltered(optional(p.category), p.limit, p.offset,
                                                               optional(p.query), optional(p.stock), optional(p.sort)));
        EXPECT_EQ(ids(coreNext.findFiltered(optional(p.category), p.limit, p.offset, optional(p.query),
                                            optional(p.stock), optional(p.sort))),
                  fromLegacy);
        EXPECT_EQ(fromLegacy, p.expected);
    }
}

TEST_F(ProductContractTest, LookupsAndFiguresAgree)
{
    // The four queries cover a lower-case name, a capital one, letters that occur in no product
    // name, and a lone space, for which the two sides need only agree.
    for (const char *query : { "peynir", "ŞEKER", "ku", " " }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(ids(coreNext.searchByName(QString::fromUtf8(query))), ids(legacy.searchByName(QString::fromUtf8(query))));
    }
    EXPECT_EQ(ids(coreNext.getLowStockProducts(5)), ids(legacy.getLowStockProducts(5)));
    EXPECT_EQ(coreNext.getCategories(), legacy.getCategories());
    EXPECT_EQ(coreNext.count(), legacy.count());
    // Two stored products, one sold by piece and one by weight with a stock of 1.5, and an id that
    // neither side holds.
    for (const char *id : { "8690001", "8690005", "yok" }) {
        SCOPED_TRACE(id);
        const QString key = QString::fromUtf8(id);
        EXPECT_EQ(coreNext.exists(key), legacy.exists(key));
        const std::optional<ProductEntity> a = legacy.findById(key);
        const std::optional<ProductEntity> b = coreNext.findById(key);
        // This has to stop the test on a mismatch: further down only the legacy value is checked
        // for presence before both are dereferenced.
        ASSERT_EQ(b.has_value(), a.has_value());
        EXPECT_EQ(coreNext.getByBarcode(key).has_value(), legacy.getByBarcode(key).has_value());
        if (!a)
            continue;
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->category, a->category);
        EXPECT_EQ(b->unit, a->unit);
        EXPECT_DOUBLE_EQ(b->price, a->price);
        EXPECT_DOUBLE_EQ(b->purchasePrice, a->purchasePrice);
        EXPECT_DOUBLE_EQ(b->quantity.toDouble(), a->quantity.toDouble());
        EXPECT_EQ(b->vat, a->vat);
    }
    // The totals cover the moved stock, so a side that treated ŞEKER's -3 differently from the
    // other would show up here.
    const ProductInventorySummary a = legacy.getInventorySummary();
    const ProductInventorySummary b = coreNext.getInventorySummary();
    EXPECT_EQ(b.productCount, a.productCount);
    EXPECT_DOUBLE_EQ(b.totalQuantity.toDouble(), a.totalQuantity.toDouble());
    EXPECT_DOUBLE_EQ(b.stockValue, a.stockValue);
    EXPECT_EQ(b.criticalCount, a.criticalCount);
}

} // namespace
} // namespace korvane::test
