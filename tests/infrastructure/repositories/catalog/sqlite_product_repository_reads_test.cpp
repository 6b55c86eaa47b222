/*
 * Covers how the repository reads products: text search, filtered and sorted pages, lookups by
 * code, column mapping and the inventory summary. The search tests run twice, once over the
 * full-text index and once with the index dropped, and expect equal results. Most tests start from
 * the same seeded catalogue, whose nine visible products give the counts and orders expected here.
 * Lookups by code are held apart from name search, so a scanned code cannot land on a product
 * through its name.
 */
#include "infrastructure/repositories/catalog/catalog_fixture.h"

#include "config/search_text.h"
#include "domain/services/product_code_lookup.h"

namespace korvane::test {
namespace {

// The test parameter: search with the full-text index present, or with it dropped so that LIKE
// does the work.
enum class SearchPath { fullText, like };

class ProductSearchTest
    : public CatalogTest
    , public ::testing::WithParamInterface<SearchPath>
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        seedCatalogue();
        if (GetParam() == SearchPath::like) {
            // The index has to be gone before the new repository is built. The one from the base
            // setup may already have noted that the index exists and would go on asking it.
            dropSearchIndex();
            repository = newRepository(); // the index flag is kept per object
        }
    }
};

// One table for both paths: the full-text index and the LIKE fallback must find the same rows.
TEST_P(ProductSearchTest, FoldedTextBarcodesAndLiteralCharactersFindTheSameProducts)
{
    const struct
    {
        const char *query;
        QStringList expected;
    } cases[] = {
        // Turkish letters fold both ways, in every case.
        { "İĞNE", { "012345678905", "8690000000011", "8690000000028" } },
        { "igne", { "012345678905", "8690000000011", "8690000000028" } },
        { "İNDİRİM", { "8690000000059" } },
        { "SÜT", { "8690000000035" } }, // the switched-off and binned ones stay hidden
        { "bardağı", { "12345" } },
        { "Çay", { "12345" } },
        { "BORU", { "8690000000066" } },
        // Brand, description, shelf code and SKU are searched too.
        { "doğan", { "012345678905" } },
        { "yağlı", { "8690000000035" } },
        { "r-12", { "8690000000011" } },
        { "ŞKR", { "8690000000042" } },
        // Barcodes: equivalent forms, leading zeros dropped, and substrings of ids.
        { "0012345678905", { "012345678905" } },
        { "012345678905", { "012345678905" } },
        { "0012345", { "12345" } },
        { "12345", { "012345678905", "12345" } },
        // Two letters always go through LIKE.
        { "kg", { "8690000000042", "8690000000073" } },
        // Quotes and LIKE wildcards are plain characters.
        { "3\" b", { "8690000000066" } },
        { "%50", { "8690000000059" } },
        { "%", { "8690000000059" } },
        { "_", {} },
        { "xyz", {} },
        { "eski", {} },
    };
    for (const auto &c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const auto found
                = repository->findFiltered(std::nullopt, 150, 0, query, std::nullopt, std::nullopt);
        // Both sides are sorted because this test is about which products match; the order of a
        // page is tested separately.
        EXPECT_EQ(sorted(ids(found)), sorted(c.expected)) << "query " << query;
    }
}

// Whatever a scanner or a keyboard sends, a search answers with products or with none.
TEST_P(ProductSearchTest, ControlCharactersAndEndlessTextsAnswerWithoutFailing)
{
    const QString milk = QStringLiteral("8690000000035");
    const QString needle = QStringLiteral("012345678905");
    // The texts with a NUL pass a length of 5 bytes, since ü takes two, or the conversion would
    // stop at the NUL. In the escape case only the control characters go, so the remaining [A
    // still keeps the text from matching. The 300 extra letters outlast the length cut, so that
    // text does not shrink to a plain Süt.
    const struct
    {
        const char *what;
        QString text;
        // Two expectations, because the filter also searches barcodes and the name search does
        // not: the scanned code finds a product in the first and nothing in the second.
        QStringList filtered; // findFiltered
        QStringList byName; // searchByName
    } cases[] = {
        { "NUL inside a word", QString::fromUtf8("sü\0t", 5), { milk }, { milk } },
        { "NUL at the end", QString::fromUtf8("süt\0", 5), { milk }, { milk } },
        { "tab and line ends", QStringLiteral("\tSüt 1 L\r\n"), { milk }, { milk } },
        { "scanner suffix", QStringLiteral("0012345678905\r"), { needle }, {} },
        { "escape and delete", QStringLiteral("\x1b[Aİğne\x7f"), {}, {} },
        { "50 KB of letters", QString(50'000, u'a'), {}, {} },
        { "50 KB of wildcards", QString(50'000, u'%'), {}, {} },
        { "50 KB of quotes", QString(50'000, u'"'), {}, {} },
        { "a name and 300 more letters", QStringLiteral("Süt") + QString(300, u'x'), {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<ProductEntity> filtered;
        // The assignment sits inside the macro so the result can be checked afterwards; after a
        // throw the list is simply empty and the next check fails too.
        EXPECT_NO_THROW(filtered = repository->findFiltered(
                                std::nullopt, 150, 0, c.text, std::nullopt, std::nullopt));
        EXPECT_EQ(sorted(ids(filtered)), sorted(c.filtered));
        QList<ProductEntity> byName;
        EXPECT_NO_THROW(byName = repository->searchByName(c.text));
        EXPECT_EQ(sorted(ids(byName)), sorted(c.byName));
    }
    // Nothing but control characters is no search: the whole list, and no name matches.
    const QString controls = QStringLiteral("\x01\x02\x7f\r\n");
    // All nine visible products, the same as with no query.
    EXPECT_EQ(repository->findFiltered(std::nullopt, 150, 0, controls, std::nullopt, std::nullopt)
                      .size(),
              9);
    EXPECT_TRUE(repository->searchByName(controls).isEmpty());
}

TEST(SearchTextTest, StripsControlsAndCutsWithinBoundsAndPairs)
{
    // The literals are split because a hex escape takes every hex digit that follows: \x1f
    // directly before c would be read as one longer escape. The bound counts UTF-16 units, and the
    // emoji takes two. After kMaxLength - 1 letters just half of it would fit, so it is dropped;
    // after kMaxLength - 2 it fits exactly. The 300 NULs before Süt show that controls are removed
    // before the text is cut.
    const struct
    {
        const char *what;
        QString text;
        QString expected;
    } cases[] = {
        { "plain", QStringLiteral("  Süt  "), QStringLiteral("Süt") },
        { "C0, DEL and C1",
          QStringLiteral("a\x00"
                         "b\x1f"
                         "c\x7f"
                         "d\u0085"
                         "e"),
          QStringLiteral("abcde") },
        { "inner spaces stay", QStringLiteral("Süt 1 L"), QStringLiteral("Süt 1 L") },
        { "cut at the bound", QString(300, u'ş'), QString(SearchText::kMaxLength, u'ş') },
        { "controls do not count",
          QString(300, u'\0') + QStringLiteral("Süt"),
          QStringLiteral("Süt") },
        { "a pair across the bound is dropped whole",
          QString(SearchText::kMaxLength - 1, u'a') + QStringLiteral("😀"),
          QString(SearchText::kMaxLength - 1, u'a') },
        { "a pair inside the bound stays",
          QString(SearchText::kMaxLength - 2, u'a') + QStringLiteral("😀"),
          QString(SearchText::kMaxLength - 2, u'a') + QStringLiteral("😀") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchText::sanitized(c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(BothPaths,
                         ProductSearchTest,
                         ::testing::Values(SearchPath::fullText, SearchPath::like),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // name suffixes, and they must differ from each other.
                             return info.param == SearchPath::fullText ? "FullText" : "Like";
                         });

TEST_F(CatalogTest, ThreeLettersUseTheIndexAndTwoDoNot)
{
    seedCatalogue();
    // A product missing from the index is found only where the index is not asked.
    gateway.execute(QStringLiteral("DELETE FROM product_search_fts WHERE id = '12345'"));
    // The result is left unsorted, so the expected lists below also state the order of the page.
    const auto search = [&](const char *text) {
        return ids(repository->findFiltered(
                std::nullopt, 150, 0, QString::fromUtf8(text), std::nullopt, std::nullopt));
    };
    // Three letters go to the index, where the row of 12345 was just deleted, so nothing is found
    // although the product itself still matches.
    EXPECT_TRUE(search("bar").isEmpty());
    // Two letters are matched with LIKE on the products themselves, so the missing index row does
    // not matter.
    EXPECT_EQ(search("ba"), QStringList { "12345" });
    // Its own barcode still finds it: the candidates are matched on the products table.
    EXPECT_EQ(search("12345"), QStringList({ "12345", "012345678905" }));
}

TEST_F(CatalogTest, FiltersAndSortsOrderThePageInSql)
{
    seedCatalogue();
    // Only 8690000000042, with 2 + 4 = 6 units, and 8690000000035, with 5, have sales that count.
    // The 100, 50 and 70 units below are far larger, so counting one of them by mistake would
    // change the leader of the best-selling case.
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("8690000000035"), 5);
    addSale(QStringLiteral("s1"), QStringLiteral("completed"), QStringLiteral("8690000000042"), 2);
    addSale(QStringLiteral("s2"), QStringLiteral("cancelled"), QStringLiteral("12345"), 100);
    addOrder(QStringLiteral("o1"), QStringLiteral("created"), QStringLiteral("8690000000042"), 4);
    addOrder(
            QStringLiteral("o2"), QStringLiteral("cancelled"), QStringLiteral("8690000000059"), 50);
    addOrder(QStringLiteral("o3"),
             QStringLiteral("created"),
             QStringLiteral("8690000000066"),
             70,
             10,
             1);

    // Shared by the default order, name_asc and an unknown sort key, which falls back to it. Read
    // backwards it is the name_desc order, which works because the seeded names do not repeat. It
    // also settles ties: in the best-selling case the seven products with no counted sales follow
    // in this order, and in the category case the three of Tuhafiye do.
    const QStringList byName
            = { "8690000000066", "8690000000028", "8690000000073", "8690000000035", "8690000000011",
                "12345",         "8690000000059", "012345678905",  "8690000000042" };
    const struct
    {
        std::optional<QString> category;
        std::optional<QString> stockFilter;
        std::optional<QString> sortBy;
        QStringList expected;
    } cases[] = {
        // Names compare by their UTF-8 bytes: I < i < Ç < İ < Ş.
        { std::nullopt, std::nullopt, std::nullopt, byName },
        { std::nullopt, std::nullopt, QStringLiteral("name_asc"), byName },
        { std::nullopt, std::nullopt, QStringLiteral("unknown"), byName },
        { QStringLiteral("Tuhafiye"),
          std::nullopt,
          std::nullopt,
          { "8690000000028", "8690000000011", "012345678905" } },
        { QStringLiteral("Tuhafiye"),
          QStringLiteral("in_stock"),
          std::nullopt,
          { "8690000000028", "012345678905" } },
        { std::nullopt,
          QStringLiteral("critical"),
          std::nullopt,
          { "8690000000066", "8690000000028", "8690000000011", "012345678905" } },
        { QStringLiteral(""),
          QStringLiteral("critical"),
          QStringLiteral("price_asc"),
          { "8690000000011", "8690000000028", "8690000000066", "012345678905" } },
        { std::nullopt,
          std::nullopt,
          QStringLiteral("price_desc"),
          { "8690000000073",
            "8690000000042",
            "8690000000035",
            "012345678905",
            "8690000000059",
            "12345",
            "8690000000066",
            "8690000000028",
            "8690000000011" } },
        { std::nullopt,
          std::nullopt,
          QStringLiteral("category"),
          { "8690000000059",
            "8690000000042",
            "8690000000066",
            "8690000000073",
            "8690000000035",
            "8690000000028",
            "8690000000011",
            "012345678905",
            "12345" } },
        { std::nullopt,
          std::nullopt,
          QStringLiteral("name_desc"),
          QStringList(byName.rbegin(), byName.rend()) },
        // Cancelled sales, cancelled and deleted orders do not count.
        { std::nullopt,
          std::nullopt,
          QStringLiteral("best_selling"),
          { "8690000000042",
            "8690000000035",
            "8690000000066",
            "8690000000028",
            "8690000000073",
            "8690000000011",
            "12345",
            "8690000000059",
            "012345678905" } },
    };
    for (const auto &c : cases) {
        // Compared without sorting, since the order is what these cases test.
        EXPECT_EQ(ids(repository->findFiltered(
                          c.category, 150, 0, std::nullopt, c.stockFilter, c.sortBy)),
                  c.expected)
                << c.category.value_or("-") << " / " << c.stockFilter.value_or("-") << " / "
                << c.sortBy.value_or("-");
    }
}

TEST_F(CatalogTest, PagesCoverTheListOnceEvenWhereNamesRepeat)
{
    // Seven products of one name among others, inserted out of id order.
    gateway.transaction([&] {
        // Inserted out of order so that neither insertion order nor id order can pass for the
        // other.
        for (const char *id : { "p5", "p2", "p7", "p1", "p6", "p3", "p4" })
            addProduct({ .id = id, .name = "Ekmek", .category = "Fırın" });
        addProduct({ .id = "a1", .name = "Açma", .category = "Fırın" });
        addProduct({ .id = "z1", .name = "Zeytin", .category = "Fırın" });
    });
    // Every product here is in Fırın, so both rounds must give the same nine, once without and
    // once with a condition on the category.
    for (const auto &category : { std::optional<QString>(), std::optional<QString>("Fırın") }) {
        // One large page serves as the reference for the small ones.
        const QStringList all = ids(repository->findFiltered(category, 1000, 0, {}, {}, {}));
        // The remainder check below is computed from nine, so the test stops here if the list has
        // another size.
        ASSERT_EQ(all.size(), 9);
        for (const int pageSize : { 1, 2, 3, 9 }) {
            QStringList paged;
            QList<int> sizes;
            // The loop has no end condition of its own; a page shorter than asked for ends it.
            // With a page size of 2 the sizes are 2, 2, 2, 2, 1, and with 3 they are 3, 3, 3, 0.
            for (int offset = 0;; offset += pageSize) {
                const QStringList page
                        = ids(repository->findFiltered(category, pageSize, offset, {}, {}, {}));
                sizes.push_back(int(page.size()));
                paged += page;
                if (page.size() < pageSize)
                    break;
            }
            // Equal names need a fixed tie-break in the query; without one, a product could show
            // up on two pages while another is skipped.
            EXPECT_EQ(paged, all) << "page size " << pageSize;
            // A list whose size is a multiple of the page costs one empty page at the end.
            EXPECT_EQ(sizes.last(), 9 % pageSize) << "page size " << pageSize;
        }
    }
    // An offset exactly at the end and one far past it both give an empty page, not an error.
    EXPECT_TRUE(repository->findFiltered({}, 150, 9, {}, {}, {}).isEmpty());
    EXPECT_TRUE(repository->findFiltered({}, 150, 5000, {}, {}, {}).isEmpty());
}

TEST_F(CatalogTest, SingleLookupsTryEveryFormOfTheCodeAndNeverTheName)
{
    seedCatalogue();
    // Both forms stored, as a sync can leave them: the normalised one wins.
    gateway.transaction([&] {
        addProduct({ .id = "0869000000104", .name = "Kibrit (13)" });
        addProduct({ .id = "869000000104", .name = "Kibrit (12)" });
    });
    const struct
    {
        const char *code;
        // The two lookups differ on the SKU: getByBarcode accepts it and findById does not. Spaces
        // around a code are ignored by both.
        std::optional<QString> byId;
        std::optional<QString> byBarcode;
    } cases[] = {
        { "0012345678905", "012345678905", "012345678905" },
        { " 012345678905 ", "012345678905", "012345678905" },
        { "12345", "12345", "12345" },
        { "0869000000104", "869000000104", "869000000104" },
        { "SKU-ŞKR-1", std::nullopt, "8690000000042" },
        { "8690000000080", std::nullopt, std::nullopt }, // switched off
        { "Süt 1 L", std::nullopt, std::nullopt }, // a name is no code
        { "  ", std::nullopt, std::nullopt },
    };
    // Reduces a result to its id, so that a missing product compares equal to std::nullopt.
    const auto idOf = [](const std::optional<ProductEntity> &p) {
        return p ? std::optional<QString>(p->id) : std::nullopt;
    };
    for (const auto &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(idOf(repository->findById(code)), c.byId) << code;
        EXPECT_EQ(idOf(repository->getByBarcode(code)), c.byBarcode) << code;
        // The shared lookup has to agree with getByBarcode, down to finding nothing for a name or
        // a switched-off product.
        EXPECT_EQ(idOf(ProductCodeLookup::findProductByIdOrBarcode(*repository, code)), c.byBarcode)
                << code;
    }
    // The name search itself still finds it; only the scan does not fall back to it.
    EXPECT_EQ(ids(repository->searchByName(QStringLiteral("süt 1"))),
              QStringList { "8690000000035" });
    // A blank text matches no name, rather than all of them.
    EXPECT_TRUE(repository->searchByName(QStringLiteral(" ")).isEmpty());
}

// The lookup maps the statement's row straight into the product; rows written by a sync or an
// import may hold any storage class in any column, and each must read as the Json row reads it.
TEST_F(CatalogTest, TheBarcodeLookupReadsEveryColumnAsTheRowReaders)
{
    const struct
    {
        const char *id;
        // Pasted into the statement as SQL, not bound, so that a case can write NULL, a number, a
        // text or a blob such as X'4142' to a column. The huge case goes past the range of a
        // 32-bit integer on both sides of zero.
        const char *set; // SQL assignments over the seeded row
    } cases[] = {
        { "plain", "vat = 18, image_url = 'a.png'" },
        { "nulls", "description = NULL, vat = NULL, image_url = NULL" },
        { "weighed", "quantity = 1.25, min_stock = 0.5, sale_type = 'weighed', unit = 'kg'" },
        { "text numbers",
          "price = 'on iki', purchase_price = '7.25', quantity = '3', "
          "min_stock = 'az', vat = '8', minimum_weight_grams = '50'" },
        { "reals as integers", "vat = 18.9, minimum_weight_grams = 20.0, quantity = 4.0" },
        { "numbers as texts", "name = 42, brand = 1.5, image_url = 7, shelf_code = X'4142'" },
        { "integer prices", "price = 12, purchase_price = 0" },
        { "huge", "minimum_weight_grams = 99999999999, vat = -99999999999" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        gateway.transaction([&] { addProduct({ .id = c.id, .name = "Ürün", .brand = "Marka" }); });
        // The update goes around the repository, as it has to: values of the wrong kind could not
        // be written through a typed product.
        gateway.execute(QStringLiteral("UPDATE products SET ") + QString::fromUtf8(c.set)
                        + QStringLiteral(" WHERE id = '") + QString::fromUtf8(c.id) + u'\'');
        const std::optional<ProductEntity> typed
                = repository->getByBarcode(QString::fromUtf8(c.id));
        // Stops the test here, because the result is dereferenced below.
        ASSERT_TRUE(typed);
        // The reference is the same row read through the Json route, so the cases need no expected
        // values: whatever fromMap makes of an odd value is what the direct mapping must make of
        // it.
        const ProductEntity fromRow = ProductEntity::fromMap(
                gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ?"), { c.id })
                        .at(0));
        // Comparing the dumps covers each field that toMap writes and shows both products when
        // they differ.
        EXPECT_EQ(json::dump(typed->toMap()), json::dump(fromRow.toMap()));
    }
}

TEST_F(CatalogTest, SummaryCategoriesLowStockAndCounts)
{
    // SUM over no rows is NULL in SQL, so an empty table has to be turned into plain zeros.
    const ProductInventorySummary empty = repository->getInventorySummary();
    EXPECT_EQ(empty.productCount, 0);
    EXPECT_EQ(empty.totalQuantity, Number(0));
    EXPECT_EQ(empty.stockValue, 0.0);
    EXPECT_EQ(empty.criticalCount, 0);
    EXPECT_EQ(repository->count(), 0);
    EXPECT_TRUE(repository->getCategories().isEmpty());

    seedCatalogue();
    const ProductInventorySummary summary = repository->getInventorySummary();
    EXPECT_EQ(summary.productCount, 9);
    // Stock is summed with its fractions, as weighed products are not held in whole units.
    EXPECT_EQ(summary.totalQuantity, Number(103.2));
    EXPECT_DOUBLE_EQ(summary.stockValue, 2847.0);
    // The same number as the ids listed for the critical filter in the sorting test, so the two
    // have to share one idea of critical.
    EXPECT_EQ(summary.criticalCount, 4);
    EXPECT_EQ(repository->count(), 9);
    // Each category is given once, in order, although Tuhafiye alone has three products.
    EXPECT_EQ(repository->getCategories(),
              QStringList({ "Gıda", "Hırdavat", "Süt Ürünleri", "Tuhafiye", "Züccaciye" }));
    // The order is part of the check and is not the name order: 8690000000011 leads here but is
    // fifth by name.
    EXPECT_EQ(ids(repository->getLowStockProducts(5)),
              QStringList({ "8690000000011",
                            "8690000000073",
                            "8690000000066",
                            "012345678905",
                            "8690000000028" }));
    EXPECT_EQ(repository->findAll().size(), 9);
    // The stored code has 12 digits, so exists also has to try the other forms of a code. The
    // product below is switched off and does not count as existing.
    EXPECT_TRUE(repository->exists(QStringLiteral("0012345678905")));
    EXPECT_FALSE(repository->exists(QStringLiteral("8690000000080")));
}

} // namespace
} // namespace korvane::test
