#pragma once

#include <QStringList>

#include <array>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace korvane {

// The trigram full-text index of the catalogue, `product_search_fts`, kept in step with
// `products` by three triggers. It holds the Turkish-folded name, description, brand, shelf code
// and SKU of every product (soft-deleted and inactive ones too; readers filter through
// `products`) under the product's rowid. Where the SQLite library lacks FTS5 or its trigram
// tokenizer, the index is absent and product search runs on LIKE over the same folded columns.
class ProductSearchIndex
{
public:
    // The triggers that keep the index in step; a bulk load may drop them and call `ensure`
    // after, which rebuilds the index from every product at once.
    static constexpr std::array<std::string_view, 3> kTriggerNames = {
        "products_search_fts_ai",
        "products_search_fts_ad",
        "products_search_fts_au",
    };

    // Creates the index and its triggers when missing and rebuilds its contents from every
    // product. Returns false, leaving neither the table nor its triggers behind, when they cannot
    // be built; it never throws and never disturbs the caller's open transaction.
    static bool ensure(SQLite::Database &db);

    // Whether this connection's SQLite can build a trigram FTS5 table (probed with a temporary
    // table, nothing of the database is touched).
    static bool isSupported(SQLite::Database &db);

    // Whether the index exists and this connection can read it: what product search asks before
    // it uses MATCH. A file indexed by a library with FTS5 and opened by one without answers false.
    static bool isAvailable(SQLite::Database &db);

    // Run at every opening where the index exists: installs the current triggers when one is
    // missing (rebuilding the contents too) or was written by an earlier version, and removes
    // index rows whose product is gone. Never throws: a failure is logged and the index stays as
    // it was.
    static void verifyAndRepair(SQLite::Database &db);

    // The triggers whose stored text is not the current definition, or that are missing.
    static QStringList outdatedTriggers(SQLite::Database &db);

    // Deletes the index rows whose rowid no product holds (an INSERT OR REPLACE leaves the
    // replaced product's row behind); returns how many.
    static int sweepOrphans(SQLite::Database &db);

    // The CREATE TRIGGER text of `products_search_fts_ai`, `_ad` or `_au` as SQLite stores it.
    static std::string triggerDefinition(std::string_view name);

    // The SQL fold of a column: null as empty text, Turkish letters replaced by their ASCII
    // base, then lower-cased. Search code folds its query text in code to the same alphabet.
    // The column is spliced as SQL text and must come from code, never from outside input.
    static std::string foldedSql(std::string_view column);
};

} // namespace korvane
