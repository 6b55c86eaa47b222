#pragma once

// The legacy customer ledger served from the Core Next ledger: each legacy transaction becomes
// one ledger entry in kuruş that moves the customer's balance with it, in one Core Next
// transaction together with its sync event. The three legacy amounts travel in a tag at the end
// of the entry's description where the entry type cannot tell them.

#include "domain/repositories/i_financial_transaction_repository.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <QRegularExpression>

#include <memory>

namespace korvane::core_next {

class CoreAppDatabase;

class CoreNextFinancialTransactionRepository : public IFinancialTransactionRepository
{
public:
    // The ledger customer of transactions without a customer.
    static inline const QString kWalkInCustomerId = QStringLiteral("walkin-customer");

    explicit CoreNextFinancialTransactionRepository(std::shared_ptr<CoreAppDatabase> database);
    static std::shared_ptr<CoreNextFinancialTransactionRepository>
    fromCoreAppDatabase(std::shared_ptr<CoreAppDatabase> database);

    // The file the ledger is kept in.
    const std::shared_ptr<CoreAppDatabase> &database() const { return m_database; }

    qint64 count() override;
    // A second call with the same id writes nothing.
    qint64 create(const FinancialTransactionEntity &transaction) override;
    QList<FinancialTransactionEntity> getByCustomerId(const QString &customerId) override;
    QList<FinancialTransactionEntity> getByReferenceId(const QString &referenceId) override;
    bool existsByReferenceId(const QString &referenceId, const QString &type) override;
    // Revises the order's sale entry and the customer's balance in one transaction, with a sync
    // event carrying the revised amounts.
    qint64 updateOrderSaleTransaction(const QString &customerId,
                                      const QString &referenceId,
                                      double amount,
                                      double debtAmount,
                                      double paidAmount) override;

    // " [ft:total=…,paid=…,debt=…]" in kuruş.
    static QString amountsTag(qint64 total, qint64 paid, qint64 debt);
    static const QRegularExpression &amountsTagRegex();
    static FinancialTransactionEntity rowToEntity(const Json &row);

private:
    QList<FinancialTransactionEntity> select(const QString &where, const SqlArgs &args);

    std::shared_ptr<CoreAppDatabase> m_database;
};

} // namespace korvane::core_next
