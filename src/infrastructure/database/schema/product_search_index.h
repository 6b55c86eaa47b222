#pragma once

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

    // The SQL fold of a column: null as empty text, Turkish letters replaced by their ASCII
    // base, then lower-cased. Search code folds its query text in code to the same alphabet.
    // The column is spliced as SQL text and must come from code, never from outside input.
    static std::string foldedSql(std::string_view column);
};

} // namespace korvane
