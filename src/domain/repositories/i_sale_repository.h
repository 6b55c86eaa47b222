#pragma once

#include "domain/models/sale_entity.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

namespace korvane {

// The recorded sales, served by the legacy database or, read-only, by Core Next (whose create
// and update refuse: Core Next records sales through its checkout). Calls are synchronous and
// report failures as exceptions.
class ISaleRepository
{
public:
    virtual ~ISaleRepository() = default;

    virtual qint64 count() = 0;
    virtual qint64 create(const SaleEntity &sale) = 0;
    virtual qint64 update(const SaleEntity &sale) = 0;
    virtual bool exists(const QString &id) = 0;
    // The sale with its items, or none.
    virtual std::optional<SaleEntity> findById(const QString &id) = 0;
    // The customer of the sale (empty for a walk-in sale), or none when there is no such sale.
    virtual std::optional<QString> findCustomerId(const QString &id)
    {
        const std::optional<SaleEntity> sale = findById(id);
        return sale ? std::optional(sale->customerId) : std::nullopt;
    }
    // All sales with their items.
    virtual QList<SaleEntity> findAll() = 0;
    // The sale already stored under this idempotency key, so a repeated checkout is not written
    // twice.
    virtual std::optional<SaleEntity> findByIdempotencyKey(const QString &key) = 0;
    // Today's revenue; 0.0 when there is none.
    virtual double getTodayRevenue() = 0;
    virtual QList<SaleEntity> getSalesByDateRange(const QDateTime &start, const QDateTime &end) = 0;
    // One page of sales, newest first.
    virtual QList<SaleEntity> findFiltered(int limit,
                                           int offset,
                                           const std::optional<QString> &paymentMethod,
                                           const std::optional<QString> &query,
                                           const std::optional<QString> &status)
            = 0;
    // The ids of the newest sales (at most `limit`) whose id holds `part`, newest first: the
    // number a receipt shows is made from its sale's id. Read from the ids alone, so a note or a
    // phone number holding the same digits never crowds the sale out.
    virtual QStringList findIdsContaining(const QString &part, int limit)
    {
        QStringList ids;
        for (const SaleEntity &sale : findFiltered(limit, 0, std::nullopt, part, std::nullopt))
            ids << sale.id;
        return ids;
    }
};

} // namespace korvane
