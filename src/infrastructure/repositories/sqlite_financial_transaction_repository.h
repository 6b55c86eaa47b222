#pragma once

#include "domain/repositories/i_financial_transaction_repository.h"
#include "infrastructure/database/gateway/row_rewrite_watch.h"

#include <QHash>

#include <memory>

namespace korvane {

class DbGateway;

// The legacy customer ledger in `financial_transactions`. Rows are appended with a logical clock
// and this workstation's device id and queued for synchronisation in the same transaction; an
// order's sale row is superseded by marking it deleted and appending its successor, since the
// ledger triggers refuse every change of a row's money and every delete. Balances follow the rows
// through those triggers and are never written here.
//
// Lists are newest first: logical clock, then device id, both descending. A live row has
// `is_deleted` 0 or NULL and no `deleted_at`.
class SqliteFinancialTransactionRepository final : public IFinancialTransactionRepository
{
public:
    SqliteFinancialTransactionRepository(std::shared_ptr<DbGateway> gateway, QString deviceId);

    qint64 count() override;
    // A clock of 0 becomes one above the highest clock of the table (deleted rows included); an
    // empty device id becomes this workstation's.
    qint64 create(const FinancialTransactionEntity &transaction) override;
    QList<FinancialTransactionEntity> getByCustomerId(const QString &customerId) override;
    std::optional<double> sumLedgerBalance(const QString &customerId) override;
    QList<FinancialTransactionEntity> getByReferenceId(const QString &referenceId) override;
    // Deleted rows count too: a superseded sale row still marks its reference as written.
    bool existsByReferenceId(const QString &referenceId, const QString &type) override;
    qint64 updateOrderSaleTransaction(const QString &customerId,
                                      const QString &referenceId,
                                      double amount,
                                      double debtAmount,
                                      double paidAmount) override;

private:
    // One customer's ledger sum as the last check read it: up to and with the row at `lastRowid`
    // (whose id was `lastId`), while the table stood at `mark`.
    struct LedgerTally
    {
        RewriteMark mark;
        qint64 lastRowid = 0;
        QString lastId;
        double balance = 0.0;
    };
    // Sums kept at most; past that they start over.
    static constexpr qsizetype kKeptTallies = 4096;

    QList<FinancialTransactionEntity> liveRows(const QString &column, const QString &value);
    QString idAt(qint64 rowid);
    bool lastRowStands(const LedgerTally &tally);

    std::shared_ptr<DbGateway> m_gateway;
    QString m_deviceId;
    QHash<QString, LedgerTally> m_tallies;
};

} // namespace korvane
