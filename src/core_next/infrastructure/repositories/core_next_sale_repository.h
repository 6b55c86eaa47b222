#pragma once

// The legacy sale contract served read-only from the Core Next file: sales become legacy sales
// in real lira with their lines, read for a whole list at once in chunks. Sales are written only
// by the Core Next checkout and refund, so both writes of the contract refuse.

#include "domain/repositories/i_sale_repository.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

class CoreNextSaleRepository : public ISaleRepository
{
public:
    // Ids per statement when a list's lines and payments are read.
    static constexpr int kEnrichChunk = 400;

    explicit CoreNextSaleRepository(std::shared_ptr<CoreAppDatabase> database);
    static std::shared_ptr<CoreNextSaleRepository>
    fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database);

    qint64 count() override;
    qint64 create(const SaleEntity &sale) override;
    qint64 update(const SaleEntity &sale) override;
    bool exists(const QString &id) override;
    std::optional<SaleEntity> findById(const QString &id) override;
    std::optional<QString> findCustomerId(const QString &id) override;
    QList<SaleEntity> findAll() override;
    std::optional<SaleEntity> findByIdempotencyKey(const QString &key) override;
    QList<SaleEntity> getTodaySales();
    double getTodayRevenue() override;
    QList<SaleEntity> getSalesByDateRange(const QDateTime &start, const QDateTime &end) override;
    // The payment method is matched against the method the payment rows give ("cash",
    // "creditCard", "mixed" …).
    QList<SaleEntity> findFiltered(int limit,
                                   int offset,
                                   const std::optional<QString> &paymentMethod,
                                   const std::optional<QString> &query,
                                   const std::optional<QString> &status) override;
    QStringList findIdsContaining(const QString &part, int limit) override;

private:
    // The sales `tail` (its WHERE, ORDER BY and LIMIT) selects, with their lines and methods.
    QList<SaleEntity> readSales(const QString &tail, const SqlArgs &args);
    std::optional<SaleEntity> first(const QString &where, const SqlArgs &args);

    std::shared_ptr<CoreAppDatabase> m_database;
};

} // namespace korvane::core_next
