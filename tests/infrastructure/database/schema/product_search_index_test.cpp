#include "infrastructure/database/schema/product_search_index.h"

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/schema_fixture.h"

#include <sqlite3.h>

namespace korvane::test {
namespace {

class ProductSearchIndexTest : public LegacySchemaTest
{
protected:
    void insertProduct(const std::string &id,
                       const std::string &name,
                       const std::string &verb = "INSERT")
    {
        exec(verb
                     + " INTO products (id, name, description, brand, shelf_code, sku, price, "
                       "quantity, created_at, updated_at) VALUES (?, ?, 'Günlük ürün', 'Doğan', "
                       "'A-1', NULL, 10, 5, 'n', 'n')",
             id,
             name);
    }

    int indexRows(const std::string &id)
    {
        return scalar("SELECT COUNT(*) FROM product_search_fts WHERE id = ?", id).getInt();
    }

    int allIndexRows() { return scalar("SELECT COUNT(*) FROM product_search_fts").getInt(); }

    // The index row of the product that now holds `id`, reached through its rowid.
    std::string indexed(const std::string &column, const std::string &id)
    {
        return scalar("SELECT " + column
                              + " FROM product_search_fts WHERE rowid = (SELECT rowid FROM "
                                "products WHERE id = ?)",
                      id)
                .getString();
    }

    // The products a search finds, matched through the rowid as the product repository does.
    std::vector<std::string> matches(const std::string &folded)
    {
        std::vector<std::string> ids;
        SQLite::Statement query(
                db(),
                "SELECT p.id FROM products p WHERE p.rowid IN (SELECT rowid FROM "
                "product_search_fts WHERE product_search_fts MATCH ?) ORDER BY p.id");
        query.bind(1, "\"" + folded + "\"");
        while (query.executeStep())
            ids.push_back(query.getColumn(0).getString());
        return ids;
    }
};

TEST_F(ProductSearchIndexTest, IndexHoldsTheFoldedTextUnderTheProductRowid)
{
    insertProduct("8690001", "Çay Şekeri");
    insertProduct("8690002", "İNCİR");
    insertProduct("8690003", "ÖĞÜTÜLMÜŞ Kırmızı Biber");

    EXPECT_EQ(indexed("name", "8690001"), "cay sekeri");
    EXPECT_EQ(indexed("name", "8690002"), "incir");
    EXPECT_EQ(indexed("name", "8690003"), "ogutulmus kirmizi biber");
    EXPECT_EQ(indexed("description", "8690001"), "gunluk urun");
    EXPECT_EQ(indexed("brand", "8690001"), "dogan");
    EXPECT_EQ(indexed("shelf_code", "8690001"), "a-1");
    EXPECT_EQ(indexed("sku", "8690001"), ""); // null as empty text
    EXPECT_EQ(scalar("SELECT f.rowid = p.rowid FROM product_search_fts f JOIN products p "
                     "ON p.id = f.id WHERE p.id = '8690002'")
                      .getInt(),
              1);

    // Substrings of three letters and more, in the folded alphabet the search side uses.
    EXPECT_EQ(matches("seker"), std::vector<std::string> { "8690001" });
    EXPECT_EQ(matches("nci"), std::vector<std::string> { "8690002" });
    EXPECT_EQ(matches("kirmizi"), std::vector<std::string> { "8690003" });
    EXPECT_EQ(matches("dogan").size(), 3u);
    EXPECT_TRUE(matches("şeker").empty()); // the query text must be folded too
}

TEST_F(ProductSearchIndexTest, WritesToProductsKeepOneIndexRowPerProduct)
{
    // A leftover row under the rowid the next product gets, as a replaced product leaves behind.
    exec("INSERT INTO product_search_fts (rowid, id, name) VALUES (1, 'gone', 'eski')");
    insertProduct("p1", "Elma");
    EXPECT_EQ(allIndexRows(), 1);
    EXPECT_EQ(indexed("name", "p1"), "elma");
    EXPECT_TRUE(matches("eski").empty());

    // A change outside the indexed columns leaves the index row alone (the marker survives).
    exec("UPDATE product_search_fts SET brand = 'marker' WHERE id = 'p1'");
    exec("UPDATE products SET price = 12, quantity = 1, is_deleted = 1 WHERE id = 'p1'");
    EXPECT_EQ(indexed("brand", "p1"), "marker");

    exec("UPDATE products SET name = 'Şeftali' WHERE id = 'p1'");
    EXPECT_EQ(indexRows("p1"), 1);
    EXPECT_EQ(indexed("name", "p1"), "seftali");
    EXPECT_EQ(indexed("brand", "p1"), "dogan");

    exec("UPDATE products SET id = 'p2' WHERE id = 'p1'");
    EXPECT_EQ(indexRows("p1"), 0);
    EXPECT_EQ(indexRows("p2"), 1);

    exec("DELETE FROM products WHERE id = 'p2'");
    EXPECT_EQ(allIndexRows(), 0);
}

// A REPLACE removes the replaced product without its delete trigger. The survivor is found once,
// under its new text only; the replaced product's row, which no product's rowid reaches, goes at
// the sweep the opening runs.
TEST_F(ProductSearchIndexTest, AReplacedProductIsFoundOnceAndItsOldRowIsSweptAway)
{
    const struct
    {
        const char *what;
        const char *replace;
        const char *survivor;
    } cases[] = {
        { "re-insert of the same id",
          "INSERT OR REPLACE INTO products (id, name, sku, price, quantity, created_at, "
          "updated_at) VALUES ('A', 'Kiraz', 'X', 1, 1, 'n', 'n')",
          "A" },
        { "another id with the same sku",
          "INSERT OR REPLACE INTO products (id, name, sku, price, quantity, created_at, "
          "updated_at) VALUES ('C', 'Kiraz', 'X', 1, 1, 'n', 'n')",
          "C" },
        { "update onto another product's sku",
          "UPDATE OR REPLACE products SET sku = 'X', name = 'Kiraz' WHERE id = 'B'",
          "B" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM products");
        exec("INSERT INTO products (id, name, sku, price, quantity, created_at, updated_at) "
             "VALUES ('A', 'Elma', 'X', 1, 1, 'n', 'n')");
        exec("INSERT INTO products (id, name, sku, price, quantity, created_at, updated_at) "
             "VALUES ('B', 'Armut', 'Y', 1, 1, 'n', 'n')");
        exec(c.replace);

        EXPECT_EQ(matches("kiraz"), std::vector<std::string> { c.survivor });
        EXPECT_TRUE(matches("elma").empty());
        EXPECT_EQ(matches("armut").size(), c.survivor == std::string("B") ? 0u : 1u);

        EXPECT_EQ(ProductSearchIndex::sweepOrphans(db()), 1);
        EXPECT_EQ(ProductSearchIndex::sweepOrphans(db()), 0);
        EXPECT_EQ(allIndexRows(), scalar("SELECT COUNT(*) FROM products").getInt());
        EXPECT_EQ(matches("kiraz"), std::vector<std::string> { c.survivor });
    }
}

// Replacing a product through its SKU leaves the replaced product's index row behind; when its
// rowid is handed out again, inserting a product must still work.
TEST_F(ProductSearchIndexTest, RowidOfAReplacedProductCanBeReused)
{
    exec("INSERT INTO products (id, name, sku, price, quantity, created_at, updated_at) "
         "VALUES ('A', 'Elma', 'X', 1, 1, 'n', 'n')");
    insertProduct("B", "Armut");
    exec("INSERT OR REPLACE INTO products (id, name, sku, price, quantity, created_at, "
         "updated_at) VALUES ('C', 'Kiraz', 'X', 1, 1, 'n', 'n')");
    exec("DELETE FROM products WHERE id IN ('B', 'C')");

    EXPECT_EQ(failure("INSERT INTO products (id, name, price, quantity, created_at, updated_at) "
                      "VALUES ('D', 'Üzüm', 1, 1, 'n', 'n')"),
              "");
    EXPECT_EQ(indexed("name", "D"), "uzum");
    EXPECT_EQ(allIndexRows(), 1);
}

TEST_F(ProductSearchIndexTest, EnsureRebuildsTheContentsFromProducts)
{
    insertProduct("p1", "Elma");
    insertProduct("p2", "Armut");
    exec("DELETE FROM product_search_fts");
    exec("INSERT INTO product_search_fts (rowid, id, name) VALUES (9999, 'gone', 'x')");

    EXPECT_TRUE(ProductSearchIndex::ensure(db()));
    EXPECT_TRUE(ProductSearchIndex::ensure(db()));

    EXPECT_EQ(allIndexRows(), 2);
    EXPECT_EQ(indexRows("p1"), 1);
    EXPECT_EQ(indexRows("gone"), 0);
    EXPECT_TRUE(ProductSearchIndex::isAvailable(db()));
    EXPECT_TRUE(ProductSearchIndex::outdatedTriggers(db()).isEmpty())
            << "the stored text is the definition, so an opening finds nothing to renew";
}

// Files keep the trigger text of the version that wrote them: the opening renews it. Triggers
// of an earlier version kept the contents, so only their text changes; a missing trigger means
// products were written unindexed, so the contents are rebuilt too.
TEST(ProductSearchAtOpening, TriggersOfAnEarlierVersionOrMissingOnesAreRenewed)
{
    const struct
    {
        const char *what;
        const char *damage;
    } cases[] = {
        { "earlier text",
          "DROP TRIGGER products_search_fts_ai; CREATE TRIGGER products_search_fts_ai AFTER "
          "INSERT ON products BEGIN DELETE FROM product_search_fts WHERE id = NEW.id; INSERT "
          "INTO product_search_fts (rowid, id, name) VALUES (NEW.rowid, NEW.id, LOWER(NEW.name)); "
          "END" },
        { "missing", "DROP TRIGGER products_search_fts_au; DROP TRIGGER products_search_fts_ai" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LegacyDatabase manager(dir.filePath(QStringLiteral("korvane_pos.db")));
        const auto insert = [&](const char *id, const char *name) {
            SQLite::Statement statement(manager.getDatabase(),
                                        "INSERT INTO products (id, name, price, quantity, "
                                        "created_at, updated_at) VALUES (?, ?, 1, 1, 'n', 'n')");
            statement.bind(1, id);
            statement.bind(2, name);
            statement.exec();
        };
        insert("p1", "Elma");
        manager.getDatabase().exec(c.damage);
        insert("p2", "Armut");
        // A row no product reaches, as a replaced product leaves behind.
        manager.getDatabase().exec(
                "INSERT INTO product_search_fts (rowid, id, name) VALUES (9999, 'gone', 'x')");
        manager.reset();

        SQLite::Database &db = manager.getDatabase();
        EXPECT_TRUE(ProductSearchIndex::outdatedTriggers(db).isEmpty());
        EXPECT_EQ(db.execAndGet("SELECT group_concat(id) FROM (SELECT p.id FROM products p "
                                "JOIN product_search_fts f ON f.rowid = p.rowid WHERE f.name IN "
                                "('elma', 'armut') ORDER BY p.id)")
                          .getString(),
                  "p1,p2");
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM product_search_fts").getInt(), 2);
    }
}

TEST(ProductSearchFold, IsTheFixedReplaceChain)
{
    EXPECT_EQ(ProductSearchIndex::foldedSql("name"),
              "LOWER(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE("
              "REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(name, ''), 'İ', 'i'), 'I', 'i'), 'ı', "
              "'i'), 'Ş', 's'), 'ş', 's'), 'Ç', 'c'), 'ç', 'c'), 'Ğ', 'g'), 'ğ', 'g'), 'Ü', "
              "'u'), 'ü', 'u'), 'Ö', 'o'), 'ö', 'o'))");
}

bool hasSearchObjects(SQLite::Database &db)
{
    return db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'product_search_fts%' "
                         "OR name LIKE 'products_search_fts_%'")
                   .getInt()
            > 0;
}

void insertPlainProduct(SQLite::Database &db, const char *id)
{
    SQLite::Statement insert(db,
                             "INSERT INTO products (id, name, price, quantity, created_at, "
                             "updated_at) VALUES (?, 'Çay', 1, 1, 'n', 'n')");
    insert.bind(1, id);
    insert.exec();
}

// A library without FTS5 is stood in for by removing every virtual-table module from the
// connection, which is what such a library lacks.
TEST(ProductSearchWithoutFts, SchemaIsCreatedWithoutTheIndexAndProductsStayWritable)
{
    TempDir dir;
    SQLite::Database db(dir.filePath("korvane_pos.db").toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ASSERT_EQ(sqlite3_drop_modules(db.getHandle(), nullptr), SQLITE_OK);

    EXPECT_FALSE(ProductSearchIndex::isSupported(db));
    const SchemaCreation created = DatabaseSchema::createAll(db);

    EXPECT_FALSE(created.productSearchIndex);
    EXPECT_FALSE(hasSearchObjects(db));
    EXPECT_FALSE(ProductSearchIndex::isAvailable(db));
    EXPECT_NO_THROW(insertPlainProduct(db, "p1"));
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// A file indexed where FTS5 existed, opened where it does not: the triggers would make every
// product write fail, so ensure removes them and the index reads as unavailable.
TEST(ProductSearchWithoutFts, IndexOfAnotherLibraryIsDisabled)
{
    TempDir dir;
    const std::string path = dir.filePath("korvane_pos.db").toStdString();
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        ASSERT_TRUE(DatabaseSchema::createAll(db).productSearchIndex);
    }
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    ASSERT_EQ(sqlite3_drop_modules(db.getHandle(), nullptr), SQLITE_OK);

    EXPECT_FALSE(ProductSearchIndex::ensure(db));
    EXPECT_FALSE(ProductSearchIndex::isAvailable(db));
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                            "name LIKE 'products_search_fts_%'")
                      .getInt(),
              0);
    EXPECT_NO_THROW(insertPlainProduct(db, "p1"));
}

} // namespace
} // namespace korvane::test
