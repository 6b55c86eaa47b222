#include "infrastructure/database/schema/product_search_index.h"

#include "infrastructure/database/schema/scoped_savepoint.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <array>
#include <utility>

namespace korvane {
namespace {

// Applied innermost first; SQLite's LOWER folds only ASCII, so the Turkish letters go first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kFolds = { {
        { "İ", "i" },
        { "I", "i" },
        { "ı", "i" },
        { "Ş", "s" },
        { "ş", "s" },
        { "Ç", "c" },
        { "ç", "c" },
        { "Ğ", "g" },
        { "ğ", "g" },
        { "Ü", "u" },
        { "ü", "u" },
        { "Ö", "o" },
        { "ö", "o" },
} };

constexpr const char *kCreateIndex = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS product_search_fts USING fts5(
  id,
  name,
  description,
  brand,
  shelf_code,
  sku,
  tokenize='trigram'
))sql";

std::string folded(std::string_view prefix, std::string_view column)
{
    return ProductSearchIndex::foldedSql(std::string(prefix) + std::string(column));
}

// The index row of a product, from a trigger's NEW row or a plain SELECT over `products`.
std::string indexedValues(std::string_view prefix)
{
    return std::string(prefix) + "rowid, " + std::string(prefix) + "id, " + folded(prefix, "name")
            + ", " + folded(prefix, "description") + ", " + folded(prefix, "brand") + ", "
            + folded(prefix, "shelf_code") + ", " + folded(prefix, "sku");
}

constexpr std::string_view kIndexColumns
        = "INSERT INTO product_search_fts (rowid, id, name, description, brand, shelf_code, sku)";

// After an insert, stale index rows go first. An INSERT OR REPLACE removes the old product row
// without firing the delete trigger, so its index row stays behind: under the new id, or under
// another id when the conflict was on `sku`. Such a row keeps its rowid, and once SQLite hands
// that rowid to a new product the index insert would fail and with it the product insert.
std::string afterInsertTrigger()
{
    return R"sql(
CREATE TRIGGER IF NOT EXISTS products_search_fts_ai AFTER INSERT ON products BEGIN
  DELETE FROM product_search_fts WHERE id = NEW.id;
  DELETE FROM product_search_fts WHERE rowid = NEW.rowid;
  )sql" + std::string(kIndexColumns)
            + "\n  VALUES (" + indexedValues("NEW.") + ");\nEND";
}

constexpr const char *kAfterDeleteTrigger = R"sql(
CREATE TRIGGER IF NOT EXISTS products_search_fts_ad AFTER DELETE ON products BEGIN
  DELETE FROM product_search_fts WHERE rowid = OLD.rowid;
END)sql";

// Only the indexed columns: a change of price, stock or flags leaves the index alone.
std::string afterUpdateTrigger()
{
    return R"sql(
CREATE TRIGGER IF NOT EXISTS products_search_fts_au
AFTER UPDATE OF id, name, description, brand, shelf_code, sku ON products BEGIN
  DELETE FROM product_search_fts WHERE rowid = OLD.rowid;
  DELETE FROM product_search_fts WHERE id = NEW.id;
  )sql" + std::string(kIndexColumns)
            + "\n  VALUES (" + indexedValues("NEW.") + ");\nEND";
}

std::string refill()
{
    return std::string(kIndexColumns) + "\nSELECT " + indexedValues("") + " FROM products";
}

void removeIndex(SQLite::Database &db)
{
    // Best effort, each on its own: without the module the table may refuse to drop, and the
    // triggers must go regardless so writes to products keep working.
    for (const std::string_view name : ProductSearchIndex::kTriggerNames) {
        try {
            db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
        } catch (const SQLite::Exception &) { }
    }
    try {
        db.exec("DROP TABLE IF EXISTS product_search_fts");
    } catch (const SQLite::Exception &) { }
}

} // namespace

std::string ProductSearchIndex::foldedSql(std::string_view column)
{
    std::string sql = "COALESCE(" + std::string(column) + ", '')";
    for (const auto &[from, to] : kFolds)
        sql = "REPLACE(" + sql + ", '" + std::string(from) + "', '" + std::string(to) + "')";
    return "LOWER(" + sql + ")";
}

bool ProductSearchIndex::isSupported(SQLite::Database &db)
{
    try {
        db.exec("CREATE VIRTUAL TABLE temp.korvane_fts_probe USING fts5(x, tokenize='trigram')");
        db.exec("DROP TABLE temp.korvane_fts_probe");
        return true;
    } catch (const SQLite::Exception &) {
        return false;
    }
}

bool ProductSearchIndex::isAvailable(SQLite::Database &db)
{
    try {
        SQLite::Statement exists(db,
                                 "SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                 "name='product_search_fts' LIMIT 1");
        if (!exists.executeStep())
            return false;
        // Preparing a read fails when the library has no FTS5 module for the table.
        SQLite::Statement probe(db, "SELECT rowid FROM product_search_fts LIMIT 0");
        return true;
    } catch (const SQLite::Exception &) {
        return false;
    }
}

bool ProductSearchIndex::ensure(SQLite::Database &db)
{
    bool built = false;
    try {
        schema::ScopedSavepoint savepoint(db, "korvane_product_search");
        if (isSupported(db)) {
            db.exec(kCreateIndex);
            db.exec(afterInsertTrigger());
            db.exec(kAfterDeleteTrigger);
            db.exec(afterUpdateTrigger());
            db.exec("DELETE FROM product_search_fts");
            db.exec(refill());
            savepoint.commit();
            built = true;
        }
    } catch (const std::exception &) {
        // Reported as false below; the savepoint has undone whatever this attempt wrote.
    }
    if (!built)
        removeIndex(db);
    return built;
}

} // namespace korvane
