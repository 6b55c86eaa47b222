#pragma once

#include "domain/repositories/i_sale_repository.h"
#include "infrastructure/database/gateway/sql_value.h"

#include <memory>

namespace korvane {

class DbGateway;

// The legacy sales in `sales` and their lines in `sale_items`. A write runs in one gateway
// transaction (joining the caller's, so a sale, its ledger row and its stock move commit
// together) and queues the sale for synchronisation inside it.
//
// A line's id is "item-" + sale id + "-" + product id + "-" + its position from 1, so two lines of
// one product differ and rewriting the same lines gives the same ids. Every read carries each
// line's returned quantity (`refunded_quantity`); lists read it for at most kEnrichChunk sales
// per statement.
// Soft-deleted sales are left out of every read except count and exists.
class SqliteSaleRepository final : public ISaleRepository
{
public:
    static constexpr int kEnrichChunk = 400;

    explicit SqliteSaleRepository(std::shared_ptr<DbGateway> gateway);

    // Every row, deleted ones included.
    qint64 count() override;
    qint64 create(const SaleEntity &sale) override;
    // Rewrites the header; the lines are rewritten only when they differ from the stored ones, so
    // a sale whose lines were returned (and are referred to by refund lines) can still take a
    // payment. Customer, method, creation time and creator are kept as stored.
    qint64 update(const SaleEntity &sale) override;
    // update() of a sale whose lines create() wrote in the open transaction and nothing changed
    // since: they are known to be the stored ones, so they are not read back to compare.
    qint64 updateFreshSale(const SaleEntity &sale);
    bool exists(const QString &id) override;
    std::optional<SaleEntity> findById(const QString &id) override;
    // The stored row's column alone, without the sale's lines.
    std::optional<QString> findCustomerId(const QString &id) override;
    QList<SaleEntity> findAll() override;
    std::optional<SaleEntity> findByIdempotencyKey(const QString &key) override;
    // Completed sales of today's local day, from midnight up to (not including) the next one.
    double getTodayRevenue() override;
    // Without lines; both ends included, newest first.
    QList<SaleEntity> getSalesByDateRange(const QDateTime &start, const QDateTime &end) override;
    // The text matches the sale's id, its receipt number or its customer's phone as typed, and its
    // notes, its customer's name or a line's product name with Turkish letters folded; LIKE's
    // wildcards in it are taken literally.
    QList<SaleEntity> findFiltered(int limit,
                                   int offset,
                                   const std::optional<QString> &paymentMethod,
                                   const std::optional<QString> &query,
                                   const std::optional<QString> &status) override;
    QStringList findIdsContaining(const QString &part, int limit) override;

private:
    std::optional<SaleEntity> firstWithLines(const QString &where, const QString &value);
    QList<SaleEntity> withLinesAndReturns(const Rows &sales);
    Rows lineRows(const QString &saleId);
    qint64 rewrite(const SaleEntity &sale, bool linesStored);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
