#pragma once

#include "domain/repositories/i_order_repository.h"

#include <memory>

namespace korvane {

class DbGateway;

// The orders of the legacy database; every write records its outbox entry in the same
// transaction.
class SqliteOrderRepository : public IOrderRepository
{
public:
    explicit SqliteOrderRepository(std::shared_ptr<DbGateway> gateway);

    std::optional<OrderEntity> findById(const QString &id) override;
    void updateStatus(const QString &id, const QString &status) override;

private:
    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
