#include "infrastructure/repositories/sqlite_order_repository.h"

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

const QString kOrders = QStringLiteral("orders");
const QString kOrderLines = QStringLiteral("order_items");

} // namespace

SqliteOrderRepository::SqliteOrderRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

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
    for (const Json &line : m_gateway->query(
                 kOrderLines, { .where = QStringLiteral("order_id = ?"), .whereArgs = { id } }))
        order.items.push_back(line);
    return order;
}

void SqliteOrderRepository::updateStatus(const QString &id, const QString &status)
{
    m_gateway->transaction([&] {
        const Rows rows = m_gateway->query(
                kOrders, { .where = QStringLiteral("id = ?"), .whereArgs = { id }, .limit = 1 });
        if (rows.empty())
            throw StateError(QStringLiteral("Sipariş bulunamadı."));
        const Json &stored = rows.front();
        if (stored.value("status", Json()) == Json(status))
            return;

        const QString now = json::nowIso8601();
        Json change = Json::object();
        change["status"] = status;
        change["updated_at"] = now;
        change["is_synced"] = 0;
        if (status == QLatin1String("delivered"))
            change["actual_delivery_date"] = now;
        // The guard turns a write that would set the same status twice into a failure.
        if (m_gateway->update(
                    kOrders, change, QStringLiteral("id = ? AND status != ?"), { id, status })
            != 1)
            throw StateError(QStringLiteral("Geçersiz sipariş durumu geçişi."));

        Json payload = stored;
        payload.update(change);
        Json items = Json::array();
        for (const Json &line : m_gateway->query(
                     kOrderLines, { .where = QStringLiteral("order_id = ?"), .whereArgs = { id } }))
            items.push_back(line);
        payload["items"] = items;
        SyncOutboxV4::enqueue(
                *m_gateway, id, QStringLiteral("order"), SyncOperation::upsert, payload);
    });
}

} // namespace korvane
