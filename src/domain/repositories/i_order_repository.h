#pragma once

#include "domain/models/order_entity.h"

#include <QString>

#include <optional>

namespace korvane {

// The customer orders. Calls are synchronous, join the caller's transaction and report failures
// as exceptions.
class IOrderRepository
{
public:
    virtual ~IOrderRepository() = default;

    // The live order with its customer's current name and phone and its lines, or none.
    virtual std::optional<OrderEntity> findById(const QString &id) = 0;
    // Every status change passes here; the callers decide which status may follow which. Fails
    // with "Sipariş bulunamadı." for an unknown order; setting the status it already has writes
    // nothing.
    virtual void updateStatus(const QString &id, const QString &status) = 0;
};

} // namespace korvane
