#pragma once

#include "domain/models/order_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace korvane {

// The filters of the orders list besides the page size and the search text. A missing value, an
// empty status and "all" drop their condition; `dateTo` is exclusive.
struct OrderListFilter
{
    std::optional<QString> status {};
    std::optional<QDateTime> dateFrom {};
    std::optional<QDateTime> dateTo {};
    bool overdueOnly = false;
    int offset = 0;
};

// The status tabs' figures: "all", "created", "preparing", "ready", "delivered", "cancelled" in
// that order. Statuses without a tab of their own ("shipped", anything else) count only in "all".
struct OrderStatusCounts
{
    QList<std::pair<QString, qint64>> entries;

    qint64 value(const QString &status) const
    {
        for (const auto &[key, count] : entries)
            if (key == status)
                return count;
        return 0;
    }
};

// The customer orders. Calls are synchronous, join the caller's transaction and report failures
// as exceptions.
class IOrderRepository
{
public:
    virtual ~IOrderRepository() = default;

    // Every row of `orders`, soft-deleted ones included.
    virtual qint64 count() = 0;
    // A page of live orders, newest first, each with its customer's name and phone and its lines.
    virtual QList<OrderEntity> findFiltered(int limit,
                                            const std::optional<QString> &search = std::nullopt,
                                            const OrderListFilter &filter = {})
            = 0;
    virtual OrderStatusCounts getStatusCounts(const std::optional<QDateTime> &dateFrom,
                                              const std::optional<QDateTime> &dateTo,
                                              bool overdueOnly,
                                              const std::optional<QString> &search)
            = 0;

    // The live order with its customer's current name and phone and its lines, or none.
    virtual std::optional<OrderEntity> findById(const QString &id) = 0;
    // Whether a row has this id, soft-deleted ones included.
    virtual bool exists(const QString &id) = 0;

    // Stores a new order with its lines, numbering it when it has no number; returns the row
    // number.
    virtual qint64 create(const OrderEntity &order) = 0;
    // Rewrites a stored order and replaces its lines. Fails, writing nothing, for an unknown
    // order, a cancelled one, and a delivered one moved anywhere but to cancelled (its return).
    virtual int update(const OrderEntity &order) = 0;
    // Soft delete; the number of rows changed (0 for an unknown id, which records nothing).
    virtual int delete_(const QString &id) = 0;

    // Every status change passes here; the callers decide which status may follow which, except
    // that a cancelled order is final and a delivered one changes only through its return. Fails
    // with "Sipariş bulunamadı." for an unknown order. Answers whether the row changed: setting
    // the status it already has writes nothing.
    virtual bool updateStatus(const QString &id, const QString &status) = 0;
};

} // namespace korvane
