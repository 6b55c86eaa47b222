/*
 * Merges product rows stored twice, once under a seven-digit id and once under the same id with a
 * leading zero. A query collects the pairs with the values of both rows, and a temporary table
 * maps each alias id to its canonical id. Through that map the sale, order and refund lines move
 * to the canonical id; then the canonical row takes the newer side's data and the alias row is
 * marked deleted. The map must stay until the pending outbox entries of both ids are removed.
 */
#include "infrastructure/database/migrations/ready_catalog_product_merge.h"

#include "infrastructure/database/migrations/migration_step.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QString>

namespace korvane {
namespace {

using migrations::bindJson;

// The product fields read from both rows of a pair, in this order.
constexpr std::array<const char *, 16> kFields = {
    "name",       "description", "price",     "purchase_price",       "quantity",
    "min_stock",  "brand",       "unit",      "shelf_code",           "category",
    "vat",        "image_url",   "sale_type", "minimum_weight_grams", "created_at",
    "updated_at",
};

// The fields the canonical row takes from the newer side.
constexpr std::array<const char *, 13> kCopied = {
    "name",
    "description",
    "price",
    "purchase_price",
    "quantity",
    "min_stock",
    "brand",
    "unit",
    "shelf_code",
    "category",
    "vat",
    "sale_type",
    "minimum_weight_grams",
};

// Alias 1234567 pairs with 01234567 when both are active and not deleted, their names match apart
// from case and outer spaces, and their prices differ by at most 0.01. The fixed lengths keep a
// canonical row from being an alias as well, so no chains arise.
std::string pairQuery()
{
    std::string select = "SELECT a.id AS alias_id, c.id AS canonical_id";
    // The prefixes keep the equal column names of the two rows apart; the merge later picks a side
    // by prefix.
    for (const char *field : kFields) {
        select += std::string(", a.") + field + " AS alias_" + field;
        select += std::string(", c.") + field + " AS canonical_" + field;
    }
    return select + R"sql(
FROM products a
JOIN products c ON c.id = '0' || a.id
WHERE length(a.id) = 7 AND length(c.id) = 8
  AND a.id NOT GLOB '*[^0-9]*' AND c.id NOT GLOB '*[^0-9]*'
  AND a.is_active = 1 AND c.is_active = 1
  AND (a.is_deleted IS NULL OR a.is_deleted = 0)
  AND (c.is_deleted IS NULL OR c.is_deleted = 0)
  AND lower(trim(a.name)) = lower(trim(c.name))
  AND abs(a.price - c.price) <= 0.01
ORDER BY c.id)sql";
}

// Anything but a string, NULL included, reads as empty text.
QString textOf(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The trimmed address, or null when nothing is left of it.
Json trimmedImage(const Json &value)
{
    const QString trimmed = textOf(value).trimmed();
    return trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
}

} // namespace

void ReadyCatalogProductMerge::mergeLegacyReadyCatalogProducts(SQLite::Database &db)
{
    std::vector<Json> pairs;
    SQLite::Statement find(db, pairQuery());
    while (find.executeStep())
        pairs.push_back(migrations::rowObject(find));
    if (pairs.empty())
        return;

    db.exec("CREATE TEMP TABLE IF NOT EXISTS product_identity_merge "
            "(alias_id TEXT PRIMARY KEY, canonical_id TEXT NOT NULL)");
    // The table may already stand on this connection, and rows left in it would join this merge.
    db.exec("DELETE FROM temp.product_identity_merge");
    SQLite::Statement remember(db,
                               "INSERT INTO temp.product_identity_merge (alias_id, canonical_id) "
                               "VALUES (?, ?)");
    for (const Json &pair : pairs) {
        remember.reset();
        bindJson(remember, 1, pair["alias_id"]);
        bindJson(remember, 2, pair["canonical_id"]);
        remember.exec();
    }

    for (const char *lines : { "sale_items", "order_items", "refund_items" }) {
        const std::string table(lines);
        // Without the WHERE clause, a line of an unmerged product would get NULL from the
        // subquery.
        db.exec("UPDATE " + table
                + " SET product_id = (SELECT canonical_id FROM temp.product_identity_merge m "
                  "WHERE m.alias_id = "
                + table
                + ".product_id) "
                  "WHERE product_id IN (SELECT alias_id FROM temp.product_identity_merge)");
    }

    const std::string now = migrations::isoNowUtc();

    std::string keepCanonical = "UPDATE products SET ";
    for (const char *field : kCopied)
        keepCanonical += std::string(field) + " = ?, ";
    keepCanonical += "image_url = ?, is_active = 1, is_deleted = 0, deleted_at = NULL, "
                     "deleted_by = NULL, is_synced = 0, updated_at = ? WHERE id = ?";
    SQLite::Statement canonical(db, keepCanonical);
    SQLite::Statement retire(db,
                             "UPDATE products SET is_active = 0, is_deleted = 1, deleted_at = ?, "
                             "deleted_by = 'migration-v51', is_synced = 0, updated_at = ? "
                             "WHERE id = ?");

    for (const Json &pair : pairs) {
        // The later edit wins; on equal times the canonical row keeps its own data.
        const bool aliasIsNewer
                = textOf(pair["alias_updated_at"]).compare(textOf(pair["canonical_updated_at"]))
                > 0;
        // The times are compared as text. All kCopied fields come from the one side, quantity
        // included, so the two stocks are not added up.
        const std::string source = aliasIsNewer ? "alias_" : "canonical_";

        // The picture does not follow the newer side: the canonical row's own address stays unless
        // it is blank.
        Json image = trimmedImage(pair["canonical_image_url"]);
        if (image.is_null())
            image = trimmedImage(pair["alias_image_url"]);

        canonical.reset();
        canonical.clearBindings();
        // The slots follow the SQL text: 13 copied fields, then image, time and id, 16 in all.
        int index = 1;
        for (const char *field : kCopied)
            bindJson(canonical, index++, pair[source + field]);
        bindJson(canonical, index++, image);
        canonical.bind(index++, now);
        bindJson(canonical, index, pair["canonical_id"]);
        canonical.exec();

        retire.reset();
        retire.bind(1, now);
        retire.bind(2, now);
        bindJson(retire, 3, pair["alias_id"]);
        retire.exec();
    }

    // Entries in another state or of another entity type stay in the outbox.
    db.exec("DELETE FROM sync_outbox_v4 WHERE state = 'PENDING' AND entity_type = 'product' "
            "AND (entity_id IN (SELECT alias_id FROM temp.product_identity_merge) "
            "OR entity_id IN (SELECT canonical_id FROM temp.product_identity_merge))");
    db.exec("DROP TABLE temp.product_identity_merge");
}

} // namespace korvane
