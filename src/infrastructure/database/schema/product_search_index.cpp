#include "infrastructure/database/schema/product_search_index.h"

#include "infrastructure/database/schema/scoped_savepoint.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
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

// Every statement finds its index row by rowid, never by `id`: the index has no lookup on its
// columns, so a condition on `id` reads the whole index on every product write.
//
// An INSERT OR REPLACE removes the old product row without firing the delete trigger, so its
// index row stays behind under the old rowid. No product holds that rowid any more, and readers
// reach products through the rowid, so the row is never found; once SQLite hands the rowid to a
// new product, the insert below replaces it (without that, the index insert would fail and with it
// the product insert). The opening removes such rows (sweepOrphans).
std::string afterInsertTrigger()
{
    return R"sql(CREATE TRIGGER products_search_fts_ai AFTER INSERT ON products BEGIN
  DELETE FROM product_search_fts WHERE rowid = NEW.rowid;
  )sql" + std::string(kIndexColumns)
            + "\n  VALUES (" + indexedValues("NEW.") + ");\nEND";
}

constexpr const char *kAfterDeleteTrigger
        = R"sql(CREATE TRIGGER products_search_fts_ad AFTER DELETE ON products BEGIN
  DELETE FROM product_search_fts WHERE rowid = OLD.rowid;
END)sql";

// Only the indexed columns: a change of price, stock or flags leaves the index alone.
std::string afterUpdateTrigger()
{
    return R"sql(CREATE TRIGGER products_search_fts_au
AFTER UPDATE OF id, name, description, brand, shelf_code, sku ON products BEGIN
  DELETE FROM product_search_fts WHERE rowid IN (OLD.rowid, NEW.rowid);
  )sql" + std::string(kIndexColumns)
            + "\n  VALUES (" + indexedValues("NEW.") + ");\nEND";
}

// The CREATE TRIGGER text as `ensure` runs it: an existing trigger of the name stays.
std::string createIfMissing(std::string_view name)
{
    constexpr std::string_view kCreate = "CREATE TRIGGER ";
    return "CREATE TRIGGER IF NOT EXISTS "
            + ProductSearchIndex::triggerDefinition(name).substr(kCreate.size());
}

std::string refill()
{
    return std::string(kIndexColumns) + "\nSELECT " + indexedValues("") + " FROM products";
}

std::optional<std::string> storedTrigger(SQLite::Database &db, std::string_view name)
{
    SQLite::Statement stored(db,
                             "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    stored.bind(1, std::string(name));
    if (!stored.executeStep())
        return std::nullopt;
    return stored.getColumn(0).getString();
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

std::string ProductSearchIndex::triggerDefinition(std::string_view name)
{
    if (name == "products_search_fts_ai")
        return afterInsertTrigger();
    if (name == "products_search_fts_ad")
        return kAfterDeleteTrigger;
    if (name == "products_search_fts_au")
        return afterUpdateTrigger();
    throw std::logic_error("unknown product index trigger: " + std::string(name));
}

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
            for (const std::string_view name : kTriggerNames)
                db.exec(createIfMissing(name));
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

QStringList ProductSearchIndex::outdatedTriggers(SQLite::Database &db)
{
    QStringList outdated;
    for (const std::string_view name : kTriggerNames) {
        if (storedTrigger(db, name) != triggerDefinition(name))
            outdated.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return outdated;
}

int ProductSearchIndex::sweepOrphans(SQLite::Database &db)
{
    constexpr const char *kOrphans
            = "FROM product_search_fts WHERE rowid NOT IN (SELECT rowid FROM products)";
    // Looked for first, so an opening with nothing to remove writes nothing.
    if (!db.execAndGet(std::string("SELECT EXISTS (SELECT 1 ") + kOrphans + ")").getInt())
        return 0;
    return db.exec(std::string("DELETE ") + kOrphans);
}

void ProductSearchIndex::verifyAndRepair(SQLite::Database &db)
{
    if (!isAvailable(db))
        return;
    try {
        const QStringList outdated = outdatedTriggers(db);
        if (!outdated.isEmpty()) {
            const bool missing
                    = std::any_of(kTriggerNames.begin(),
                                  kTriggerNames.end(),
                                  [&](std::string_view name) { return !storedTrigger(db, name); });
            if (missing) {
                // Products were written without the index following them: build it afresh.
                for (const std::string_view name : kTriggerNames)
                    db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
                ensure(db);
            } else {
                // Triggers of an earlier version kept the contents; only their text changes.
                schema::ScopedSavepoint savepoint(db, "korvane_product_search_triggers");
                for (const std::string_view name : kTriggerNames) {
                    db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
                    db.exec(triggerDefinition(name));
                }
                savepoint.commit();
            }
            qCInfo(lcDatabase).noquote() << "Product search triggers renewed: "
                            + outdated.join(QStringLiteral(", "));
        }
        sweepOrphans(db);
    } catch (const std::exception &error) {
        // Search keeps working on what the index holds; the next opening tries again.
        qCWarning(lcDatabase).noquote() << "Product search index repair failed: "
                        + QString::fromUtf8(error.what());
    }
}

} // namespace korvane
