/*
 * Rebuilds a ledger change that names a refund as a refund change, which
 * SyncChangeMaterializer::apply then applies in place of the ledger row. Without a refund id, a
 * sale id and an items array it gives none, and apply goes on with the ledger row itself.
 */
#include "infrastructure/sync_v4/sync_carried_refund.h"

#include "core_next/domain/models/core_product_units.h"
#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_values.h"

namespace korvane::SyncCarriedRefund {
namespace {

// Core Next counts weighed goods in grams; the product here names its unit the legacy way.
bool soldByWeight(DbGateway &gateway, const QString &productId)
{
    // A product with no row here counts as not weighed, so its quantity stays as received.
    const Rows rows = gateway.rawQuery(
            QStringLiteral("SELECT sale_type, unit FROM products WHERE id = ? LIMIT 1"),
            { productId });
    if (rows.empty())
        return false;
    const QString saleType = row::text(rows.front(), "sale_type");
    return core_next::soldByWeight(
            saleType, core_next::coreUnitFromLegacy(row::text(rows.front(), "unit"), saleType));
}

} // namespace

std::optional<Json> refundChangeOf(DbGateway &gateway, const Json &change)
{
    const Json &payload = syncField(change, "payload");
    if (!payload.is_object() || syncText(syncField(payload, "type")) != QLatin1String("refund"))
        return std::nullopt;
    const QString refundId = syncText(syncField(payload, "refund_id")).trimmed();
    const QString saleId = syncText(syncField(payload, "sale_id")).trimmed();
    const Json &items = syncField(payload, "items");
    if (refundId.isEmpty() || saleId.isEmpty() || !items.is_array())
        return std::nullopt;

    Json lines = Json::array();
    // Entries that are no objects are dropped; if none remain, applyRefund throws on the empty
    // list.
    for (const Json &item : items) {
        if (!item.is_object())
            continue;
        const QString productId = syncText(syncField(item, "product_id")).trimmed();
        // For weighed goods 1500 grams become 1.5; a counted 3 stays 3.
        const Json &quantity = syncField(item, "quantity");
        Json line = Json::object();
        line["sale_item_id"] = syncField(item, "sale_item_id");
        line["product_id"] = productId;
        // A quantity that is no number stays as it came, for the refund's own check to refuse.
        line["quantity"] = quantity.is_number() && soldByWeight(gateway, productId)
                ? Json(quantity.get<double>() / 1000.0)
                : quantity;
        lines.push_back(std::move(line));
    }
    Json refund = Json::object();
    refund["sale_id"] = saleId;
    refund["refund_method"] = syncField(payload, "refund_method");
    refund["external_reference"] = Json();
    refund["reason"] = syncField(payload, "reason");
    refund["items"] = std::move(lines);

    // The copy keeps the `revision` and `device_id` that apply hands to the stock effects.
    Json carried = change;
    carried["entity_type"] = "refund";
    // Under the refund's own id, applyRefund finds one already stored and does not write it twice.
    carried["entity_id"] = refundId;
    carried["operation"] = "UPSERT";
    carried["payload"] = std::move(refund);
    return carried;
}

} // namespace korvane::SyncCarriedRefund
