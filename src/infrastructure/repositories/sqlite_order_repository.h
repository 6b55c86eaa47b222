#pragma once

#include "domain/repositories/i_order_repository.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <memory>

namespace korvane {

class DbGateway;

// The orders of the legacy database under their "SP-" numbers; every write records its outbox
// entry in the same transaction, so the row, its lines, the number sequence and the outbox row
// commit or vanish together.
class SqliteOrderRepository : public IOrderRepository
{
public:
    explicit SqliteOrderRepository(std::shared_ptr<DbGateway> gateway);

    qint64 count() override;
    QList<OrderEntity> findFiltered(int limit,
                                    const std::optional<QString> &search = std::nullopt,
                                    const OrderListFilter &filter = {}) override;
    OrderStatusCounts getStatusCounts(const std::optional<QDateTime> &dateFrom,
                                      const std::optional<QDateTime> &dateTo,
                                      bool overdueOnly,
                                      const std::optional<QString> &search) override;

    std::optional<OrderEntity> findById(const QString &id) override;
    bool exists(const QString &id) override;

    qint64 create(const OrderEntity &order) override;
    int update(const OrderEntity &order) override;
    int delete_(const QString &id) override;

    bool updateStatus(const QString &id, const QString &status) override;

private:
    QList<OrderEntity> enrichOrders(const Rows &rows);
    QString nextOrderNumber();
    void writeLines(const OrderEntity &order, const QString &now);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
