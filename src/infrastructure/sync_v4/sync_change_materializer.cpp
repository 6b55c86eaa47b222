#include "infrastructure/sync_v4/sync_change_materializer.h"

#include "config/id_shortener.h"
#include "config/turkish_normalization.h"
#include "domain/models/row_fields.h"
#include "domain/services/barcode_standard.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_refund_mutation_store.h"
#include "infrastructure/sync_v4/sync_carried_refund.h"
#include "infrastructure/sync_v4/sync_overlaps_v4.h"
#include "infrastructure/sync_v4/sync_pushed_kinds.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "infrastructure/sync_v4/sync_stock_effects.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QSet>

#include <cmath>
#include <optional>
#include <vector>

namespace korvane::SyncChangeMaterializer {
namespace {

const QString kProducts = QStringLiteral("products");
const QString kCustomers = QStringLiteral("customers");
const QString kOrders = QStringLiteral("orders");
const QString kFinancialTransactions = QStringLiteral("financial_transactions");

QString materializerNow()
{
    return json::toIso8601(Clock::instance().nowUtc());
}

bool hasValue(const Json &row, const char *key)
{
    const auto found = row.find(key);
    return found != row.end() && !found->is_null();
}

bool hasValue(const Json &row, const QString &key)
{
    return hasValue(row, key.toUtf8().constData());
}

// Missing, null and text of spaces only.
bool isBlank(const Json &row, const char *key)
{
    return !hasValue(row, key) || syncText(row[key]).trimmed().isEmpty();
}

QString productPlaceholderName(const QString &name, const QString &productId)
{
    return name.isEmpty() ? QStringLiteral("Ürün (") + productId + QLatin1Char(')') : name;
}

bool rowExists(DbGateway &gateway, const QString &table, const QString &id)
{
    return !gateway.rawQuery(QStringLiteral("SELECT 1 FROM ") + sql::checkedIdentifier(table)
                                     + QStringLiteral(" WHERE id = ? LIMIT 1"),
                             { id })
                    .empty();
}

void writePlaceholderCustomer(DbGateway &gateway, const QString &rawId, const Json &payload)
{
    const QString id = rawId.trimmed();
    if (rowExists(gateway, kCustomers, id))
        return;
    QString name;
    if (id.isEmpty())
        name = QStringLiteral("Peşin Müşteri");
    else
        name = syncText(syncField(payload, "customer_name")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Müşteri (") + id + QLatin1Char(')');
    const QString now = materializerNow();
    Json row = Json::object();
    row["id"] = id;
    row["name"] = name;
    row["normalized_name"] = TurkishNormalization::normalizeTurkish(name);
    row["phone"] = syncText(syncField(payload, "customer_phone")).trimmed();
    row["created_at"] = now;
    row["updated_at"] = now;
    row["is_synced"] = 1;
    gateway.insert(kCustomers, row, ConflictAlgorithm::ignore);
}

void writePlaceholderProduct(DbGateway &gateway, const QString &productId, const Json &line)
{
    if (rowExists(gateway, kProducts, productId))
        return;
    const double price = syncDouble(syncField(line, "unit_price"));
    const QString now = materializerNow();
    Json row = Json::object();
    row["id"] = productId;
    row["name"] = productPlaceholderName(syncText(syncField(line, "product_name")).trimmed(),
                                         productId);
    row["price"] = price;
    row["price_minor"] = hasValue(line, "unit_price_minor") ? syncInt(line["unit_price_minor"])
                                                            : row::minorUnits(price);
    row["quantity"] = 0;
    row["category"] = "Genel";
    row["created_at"] = now;
    row["updated_at"] = now;
    row["is_synced"] = 1;
    gateway.insert(kProducts, row, ConflictAlgorithm::ignore);
}

// What a sale's own money records add up to, in kuruş: the sale's total, what was paid at the
// sale (its "sale" ledger row) and every later payment, every refund of it and the part of them
// put back on the account. Those records travel on their own and are stored once each by their
// ids, so the sums are the same on every workstation whichever copy of the sale row came last.
struct SaleMoney
{
    qint64 totalCents = 0;
    qint64 storedPaidCents = 0;
    QString status;
    bool hasSaleLedger = false;
    qint64 paidCents = 0;
    bool hasRefunds = false;
    qint64 refundedCents = 0;
    qint64 balanceRefundCents = 0;
};

std::optional<SaleMoney> saleMoneyOf(DbGateway &gateway, const QString &saleId)
{
    const Rows sales = gateway.rawQuery(
            QStringLiteral("SELECT total_amount, paid_amount, status FROM sales WHERE id = ? "
                           "LIMIT 1"),
            { saleId });
    if (sales.empty())
        return std::nullopt;
    SaleMoney money;
    money.totalCents = SafeMoney::toCents(row::real(sales.front(), "total_amount"));
    money.storedPaidCents = SafeMoney::toCents(row::real(sales.front(), "paid_amount"));
    money.status = row::text(sales.front(), "status");
    for (const Json &refund : gateway.rawQuery(
                 QStringLiteral("SELECT amount, refund_method FROM refunds WHERE sale_id = ? AND "
                                "status = 'completed'"),
                 { saleId })) {
        const qint64 cents = SafeMoney::toCents(row::real(refund, "amount"));
        money.hasRefunds = true;
        money.refundedCents += cents;
        if (row::text(refund, "refund_method") == QLatin1String("balance"))
            money.balanceRefundCents += cents;
    }
    for (const Json &ledger : gateway.rawQuery(
                 QStringLiteral("SELECT type, paid_amount FROM financial_transactions WHERE "
                                "reference_id = ? AND type IN ('sale', 'payment') AND "
                                "(is_deleted = 0 OR is_deleted IS NULL)"),
                 { saleId })) {
        money.hasSaleLedger
                = money.hasSaleLedger || row::text(ledger, "type") == QLatin1String("sale");
        money.paidCents += SafeMoney::toCents(row::real(ledger, "paid_amount"));
    }
    return money;
}

// A sale's paid and refunded amounts set to the sums of the records that moved them, so a sale
// row pulled from another workstation never takes away a payment or a return recorded here.
// Without its "sale" ledger row yet, the paid amount stays as it is.
void settleSaleSums(DbGateway &gateway, const QString &saleId)
{
    const std::optional<SaleMoney> money = saleMoneyOf(gateway, saleId);
    if (!money)
        return;
    const QString now = materializerNow();
    if (money->hasRefunds)
        gateway.update(QStringLiteral("sales"),
                       refundedSaleChange(money->refundedCents, money->totalCents, now),
                       QStringLiteral("id = ?"),
                       { saleId });
    if (!money->hasSaleLedger || money->paidCents == money->storedPaidCents)
        return;
    Json change = Json::object();
    change["paid_amount"] = double(money->paidCents) / 100.0;
    change["paid_amount_minor"] = money->paidCents;
    if (money->status == QLatin1String("completed") || money->status == QLatin1String("partial"))
        change["status"] = money->totalCents - money->paidCents - money->balanceRefundCents <= 1
                ? QStringLiteral("completed")
                : QStringLiteral("partial");
    change["updated_at"] = now;
    gateway.update(QStringLiteral("sales"), change, QStringLiteral("id = ?"), { saleId });
}

// Whether a change of the record made here still waits in the outbox, unsent or unsettled.
bool hasWaitingChange(DbGateway &gateway, const QString &kind, const QString &id)
{
    return !gateway.rawQuery(QStringLiteral("SELECT 1 FROM sync_outbox_v4 WHERE entity_type = ? "
                                            "AND entity_id = ? AND state IN ('PENDING', "
                                            "'SENDING', 'CONFLICT', 'REJECTED') LIMIT 1"),
                             { kind, id })
                    .empty();
}

// A pulled later payment of a sale that other payments had already settled: another workstation
// collected the same money. It stays (the customer's ledger holds it everywhere) and is noted
// with what the sale's money records took beyond its total: its payments, with what was put back
// on the account for it.
void noteOverpayment(DbGateway &gateway,
                     const QString &ledgerId,
                     const QString &saleId,
                     const Json &row)
{
    const std::optional<SaleMoney> money = saleMoneyOf(gateway, saleId);
    if (!money)
        return;
    const qint64 overCents
            = std::min(money->paidCents + money->balanceRefundCents - money->totalCents,
                       SafeMoney::toCents(row::real(row, "paid_amount")));
    // A kuruş of rounding is no second collection.
    if (overCents > 1)
        SyncOverlapsV4::record(gateway, SyncOverlapsV4::kindPayment, ledgerId, saleId, overCents);
}

// What a pulled refund line that returns more than is left of the line pays back: the amount
// its workstation paid for it, which the line carries; an older refund without it, the line's
// share for the quantity.
qint64 overlappingRefundCents(const Json &item, const RefundSaleLine &line, double quantity)
{
    const Json &subtotal = syncField(item, "subtotal");
    if (subtotal.is_number())
        return std::max<qint64>(SafeMoney::toCents(subtotal.get<double>()), 0);
    return RefundAmount::lineCents(line.netCents, line.quantity, {}, quantity);
}

// A record was deleted on another workstation.
void applyDelete(DbGateway &gateway,
                 const TableShape &columns,
                 const QString &table,
                 const QString &id)
{
    const QString now = materializerNow();
    if (columns.has(QStringLiteral("is_deleted"))) {
        Json change = Json::object();
        change["is_deleted"] = 1;
        if (columns.has(QStringLiteral("deleted_at")))
            change["deleted_at"] = now;
        if (columns.has(QStringLiteral("is_synced")))
            change["is_synced"] = 1;
        if (columns.has(QStringLiteral("is_active")))
            change["is_active"] = 0;
        gateway.update(table, change, QStringLiteral("id = ?"), { id });
        return;
    }
    try {
        // In a savepoint of its own, so a refused delete leaves the page's transaction as it was.
        gateway.transaction([&] { gateway.delete_(table, QStringLiteral("id = ?"), { id }); });
    } catch (const SqliteException &error) {
        if (!error.isConstraint() || LocalDatabase::isDatabaseLocked(error))
            throw;
        if (!columns.has(QStringLiteral("is_active"))) {
            qCWarning(lcSync).noquote() << "[SyncV4] Cannot delete record (" + table + ", id: " + id
                            + ") due to FK: " + error.message();
            throw;
        }
        Json change = Json::object();
        change["is_active"] = 0;
        if (columns.has(QStringLiteral("is_synced")))
            change["is_synced"] = 1;
        gateway.update(table, change, QStringLiteral("id = ?"), { id });
    }
}

// The id a pulled product is stored under: a ready-catalogue barcode received in another form
// ("8690000000001.0") joins the product already stored under its standard form when that is
// plainly the same article.
QString productIdFor(DbGateway &gateway, const QString &receivedId, Json &payload)
{
    const QString normalized = BarcodeStandard::normalizeReadyCatalog(receivedId);
    if (normalized == receivedId)
        return receivedId;
    const Rows existing = gateway.rawQuery(
            QStringLiteral("SELECT name, price, image_url FROM products WHERE id = ? LIMIT 1"),
            { normalized });
    if (existing.empty())
        return receivedId;
    const Json &product = existing.front();
    const bool sameName = row::text(product, "name").trimmed().toLower()
            == syncText(syncField(payload, "name")).trimmed().toLower();
    const double priceGap
            = std::abs(row::real(product, "price") - syncDouble(syncField(payload, "price")));
    if (!sameName || priceGap > 0.01 + 1e-9)
        return receivedId;
    const QString storedImage = row::text(product, "image_url");
    if (isBlank(payload, "image_url") && !storedImage.isEmpty())
        payload["image_url"] = storedImage;
    if (hasValue(payload, "sku") && syncText(payload["sku"]) == receivedId)
        payload["sku"] = normalized;
    return normalized;
}

// The lines of a pulled sale or order replace the local ones. Lines the record no longer has
// are deleted; the others are updated in place rather than deleted and inserted again, so a
// line an earlier refund points at is never removed by its own sale arriving once more.
void writeRecordLines(DbGateway &gateway,
                      const QString &kind,
                      const QString &recordId,
                      const Json &items)
{
    const bool sale = kind == QLatin1String("sale");
    const QString table = sale ? QStringLiteral("sale_items") : QStringLiteral("order_items");
    const char *owner = sale ? "sale_id" : "order_id";
    const QString ownerColumn = QString::fromLatin1(owner);
    const QString now = materializerNow();

    std::vector<Json> lines;
    QSet<QString> keep;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json &item = items[i];
        const QString productId = syncText(syncField(item, "product_id")).trimmed();
        if (productId.isEmpty())
            continue;
        writePlaceholderProduct(gateway, productId, item);

        const double quantity = syncDouble(syncField(item, "quantity"));
        const double unitPrice = syncDouble(syncField(item, "unit_price"));
        Json line = Json::object();
        line["id"] = hasValue(item, "id")
                ? syncText(item["id"])
                : QStringLiteral("sync-%1-%2-%3").arg(recordId, productId).arg(qulonglong(i));
        line[owner] = recordId;
        line["product_id"] = productId;
        line["product_name"] = productPlaceholderName(
                syncText(syncField(item, "product_name")).trimmed(), productId);
        line["quantity"] = quantity;
        line["unit_price"] = unitPrice;
        if (sale) {
            line["unit_price_minor"] = hasValue(item, "unit_price_minor")
                    ? syncInt(item["unit_price_minor"])
                    : row::minorUnits(unitPrice);
            line["subtotal"] = hasValue(item, "subtotal") ? syncDouble(item["subtotal"])
                                                          : quantity * unitPrice;
            line["subtotal_minor"] = hasValue(item, "subtotal_minor")
                    ? syncInt(item["subtotal_minor"])
                    : std::llround(quantity * unitPrice * 100.0);
        }
        line["created_at"] = hasValue(item, "created_at") ? item["created_at"] : Json(now);
        keep.insert(syncText(line["id"]));
        lines.push_back(std::move(line));
    }

    for (const Json &old :
         gateway.rawQuery(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ")
                                  + ownerColumn + QStringLiteral(" = ?"),
                          { recordId })) {
        const QString id = row::text(old, "id");
        if (!keep.contains(id))
            gateway.delete_(table, QStringLiteral("id = ?"), { id });
    }
    for (const Json &line : lines) {
        if (gateway.update(table, line, QStringLiteral("id = ?"), { line["id"] }) == 0)
            gateway.insert(table, line, ConflictAlgorithm::replace);
    }
}

// An order delivered here stays delivered, with its delivery date.
void keepDeliveredOrder(DbGateway &gateway, Json &row, const QString &orderId)
{
    const Rows local = gateway.rawQuery(
            QStringLiteral("SELECT status, actual_delivery_date FROM orders WHERE id = ? LIMIT 1"),
            { orderId });
    if (local.empty() || row::text(local.front(), "status") != QLatin1String("delivered"))
        return;
    if (row::text(row, "status") == QLatin1String("delivered"))
        return;
    row["status"] = "delivered";
    if (hasValue(local.front(), "actual_delivery_date"))
        row["actual_delivery_date"] = local.front()["actual_delivery_date"];
}

void writeUpsertRow(
        DbGateway &gateway, const QString &kind, const QString &table, const QString &id, Json &row)
{
    if (table == kFinancialTransactions) {
        // Ledger rows never change once written; the server's copy only confirms ours.
        const Rows local = gateway.rawQuery(
                QStringLiteral("SELECT is_synced FROM financial_transactions WHERE id = ? LIMIT 1"),
                { id });
        if (!local.empty()) {
            if (row::integer(local.front(), "is_synced") != 1)
                gateway.rawUpdate(QStringLiteral("UPDATE financial_transactions SET is_synced = 1 "
                                                 "WHERE id = ?"),
                                  { id });
            return;
        }
        gateway.insert(table, row);
        return;
    }
    if (kind == QLatin1String("order"))
        keepDeliveredOrder(gateway, row, id);
    if (gateway.update(table, row, QStringLiteral("id = ?"), { id }) > 0)
        return;
    if (kind == QLatin1String("cash_count") && hasValue(row, "date")) {
        // One count per day: a count of a day already counted under another id replaces it.
        if (gateway.update(table, row, QStringLiteral("date = ?"), { row["date"] }) == 0)
            gateway.insert(table, row, ConflictAlgorithm::replace);
        return;
    }
    gateway.insert(table, row);
}

void applyUpsert(DbGateway &gateway,
                 TableShapes &shapes,
                 const QString &kind,
                 const QString &table,
                 const QString &receivedId,
                 Json payload,
                 qint64 revision)
{
    // Prepare the payload.
    if (kind == QLatin1String("cash_count")) {
        const bool countDate = payload.contains("count_date");
        const bool date = payload.contains("date");
        if (countDate && !date)
            payload["date"] = payload["count_date"];
        else if (date && !countDate)
            payload["count_date"] = payload["date"];
    }
    const QString id = kind == QLatin1String("product") ? productIdFor(gateway, receivedId, payload)
                                                        : receivedId;
    Json items;
    if (const auto found = payload.find("items"); found != payload.end()) {
        items = *found;
        payload.erase(found);
    }
    const bool namesCustomer = kind == QLatin1String("sale") || kind == QLatin1String("order")
            || kind == QLatin1String("financial_transaction");
    if (kind == QLatin1String("order") && isBlank(payload, "order_number"))
        payload["order_number"] = QString(QStringLiteral("SYNC-") + id);
    if (namesCustomer && isBlank(payload, "customer_id"))
        payload["customer_id"] = "";
    // The number a receipt shows is made from the id, so every workstation finds the sale by it.
    if (kind == QLatin1String("sale") && isBlank(payload, "receipt_no"))
        payload["receipt_no"] = IdShortener::toShortId(id);
    payload["id"] = id;
    payload["is_synced"] = 1;
    Json row = normalizeRowForLocalSchema(shapes.of(gateway, table), payload);

    // Adjust the row.
    if (kind == QLatin1String("product")) {
        if (isBlank(row, "name"))
            row["name"] = productPlaceholderName(QString(), id);
        if (isBlank(row, "category"))
            row["category"] = "Genel";
        if (row.contains("price") && row["price"].is_null())
            row["price"] = 0.0;
        if (row.contains("quantity") && row["quantity"].is_null())
            row["quantity"] = 0;
        // The server's figure moves the stock here by what it adds to the server's view and
        // keeps this workstation's unsent work; a change of the product made here that still
        // waits leaves the product not the server's yet.
        const Rows local = gateway.rawQuery(
                QStringLiteral("SELECT quantity FROM products WHERE id = ? LIMIT 1"), { id });
        const bool waiting = !local.empty() && hasWaitingChange(gateway, kind, id);
        if (hasValue(row, "quantity")) {
            const std::optional<double> stock = SyncStockEffects::pulledStock(
                    gateway,
                    id,
                    revision,
                    syncDouble(row["quantity"]),
                    local.empty() ? std::nullopt
                                  : std::optional<double>(row::real(local.front(), "quantity")),
                    waiting);
            if (stock)
                row["quantity"] = *stock;
            else if (!local.empty())
                row.erase("quantity");
        }
        if (waiting)
            row["is_synced"] = 0;
    }
    if (namesCustomer && isBlank(row, "customer_id"))
        row["customer_id"] = "";
    if (kind == QLatin1String("order"))
        disambiguateOrderNumber(gateway, row, id);
    if (namesCustomer || kind == QLatin1String("customer_installment_plan")
        || kind == QLatin1String("customer_installment")) {
        if (hasValue(row, "customer_id"))
            writePlaceholderCustomer(gateway, syncText(row["customer_id"]), payload);
    }
    if (kind == QLatin1String("customer")) {
        // The balance is the ledger's, recomputed after the page; never the server's figure,
        // in lira or in kuruş.
        row.erase("balance");
        row.erase("balance_minor");
        if (!isBlank(row, "name") && isBlank(row, "normalized_name"))
            row["normalized_name"] = TurkishNormalization::normalizeTurkish(syncText(row["name"]));
    }
    const bool newPayment = kind == QLatin1String("financial_transaction")
            && syncText(syncField(row, "type")) == QLatin1String("payment")
            && hasValue(row, "reference_id") && !rowExists(gateway, kFinancialTransactions, id);
    writeUpsertRow(gateway, kind, table, id, row);

    if ((kind == QLatin1String("sale") || kind == QLatin1String("order")) && items.is_array())
        writeRecordLines(gateway, kind, id, items);
    if (kind == QLatin1String("sale"))
        settleSaleSums(gateway, id);
    else if (kind == QLatin1String("financial_transaction") && hasValue(row, "reference_id"))
        settleSaleSums(gateway, syncText(row["reference_id"]));
    if (newPayment)
        noteOverpayment(gateway, id, syncText(row["reference_id"]), row);
}

void quarantineUnknownKind(DbGateway &gateway,
                           const Json &change,
                           const QString &kind,
                           const QString &id)
{
    qCWarning(lcSync).noquote() << "[SyncV4] ⚠️ Unknown entity type: \"" + kind
                    + "\" (id: " + id + ")";
    try {
        gateway.transaction([&] {
            SyncQuarantineV4::record(gateway,
                                     SyncQuarantineV4::sourceMaterializer,
                                     change,
                                     SyncQuarantineV4::unknownEntityType);
        });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The page fails and comes again rather than losing the record.
        if (SyncQuarantineV4::isDatabaseUnavailable(error))
            throw;
        qCWarning(lcSync).noquote() << "[SyncV4] Quarantine record failed: " + currentErrorText();
    }
}

void applySystemReset(DbGateway &gateway, const Json &payload)
{
    const QString scope = syncText(syncField(payload, "scope"));
    if (scope == QLatin1String("operational"))
        DataResetService::clearOperationalTables(gateway);
    else if (scope == QLatin1String("catalog"))
        DataResetService::clearProductCatalog(gateway);
    else
        throw StateError(QStringLiteral("unsupported_system_reset_scope"));
}

QString requiredText(const Json &change, const char *key)
{
    const Json &value = syncField(change, key);
    if (!value.is_string() && !value.is_number())
        throw StateError(QStringLiteral("sync_change_") + QString::fromLatin1(key)
                         + QStringLiteral("_missing"));
    const QString text = syncText(value);
    if (text.isEmpty())
        throw StateError(QStringLiteral("sync_change_") + QString::fromLatin1(key)
                         + QStringLiteral("_missing"));
    return text;
}

} // namespace

namespace {

struct EntityTable
{
    QString table;
    bool pulledIntoTable; // a pulled change of the kind is written to the table
    bool carriesSyncedFlag; // an acknowledged push marks the row `is_synced`
};

// Every kind the two directions know: the pushed ones, each with the flag, and the hazelnut
// kinds, which are only pulled and carry no flag.
const QHash<QString, EntityTable> &entityTables()
{
    static const QHash<QString, EntityTable> tables = [] {
        QHash<QString, EntityTable> byKind;
        for (const SyncPushedKind &kind : kSyncPushedKinds)
            byKind.insert(QLatin1String(kind.entityType),
                          { QLatin1String(kind.table), kind.pulledIntoTable, true });
        byKind.insert(QStringLiteral("warehouse"), { QStringLiteral("warehouses"), true, false });
        byKind.insert(QStringLiteral("customer_hazelnut_escrow"),
                      { QStringLiteral("customer_hazelnut_escrow"), true, false });
        byKind.insert(QStringLiteral("warehouse_hazelnut_movement"),
                      { QStringLiteral("warehouse_hazelnut_movements"), true, false });
        byKind.insert(QStringLiteral("hazelnut_price_cut"),
                      { QStringLiteral("hazelnut_price_cuts"), true, false });
        return byKind;
    }();
    return tables;
}

} // namespace

QString tableForKind(const QString &entityType)
{
    const auto it = entityTables().constFind(entityType);
    return it != entityTables().cend() && it->pulledIntoTable ? it->table : QString();
}

QString syncedFlagTableForKind(const QString &entityType)
{
    const auto it = entityTables().constFind(entityType);
    return it != entityTables().cend() && it->carriesSyncedFlag ? it->table : QString();
}

// `table` always comes from the kind table, never from a payload.
const TableShape &TableShapes::of(DbGateway &gateway, const QString &table)
{
    if (const auto found = m_tables.find(table); found != m_tables.end())
        return found->second;
    TableShape shape;
    const Rows rows = gateway.rawQuery(QStringLiteral("PRAGMA table_info(")
                                       + sql::checkedIdentifier(table) + QLatin1Char(')'));
    for (const Json &row : rows) {
        TableColumn column;
        column.name = row::text(row, "name");
        column.type = row::text(row, "type").toUpper();
        column.notNull = row::integer(row, "notnull") != 0;
        column.hasDefault = !row::field(row, "dflt_value").is_null();
        column.primaryKey = row::integer(row, "pk") != 0;
        shape.names.insert(column.name);
        shape.columns.push_back(std::move(column));
    }
    if (shape.columns.empty())
        throw StateError(QStringLiteral("no such table: ") + table);
    return m_tables.emplace(table, std::move(shape)).first->second;
}

void apply(DbGateway &gateway, const Json &change, const QString &localDeviceId)
{
    TableShapes shapes;
    apply(gateway, change, shapes, localDeviceId);
}

void apply(DbGateway &gateway,
           const Json &change,
           TableShapes &shapes,
           const QString &localDeviceId)
{
    if (!change.is_object())
        throw StateError(QStringLiteral("sync_change_not_an_object"));
    const Json &kindValue = syncField(change, "entity_type");
    if (!kindValue.is_string() || syncText(kindValue).isEmpty())
        throw StateError(QStringLiteral("sync_change_entity_type_missing"));
    const QString kind = syncText(kindValue);
    const QString id = requiredText(change, "entity_id");
    const Json &payload = syncField(change, "payload");
    if (!payload.is_object())
        throw StateError(QStringLiteral("sync_change_payload_missing"));
    const bool isDelete = syncText(syncField(change, "operation")) == QLatin1String("DELETE");

    // A return taken on Core Next travels as its ledger row only: it is recorded as the refund
    // it names, whose own ledger row then holds its money once (the carried one is not kept).
    if (kind == QLatin1String("financial_transaction") && !isDelete) {
        if (const std::optional<Json> refund = SyncCarriedRefund::refundChangeOf(gateway, change)) {
            apply(gateway, *refund, shapes, localDeviceId);
            return;
        }
    }
    if (kind == QLatin1String("system_reset")) {
        applySystemReset(gateway, payload);
        return;
    }
    const qint64 revision = syncInt(syncField(change, "revision"));
    const QString deviceId = syncText(syncField(change, "device_id"));
    if (kind == QLatin1String("refund")) {
        if (isDelete)
            throw StateError(QStringLiteral("immutable_refund"));
        const bool presentBefore = rowExists(gateway, QStringLiteral("refunds"), id);
        applyRefund(gateway, id, payload);
        if (syncField(payload, "_snapshot_projection") != Json(true))
            SyncStockEffects::applyForeign(gateway, kind, id, revision, deviceId, presentBefore);
        return;
    }
    const QString table = tableForKind(kind);
    if (table.isEmpty()) {
        quarantineUnknownKind(gateway, change, kind, id);
        return;
    }
    // The sale as this workstation made it, lines and all, is already here; its later changes
    // (payments, returns) are its own records and reach the server as such.
    if (kind == QLatin1String("sale") && !localDeviceId.isEmpty() && deviceId == localDeviceId
        && rowExists(gateway, QStringLiteral("sales"), id))
        return;
    if (isDelete) {
        applyDelete(gateway, shapes.of(gateway, table), table, id);
        return;
    }
    // Another workstation's sale moves the stock here once, when it first arrives.
    const bool presentBefore
            = kind == QLatin1String("sale") && rowExists(gateway, QStringLiteral("sales"), id);
    applyUpsert(gateway, shapes, kind, table, id, payload, revision);
    if (kind == QLatin1String("sale"))
        SyncStockEffects::applyForeign(gateway, kind, id, revision, deviceId, presentBefore);
}

Json normalizeRowForLocalSchema(DbGateway &gateway, const QString &table, const Json &row)
{
    TableShapes shapes;
    return normalizeRowForLocalSchema(shapes.of(gateway, table), row);
}

Json normalizeRowForLocalSchema(const TableShape &columns, const Json &row)
{
    Json result = Json::object();
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!columns.has(key))
            continue;
        const Json &value = it.value();
        if (value.is_object() || value.is_array())
            result[it.key()] = json::dump(value);
        else if (value.is_boolean())
            result[it.key()] = value.get<bool>() ? 1 : 0;
        else
            result[it.key()] = value;
    }

    const QString now = materializerNow();
    if (columns.has(QStringLiteral("created_at")) && !hasValue(result, "created_at"))
        result["created_at"] = now;
    if (columns.has(QStringLiteral("updated_at")) && !hasValue(result, "updated_at"))
        result["updated_at"] = hasValue(result, "created_at") ? result["created_at"] : Json(now);

    // Derived before the neutral values below, so a mandatory `_minor` column without a default
    // still takes its lira amount.
    for (const TableColumn &column : columns.columns) {
        if (!column.name.endsWith(QLatin1String("_minor")) || hasValue(result, column.name))
            continue;
        const QString lira = column.name.chopped(6);
        if (hasValue(row, lira))
            result[column.name.toStdString()]
                    = row::minorUnits(syncDouble(row[lira.toStdString()]));
    }
    for (const TableColumn &column : columns.columns) {
        if (!column.notNull || column.hasDefault || column.primaryKey
            || hasValue(result, column.name))
            continue;
        Json neutral = "";
        if (column.type.contains(QLatin1String("INT")))
            neutral = 0;
        else if (column.type.contains(QLatin1String("REAL"))
                 || column.type.contains(QLatin1String("NUM"))
                 || column.type.contains(QLatin1String("DOUB"))
                 || column.type.contains(QLatin1String("FLOAT")))
            neutral = 0.0;
        result[column.name.toStdString()] = neutral;
    }
    return result;
}

void disambiguateOrderNumber(DbGateway &gateway, Json &row, const QString &orderId)
{
    const QString number = syncText(syncField(row, "order_number")).trimmed();
    if (number.isEmpty())
        return;
    const bool taken = !gateway.rawQuery(QStringLiteral("SELECT 1 FROM orders WHERE "
                                                        "order_number = ? AND id != ? LIMIT 1"),
                                         { number, orderId })
                                .empty();
    if (taken)
        row["order_number"] = QString(number + QLatin1Char('-') + orderId);
}

void applyRefund(DbGateway &gateway, const QString &refundId, const Json &payload)
{
    if (rowExists(gateway, QStringLiteral("refunds"), refundId))
        return;
    const QString saleId = syncText(syncField(payload, "sale_id"));
    const Rows sales = gateway.rawQuery(
            QStringLiteral("SELECT customer_id, total_amount, refunded_amount, discount_amount "
                           "FROM sales WHERE id = ? LIMIT 1"),
            { saleId });
    if (sales.empty())
        throw StateError(QStringLiteral("refund_sale_missing"));
    const Json &sale = sales.front();
    const bool snapshotOnly = syncField(payload, "_snapshot_projection") == Json(true);
    const Json &items = syncField(payload, "items");
    if (!items.is_array() || items.empty())
        throw StateError(QStringLiteral("refund_items_missing"));

    const QHash<QString, RefundSaleLine> saleLines
            = refundSaleLines(gateway, saleId, row::real(sale, "discount_amount"));
    struct PulledRefundLine
    {
        QString saleItemId;
        RefundSaleLine line;
        double quantity = 0.0;
        qint64 cents = 0;
    };
    std::vector<PulledRefundLine> lines;
    qint64 totalCents = 0;
    bool overlaps = false;
    qint64 overlapCents = 0;
    for (const Json &item : items) {
        const QString saleItemId = syncText(syncField(item, "sale_item_id"));
        const Json &quantityValue = syncField(item, "quantity");
        if (!quantityValue.is_null() && !quantityValue.is_number())
            throw StateError(QStringLiteral("invalid_refund_item"));
        const double quantity = quantityValue.is_null() ? 0.0 : quantityValue.get<double>();
        const auto found = saleLines.constFind(saleItemId);
        if (found == saleLines.cend() || !(quantity > 0.0001))
            throw StateError(QStringLiteral("invalid_refund_item"));
        const double left = found->quantity - found->returned.quantity;
        qint64 cents = 0;
        if (quantity > left + 0.0001) {
            // Another workstation took back what was left of the line before this return reached
            // here. Both returns happened: this one is kept at what its workstation paid, and
            // what it paid beyond what the line still had is noted.
            cents = overlappingRefundCents(item, *found, quantity);
            overlaps = true;
            overlapCents += std::max<qint64>(cents - found->refundCents(std::max(left, 0.0)), 0);
        } else {
            cents = found->refundCents(quantity);
        }
        lines.push_back({ saleItemId, *found, quantity, cents });
        totalCents += cents;
    }
    if (overlaps)
        SyncOverlapsV4::record(gateway, SyncOverlapsV4::kindRefund, refundId, saleId, overlapCents);

    const QString method = syncText(syncField(payload, "refund_method"), QStringLiteral("balance"));
    const QString reason = syncText(syncField(payload, "reason"));
    const QString now = materializerNow();
    const double amount = double(totalCents) / 100.0;

    gateway.insert(QStringLiteral("refunds"),
                   refundRow(refundId,
                             saleId,
                             amount,
                             method,
                             syncField(payload, "external_reference"),
                             reason,
                             now));

    // The goods go back on the shelf through the caller, once per refund (SyncStockEffects).
    for (const PulledRefundLine &line : lines) {
        gateway.insert(QStringLiteral("refund_items"),
                       refundItemRow(QString(QStringLiteral("sync-") + refundId + QLatin1Char('-')
                                             + line.saleItemId),
                                     refundId,
                                     line.saleItemId,
                                     line.line,
                                     line.quantity,
                                     line.cents));
    }

    settleSaleSums(gateway, saleId);

    const QString customerId = row::text(sale, "customer_id");
    if (snapshotOnly || customerId.isEmpty())
        return;
    // The row the refunding workstation wrote for itself: one row under one id on both,
    // whichever of its two copies arrives first.
    gateway.insert(kFinancialTransactions,
                   refundLedgerRow(refundId, saleId, customerId, amount, method, reason, now),
                   ConflictAlgorithm::ignore);
}

} // namespace korvane::SyncChangeMaterializer
