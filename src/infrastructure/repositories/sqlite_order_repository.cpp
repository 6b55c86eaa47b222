#include "infrastructure/repositories/sqlite_order_repository.h"

#include "config/turkish_normalization.h"
#include "domain/models/row_fields.h"
#include "domain/utils/order_status.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/repositories/like_pattern.h"
#include "infrastructure/repositories/line_unit_sql.h"
#include "infrastructure/repositories/report_period_sql.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QHash>

#include <algorithm>

namespace korvane {
namespace {

const QString kOrders = QStringLiteral("orders");
const QString kOrderLines = QStringLiteral("order_items");
// Lines come back in the order they were taken in.
const QString kLineOrder = QStringLiteral("rowid");
const QString kOrderEntity = QStringLiteral("order");
const QString kNumberPrefix = QStringLiteral("SP-");
const QString kPulledNumberPrefix = QStringLiteral("SYNC-");
constexpr qsizetype kLineChunk = 400;

// The customer name folded in SQL the way TurkishNormalization folds the search text.
const QString kFoldedCustomerName = QStringLiteral(
        "LOWER(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE("
        "REPLACE(REPLACE(REPLACE(COALESCE(name, ''), 'İ', 'i'), 'I', 'i'), 'ı', 'i'), 'Ş', 's'), "
        "'ş', 's'), 'Ç', 'c'), 'ç', 'c'), 'Ğ', 'g'), 'ğ', 'g'), 'Ü', 'u'), 'ü', 'u'), 'Ö', 'o'), "
        "'ö', 'o'))");

Json orderDateJson(const std::optional<QDateTime> &when)
{
    return when && when->isValid() ? Json(json::toIso8601(*when)) : Json();
}

Json orderItemsJson(const OrderEntity &order)
{
    Json items = Json::array();
    for (const Json &line : order.items)
        items.push_back(line);
    return items;
}

double orderLineReal(const Json &line, const char *key)
{
    const Json &value = row::field(line, key);
    return value.is_number() ? value.get<double>() : 0.0;
}

QString orderNumberText(qint64 value)
{
    return kNumberPrefix + QString::number(value).rightJustified(6, QLatin1Char('0'));
}

// Conditions on the overdue rule shared by the list and the counts; `alias` is "o." or empty.
void appendOverdueConditions(const QString &alias, QStringList &conditions, SqlArgs &args)
{
    conditions << alias + QStringLiteral("expected_delivery_date IS NOT NULL")
               << alias + QStringLiteral("expected_delivery_date < ?")
               << QStringLiteral("NOT ")
                    + sql::orderStatusIn(
                            alias + QStringLiteral("status"),
                            { OrderStatusKind::delivered, OrderStatusKind::cancelled });
    args.push_back(json::nowIso8601());
}

} // namespace

SqliteOrderRepository::SqliteOrderRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

qint64 SqliteOrderRepository::count()
{
    const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT COUNT(*) as count FROM orders"));
    return rows.empty() ? 0 : row::integer(rows.front(), "count");
}

QList<OrderEntity> SqliteOrderRepository::findFiltered(int limit,
                                                       const std::optional<QString> &search,
                                                       const OrderListFilter &filter)
{
    QStringList conditions { QStringLiteral("(o.is_deleted = 0 OR o.is_deleted IS NULL)") };
    SqlArgs args;
    if (filter.status && !filter.status->isEmpty() && *filter.status != QLatin1String("all")) {
        conditions << QStringLiteral("o.status = ?");
        args.push_back(*filter.status);
    }
    const QString text = search.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        const QString like = like::kEscapedLike;
        conditions << QStringLiteral("(o.id") + like + QStringLiteral(" OR o.order_number") + like
                        + QStringLiteral(" OR o.notes") + like
                        + QStringLiteral(" OR o.customer_id IN (SELECT id FROM customers WHERE ")
                        + kFoldedCustomerName + like + QStringLiteral(" OR phone") + like
                        + QStringLiteral("))");
        const QString plain = like::containsPattern(text);
        const QString folded = like::containsPattern(TurkishNormalization::normalizeTurkish(text));
        for (const QString &pattern : { plain, plain, folded, folded, plain })
            args.push_back(pattern);
    }
    if (filter.dateFrom) {
        conditions << QStringLiteral("o.created_at >= ?");
        args.push_back(json::toIso8601(*filter.dateFrom));
    }
    if (filter.dateTo) {
        conditions << QStringLiteral("o.created_at < ?");
        args.push_back(json::toIso8601(*filter.dateTo));
    }
    if (filter.overdueOnly)
        appendOverdueConditions(QStringLiteral("o."), conditions, args);
    args.push_back(limit);
    args.push_back(filter.offset);
    return enrichOrders(m_gateway->rawQuery(
            QStringLiteral("SELECT o.*, c.name AS customer_name, c.phone AS customer_phone FROM "
                           "orders o LEFT JOIN customers c ON o.customer_id = c.id WHERE ")
                    + conditions.join(QStringLiteral(" AND "))
                    + QStringLiteral(" ORDER BY o.created_at DESC LIMIT ? OFFSET ?"),
            args));
}

QList<OrderEntity> SqliteOrderRepository::enrichOrders(const Rows &rows)
{
    QList<OrderEntity> orders;
    if (rows.empty())
        return orders;
    QStringList ids;
    for (const Json &row : rows)
        ids << row::text(row, "id");

    QHash<QString, QList<Json>> linesByOrder;
    for (qsizetype start = 0; start < ids.size(); start += kLineChunk) {
        const QStringList chunk = ids.mid(start, kLineChunk);
        SqlArgs args;
        QStringList marks;
        for (const QString &id : chunk) {
            marks << QStringLiteral("?");
            args.push_back(id);
        }
        for (Json &line :
             m_gateway->rawQuery(line_unit_sql::selectLines(kOrderLines, QStringLiteral("oi"))
                                         + QStringLiteral(" WHERE oi.order_id IN (")
                                         + marks.join(QLatin1Char(','))
                                         + QStringLiteral(") ORDER BY oi.") + kLineOrder,
                                 args)) {
            line_unit_sql::takeUnit(line);
            linesByOrder[row::text(line, "order_id")].push_back(std::move(line));
        }
    }
    orders.reserve(qsizetype(rows.size()));
    for (const Json &row : rows) {
        OrderEntity order = OrderEntity::fromMap(row);
        order.items = linesByOrder.value(order.id);
        orders.push_back(std::move(order));
    }
    return orders;
}

OrderStatusCounts SqliteOrderRepository::getStatusCounts(const std::optional<QDateTime> &dateFrom,
                                                         const std::optional<QDateTime> &dateTo,
                                                         bool overdueOnly,
                                                         const std::optional<QString> &search)
{
    QStringList conditions { QStringLiteral("(is_deleted = 0 OR is_deleted IS NULL)") };
    SqlArgs args;
    if (search && !search->isEmpty()) {
        const QString like = like::kEscapedLike;
        conditions << QStringLiteral("(id") + like + QStringLiteral(" OR order_number") + like
                        + QStringLiteral(" OR customer_id IN (SELECT id FROM customers WHERE name")
                        + like + QStringLiteral(" OR phone") + like + QStringLiteral("))");
        const QString pattern = like::containsPattern(*search);
        for (int i = 0; i < 4; ++i)
            args.push_back(pattern);
    }
    if (dateFrom) {
        conditions << QStringLiteral("created_at >= ?");
        args.push_back(json::toIso8601(*dateFrom));
    }
    if (dateTo) {
        conditions << QStringLiteral("created_at < ?");
        args.push_back(json::toIso8601(*dateTo));
    }
    if (overdueOnly)
        appendOverdueConditions(QString(), conditions, args);

    OrderStatusCounts counts;
    for (const char *key : { "all", "created", "preparing", "ready", "delivered", "cancelled" })
        counts.entries.push_back({ QString::fromLatin1(key), 0 });
    for (const Json &row :
         m_gateway->rawQuery(QStringLiteral("SELECT status, COUNT(*) as cnt FROM orders WHERE ")
                                     + conditions.join(QStringLiteral(" AND "))
                                     + QStringLiteral(" GROUP BY status"),
                             args)) {
        const QString status = row::text(row, "status");
        const qint64 count = row::integer(row, "cnt");
        for (auto &[key, value] : counts.entries) {
            if (key == QLatin1String("all"))
                value += count;
            else if (key == status)
                value = count;
        }
    }
    return counts;
}

std::optional<OrderEntity> SqliteOrderRepository::findById(const QString &id)
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT o.*, c.name AS customer_name, c.phone AS customer_phone "
                           "FROM orders o LEFT JOIN customers c ON c.id = o.customer_id "
                           "WHERE o.id = ? AND (o.is_deleted = 0 OR o.is_deleted IS NULL)"),
            { id });
    if (rows.empty())
        return std::nullopt;
    OrderEntity order = OrderEntity::fromMap(rows.front());
    for (Json &line : m_gateway->rawQuery(
                 line_unit_sql::selectLines(kOrderLines, QStringLiteral("oi"))
                         + QStringLiteral(" WHERE oi.order_id = ? ORDER BY oi.") + kLineOrder,
                 { id })) {
        line_unit_sql::takeUnit(line);
        order.items.push_back(std::move(line));
    }
    return order;
}

bool SqliteOrderRepository::exists(const QString &id)
{
    return !m_gateway
                    ->rawQuery(QStringLiteral("SELECT 1 FROM orders WHERE id = ? LIMIT 1"), { id })
                    .empty();
}

QString SqliteOrderRepository::nextOrderNumber()
{
    const Rows sequence = m_gateway->rawQuery(
            QStringLiteral("SELECT next_value FROM order_number_sequence WHERE id = 1"));
    qint64 candidate = sequence.empty() ? 1 : std::max<qint64>(1, row::integer(sequence.front(),
                                                                                "next_value", 1));
    if (sequence.empty()) {
        // CAST reads the tail's leading digits, 0 when there are none.
        const Rows highest = m_gateway->rawQuery(QStringLiteral(
                "SELECT MAX(CAST(SUBSTR(order_number, 4) AS INTEGER)) AS highest FROM orders "
                "WHERE order_number LIKE 'SP-%'"));
        const qint64 used = highest.empty() ? 0 : row::integer(highest.front(), "highest");
        if (used >= candidate)
            candidate = used + 1;
        Json row = Json::object();
        row["id"] = 1;
        row["next_value"] = candidate + 1;
        m_gateway->insert(QStringLiteral("order_number_sequence"), row);
        return orderNumberText(candidate);
    }
    while (!m_gateway
                    ->rawQuery(QStringLiteral("SELECT 1 FROM orders WHERE order_number = ? LIMIT 1"),
                               { orderNumberText(candidate) })
                    .empty())
        ++candidate;
    Json change = Json::object();
    change["next_value"] = candidate + 1;
    m_gateway->update(QStringLiteral("order_number_sequence"), change, QStringLiteral("id = 1"));
    return orderNumberText(candidate);
}

void SqliteOrderRepository::writeLines(const OrderEntity &order, const QString &now)
{
    int position = 0;
    for (const Json &line : order.items) {
        const Json &productId = row::field(line, "product_id");
        if (!productId.is_string())
            throw ArgumentError(QStringLiteral("Sipariş kaleminin ürün kimliği metin olmalıdır."));
        const QString product = productId.get<QString>();
        Json row = Json::object();
        row["id"] = QString(QStringLiteral("item-") + order.id + QLatin1Char('-') + product
                            + QLatin1Char('-') + QString::number(++position));
        row["order_id"] = order.id;
        row["product_id"] = product;
        row["product_name"] = row::field(line, "product_name");
        row["quantity"] = orderLineReal(line, "quantity");
        row["unit_price"] = orderLineReal(line, "unit_price");
        row["created_at"] = now;
        m_gateway->insert(kOrderLines, row);
    }
}

qint64 SqliteOrderRepository::create(const OrderEntity &order)
{
    return m_gateway->transaction([&] {
        const QString now = json::nowIso8601();
        const QString number
                = order.orderNumber.isEmpty() ? nextOrderNumber() : order.orderNumber;
        const QString createdAt
                = order.createdAt.isValid() ? json::toIso8601(order.createdAt) : now;
        const double total = order.totalAmount();

        Json row = Json::object();
        row["id"] = order.id;
        row["order_number"] = number;
        row["customer_id"] = order.customerId;
        row["status"] = order.status;
        row["total_amount"] = total;
        row["discount_amount"] = order.discountAmount;
        row["order_date"] = createdAt;
        row["expected_delivery_date"] = orderDateJson(order.expectedDeliveryDate);
        row["notes"] = row::optionalJson(order.notes);
        row["created_at"] = createdAt;
        row["updated_at"] = now;
        row["created_by"] = row::optionalJson(order.createdBy);
        row["is_synced"] = 0;
        const qint64 rowId = m_gateway->insert(kOrders, row);
        writeLines(order, now);

        Json payload = Json::object();
        payload["id"] = order.id;
        payload["order_number"] = number;
        payload["customer_id"] = order.customerId;
        payload["customer_name"] = row::optionalJson(order.customerName);
        payload["customer_phone"] = row::optionalJson(order.customerPhone);
        payload["status"] = order.status;
        payload["total_amount"] = total;
        payload["discount_amount"] = order.discountAmount;
        payload["order_date"] = createdAt;
        payload["expected_delivery_date"] = row["expected_delivery_date"];
        payload["notes"] = row["notes"];
        payload["created_at"] = createdAt;
        payload["updated_at"] = now;
        payload["created_by"] = row["created_by"];
        payload["is_synced"] = 0;
        payload["items"] = orderItemsJson(order);
        SyncOutboxV4::enqueueInserted(*m_gateway, order.id, kOrderEntity, payload);
        return rowId;
    });
}

int SqliteOrderRepository::update(const OrderEntity &order)
{
    return m_gateway->transaction([&] {
        const Rows stored = m_gateway->query(kOrders,
                                             { .columns = { QStringLiteral("order_number"),
                                                            QStringLiteral("status") },
                                               .where = QStringLiteral("id = ?"),
                                               .whereArgs = { order.id },
                                               .limit = 1 });
        // Lines and an outbox UPSERT for a row that is not there would create an order out of
        // nothing on every peer.
        if (stored.empty())
            throw StateError(QStringLiteral("Güncellenecek sipariş bulunamadı: ") + order.id);
        const QString storedStatus = row::text(stored.front(), "status");
        if (isCancelledOrderStatus(storedStatus))
            throw StateError(QStringLiteral("İptal edilmiş sipariş değiştirilemez."));
        if (isDeliveredOrderStatus(storedStatus) && !isClosedOrderStatus(order.status))
            throw StateError(QStringLiteral(
                    "Teslim edilmiş sipariş yalnızca iade ile değiştirilebilir."));

        const QString storedNumber = row::text(stored.front(), "order_number");
        const bool ownIsReal = !order.orderNumber.isEmpty()
                && !order.orderNumber.startsWith(kPulledNumberPrefix);
        const bool storedIsReal
                = !storedNumber.isEmpty() && !storedNumber.startsWith(kPulledNumberPrefix);
        const QString number = ownIsReal || !storedIsReal ? order.orderNumber : storedNumber;

        const QString now = json::nowIso8601();
        Json change = Json::object();
        change["id"] = order.id;
        if (!number.isEmpty())
            change["order_number"] = number;
        change["customer_id"] = order.customerId;
        change["status"] = order.status;
        change["total_amount"] = order.totalAmount();
        change["discount_amount"] = order.discountAmount;
        change["expected_delivery_date"] = orderDateJson(order.expectedDeliveryDate);
        change["actual_delivery_date"] = orderDateJson(order.actualDeliveryDate);
        change["notes"] = row::optionalJson(order.notes);
        change["updated_at"] = now;
        change["is_synced"] = 0;

        Json columns = change;
        columns.erase("id");
        m_gateway->update(kOrders, columns, QStringLiteral("id = ?"), { order.id });
        m_gateway->delete_(kOrderLines, QStringLiteral("order_id = ?"), { order.id });
        writeLines(order, now);

        change["items"] = orderItemsJson(order);
        SyncOutboxV4::enqueue(*m_gateway, order.id, kOrderEntity, SyncOperation::upsert, change);
        return 1;
    });
}

int SqliteOrderRepository::delete_(const QString &id)
{
    return m_gateway->transaction([&] {
        Json change = Json::object();
        change["is_deleted"] = 1;
        change["deleted_at"] = json::nowIso8601();
        change["updated_at"] = json::nowIso8601();
        change["is_synced"] = 0;
        const int changed = m_gateway->update(kOrders, change, QStringLiteral("id = ?"), { id });
        // A DELETE for an id this workstation never held would remove the record on every peer
        // that does hold one under it.
        if (changed > 0)
            SyncOutboxV4::enqueue(*m_gateway, id, kOrderEntity, SyncOperation::remove, change);
        return changed;
    });
}

bool SqliteOrderRepository::updateStatus(const QString &id, const QString &status)
{
    return m_gateway->transaction([&] {
        const Rows rows = m_gateway->query(
                kOrders, { .where = QStringLiteral("id = ?"), .whereArgs = { id }, .limit = 1 });
        if (rows.empty())
            throw StateError(QStringLiteral("Sipariş bulunamadı."));
        const Json &stored = rows.front();
        const QString storedStatus = row::text(stored, "status");
        if (storedStatus == status)
            return false;
        const OrderStatusKind storedKind = orderStatusKind(storedStatus);
        if (storedKind == OrderStatusKind::cancelled) {
            // Cancelling again under another spelling is the same state: nothing to write.
            if (isCancelledOrderStatus(status))
                return false;
            throw StateError(QStringLiteral("Geçersiz sipariş durumu geçişi."));
        }
        if (storedKind == OrderStatusKind::delivered) {
            if (isDeliveredOrderStatus(status))
                return false;
            throw StateError(QStringLiteral(
                    "Teslim edilmiş siparişin durumu değiştirilemez; iade işlemi kullanılmalıdır."));
        }

        const QString now = json::nowIso8601();
        Json change = Json::object();
        change["status"] = status;
        change["updated_at"] = now;
        change["is_synced"] = 0;
        if (status == QLatin1String("delivered"))
            change["actual_delivery_date"] = now;
        // The stored status in the guard makes a change that raced another one fail instead of
        // overwriting it.
        if (m_gateway->update(kOrders,
                              change,
                              QStringLiteral("id = ? AND status = ? AND status != ?"),
                              { id, storedStatus, status })
            != 1)
            throw StateError(QStringLiteral("Geçersiz sipariş durumu geçişi."));

        Json payload = stored;
        payload.update(change);
        Json items = Json::array();
        for (const Json &line : m_gateway->query(
                     kOrderLines,
                 { .where = QStringLiteral("order_id = ?"), .whereArgs = { id }, .orderBy = kLineOrder }))
            items.push_back(line);
        payload["items"] = items;
        SyncOutboxV4::enqueue(*m_gateway, id, kOrderEntity, SyncOperation::upsert, payload);
        return true;
    });
}

} // namespace korvane
