#include "infrastructure/sync_v4/sync_stock_effects.h"

#include "domain/models/row_fields.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"

#include <cmath>
#include <optional>

namespace korvane::SyncStockEffects {
namespace {

// Stock is kept to the gram; sums of reals drift below that.
double toGrams(double quantity)
{
    return std::round(quantity * 1000.0) / 1000.0;
}

void ensureSchema(const SyncDbExecutor &db)
{
    db.ensureOnce("sync_applied_events", [](DbExecutor &e) {
        createSchemaObjects(e,
                            { "sync_applied_events",
                              "idx_sync_applied_events_product",
                              "idx_sync_applied_events_entity" });
    });
}

QString nowText()
{
    return json::toIso8601(Clock::instance().nowUtc());
}

QString markerId(const QString &entityType, const QString &entityId)
{
    return entityType + QLatin1Char(':') + entityId;
}

QString figureId(const QString &productId)
{
    return QStringLiteral("product:") + productId;
}

bool hasMarker(const SyncDbExecutor &db, const QString &entityType, const QString &entityId)
{
    return !db->rawQuery(QStringLiteral("SELECT 1 FROM sync_applied_events WHERE id = ? LIMIT 1"),
                         { markerId(entityType, entityId) })
                    .empty();
}

// The server's view of a product's stock held here: the revision of the last figure taken, and
// that figure plus what was applied above it (kept in `quantity_delta` of the "product:" row).
struct Figure
{
    qint64 revision = 0;
    double view = 0.0;
};

std::optional<Figure> figureOf(const SyncDbExecutor &db, const QString &productId)
{
    const Rows rows = db->rawQuery(QStringLiteral("SELECT revision, quantity_delta FROM "
                                                  "sync_applied_events WHERE id = ? LIMIT 1"),
                                   { figureId(productId) });
    if (rows.empty())
        return std::nullopt;
    return Figure { row::integer(rows.front(), "revision"),
                    row::real(rows.front(), "quantity_delta") };
}

qint64 figureRevision(const SyncDbExecutor &db, const QString &productId)
{
    const std::optional<Figure> figure = figureOf(db, productId);
    return figure ? figure->revision : 0;
}

// The sum of the effects on the product recorded under `where` (over rows `e`).
double
sumOf(const SyncDbExecutor &db, const QString &productId, const QString &where, SqlArgs args = {})
{
    args.insert(args.begin(), productId);
    const Rows rows = db->rawQuery(QStringLiteral("SELECT COALESCE(SUM(quantity_delta), 0) AS "
                                                  "delta FROM sync_applied_events e WHERE "
                                                  "product_id = ? AND ")
                                           + where,
                                   args);
    return rows.empty() ? 0.0 : row::real(rows.front(), "delta");
}

// The server's view once it holds `figure` at `revision`: the figure plus the effects applied
// here that the server took after it.
double viewAt(const SyncDbExecutor &db, const QString &productId, qint64 revision, double figure)
{
    if (revision <= 0)
        return toGrams(figure);
    return toGrams(figure + sumOf(db, productId, QStringLiteral("revision > ?"), { revision }));
}

void setFigure(const SyncDbExecutor &db, const QString &productId, qint64 revision, double view)
{
    db->rawInsert(QStringLiteral("INSERT OR REPLACE INTO sync_applied_events (id, entity_type, "
                                 "entity_id, revision, product_id, quantity_delta, own, "
                                 "applied_at) VALUES (?, 'product', ?, ?, NULL, ?, 0, ?)"),
                  { figureId(productId), productId, revision, toGrams(view), nowText() });
}

// Work the server now holds moves from this workstation's unsent share into the view.
void moveView(const SyncDbExecutor &db, const QString &productId, double delta)
{
    db->rawUpdate(QStringLiteral("UPDATE sync_applied_events SET quantity_delta = "
                                 "ROUND(quantity_delta + ?, 3) WHERE id = ?"),
                  { delta, figureId(productId) });
}

void moveStock(const SyncDbExecutor &db, const QString &productId, double delta)
{
    db->rawUpdate(QStringLiteral("UPDATE products SET quantity = ROUND(quantity + ?, 3), "
                                 "updated_at = ? WHERE id = ?"),
                  { delta, nowText(), productId });
}

void insertRow(const SyncDbExecutor &db,
               const QString &id,
               const QString &entityType,
               const QString &entityId,
               qint64 revision,
               const QString &deviceId,
               const QString &productId,
               double delta,
               bool own)
{
    Json row = Json::object();
    row["id"] = id;
    row["entity_type"] = entityType;
    row["entity_id"] = entityId;
    row["revision"] = revision;
    row["device_id"] = deviceId.isEmpty() ? Json() : Json(deviceId);
    row["product_id"] = productId.isEmpty() ? Json() : Json(productId);
    row["quantity_delta"] = delta;
    row["own"] = own ? 1 : 0;
    row["applied_at"] = nowText();
    db->insert(QStringLiteral("sync_applied_events"), row, ConflictAlgorithm::ignore);
}

// A sale takes goods out, a return puts them back.
double signOf(const QString &entityType)
{
    return entityType == QLatin1String("refund") ? 1.0 : -1.0;
}

// The outbox row carrying the record still waits to be sent (or to be sent again).
const char *const kCarrierWaits
        = "EXISTS (SELECT 1 FROM sync_outbox_v4 c WHERE c.entity_type = e.entity_type AND "
          "c.entity_id = e.entity_id AND c.state IN ('PENDING', 'SENDING', 'REJECTED'))";

} // namespace

bool movesStock(const QString &entityType)
{
    return entityType == QLatin1String("sale") || entityType == QLatin1String("refund");
}

void recordQueued(const SyncDbExecutor &db,
                  const QString &entityType,
                  const QString &entityId,
                  const Json &payload)
{
    if (!movesStock(entityType))
        return;
    // A record is queued as inserted once; its rows are inserted or ignored all the same.
    ensureSchema(db);
    const Json &items = syncField(payload, "items");
    if (items.is_array()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Json &item = items[i];
            if (!item.is_object())
                continue;
            QString productId = syncText(syncField(item, "product_id")).trimmed();
            if (productId.isEmpty() && !syncField(item, "sale_item_id").is_null()) {
                const Rows lines = db->rawQuery(
                        QStringLiteral("SELECT product_id FROM sale_items WHERE id = ? LIMIT 1"),
                        { syncText(item["sale_item_id"]) });
                if (!lines.empty())
                    productId = row::text(lines.front(), "product_id");
            }
            const double quantity = syncDouble(syncField(item, "quantity"));
            if (productId.isEmpty() || !(quantity > 0.0001))
                continue;
            insertRow(db,
                      markerId(entityType, entityId) + QLatin1Char(':') + QString::number(i),
                      entityType,
                      entityId,
                      0,
                      QString(),
                      productId,
                      signOf(entityType) * quantity,
                      true);
        }
    }
    insertRow(db,
              markerId(entityType, entityId),
              entityType,
              entityId,
              0,
              QString(),
              QString(),
              0,
              true);
}

void acknowledge(const SyncDbExecutor &db,
                 const QString &entityType,
                 const QString &entityId,
                 qint64 revision,
                 const Json &payload)
{
    if (revision <= 0)
        return;
    ensureSchema(db);
    if (entityType == QLatin1String("product")) {
        // The server holds the figure that went; stock moves made since stay this
        // workstation's unsent work.
        const std::optional<Json> sent = payload.is_string()
                ? json::parse(payload.get_ref<const std::string &>())
                : std::optional<Json>(payload);
        if (!sent || !sent->is_object() || syncField(*sent, "quantity").is_null())
            return;
        // Effects taken by the server after it (an own sale acknowledged before this older
        // push's late answer) are in the view already and stay there.
        if (figureRevision(db, entityId) < revision)
            setFigure(db,
                      entityId,
                      revision,
                      viewAt(db, entityId, revision, syncDouble((*sent)["quantity"])));
        return;
    }
    if (!movesStock(entityType))
        return;
    const Rows lines = db->rawQuery(
            QStringLiteral("SELECT product_id, quantity_delta FROM sync_applied_events WHERE "
                           "entity_type = ? AND entity_id = ? AND own = 1 AND revision = 0 AND "
                           "product_id IS NOT NULL"),
            { entityType, entityId });
    for (const Json &line : lines) {
        const QString productId = row::text(line, "product_id");
        const double delta = row::real(line, "quantity_delta");
        const std::optional<Figure> figure = figureOf(db, productId);
        if (!figure)
            continue;
        // A figure pulled after the server had this sale already held it, while the sale still
        // counted as unsent here too (its answer had been lost): count it once.
        if (figure->revision > revision)
            moveStock(db, productId, -delta);
        else
            moveView(db, productId, delta);
    }
    db->rawUpdate(QStringLiteral("UPDATE sync_applied_events SET revision = ? WHERE entity_type = "
                                 "? AND entity_id = ? AND own = 1 AND revision = 0"),
                  { revision, entityType, entityId });
}

void applyForeign(const SyncDbExecutor &db,
                  const QString &entityType,
                  const QString &entityId,
                  qint64 revision,
                  const QString &deviceId,
                  bool presentBefore)
{
    if (!movesStock(entityType))
        return;
    ensureSchema(db);
    if (hasMarker(db, entityType, entityId))
        return;
    if (!presentBefore) {
        const bool sale = entityType == QLatin1String("sale");
        const Rows lines = db->rawQuery(
                sale ? QStringLiteral("SELECT product_id, quantity FROM sale_items WHERE sale_id "
                                      "= ? ORDER BY rowid")
                     : QStringLiteral("SELECT product_id, quantity FROM refund_items WHERE "
                                      "refund_id = ? ORDER BY rowid"),
                { entityId });
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QString productId = row::text(lines[i], "product_id");
            const double quantity = row::real(lines[i], "quantity");
            if (productId.isEmpty() || !(quantity > 0.0001))
                continue;
            const double delta = signOf(entityType) * quantity;
            // A figure of a later revision was derived with this record already in it.
            if (revision <= 0 || revision > figureRevision(db, productId)) {
                moveStock(db, productId, delta);
                moveView(db, productId, delta);
            }
            insertRow(db,
                      markerId(entityType, entityId) + QLatin1Char(':') + QString::number(i),
                      entityType,
                      entityId,
                      revision,
                      deviceId,
                      productId,
                      delta,
                      false);
        }
    }
    insertRow(db,
              markerId(entityType, entityId),
              entityType,
              entityId,
              revision,
              deviceId,
              QString(),
              0,
              false);
}

std::optional<double> pulledStock(const SyncDbExecutor &db,
                                  const QString &productId,
                                  qint64 revision,
                                  double figure,
                                  std::optional<double> local,
                                  bool waiting)
{
    ensureSchema(db);
    const std::optional<Figure> held = figureOf(db, productId);
    // A copy delivered again, or late, says nothing newer than the view already has.
    if (held && revision > 0 && revision <= held->revision)
        return std::nullopt;
    const double view = viewAt(db, productId, revision, figure);
    std::optional<double> stock;
    if (held && local) {
        stock = *local + (view - held->view);
    } else if (!(local && waiting)) {
        // No view yet: the figure and the sales and returns made here that it cannot hold.
        stock = view
                + sumOf(db,
                        productId,
                        QStringLiteral("own = 1 AND revision = 0 AND ")
                                + QLatin1String(kCarrierWaits));
    }
    // Otherwise a change made here waits and no view tells it apart: the stock stays.
    if (revision > 0)
        setFigure(db, productId, revision, view);
    return stock ? std::optional<double>(toGrams(*stock)) : std::nullopt;
}

QString heldProductCondition()
{
    return QStringLiteral("(o.entity_type = 'product' AND EXISTS (SELECT 1 FROM "
                          "sync_applied_events e WHERE e.own = 1 AND e.revision = 0 AND "
                          "e.product_id = o.entity_id AND %1))")
            .arg(QLatin1String(kCarrierWaits));
}

} // namespace korvane::SyncStockEffects
