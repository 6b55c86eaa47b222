#pragma once

#include "domain/models/financial_transaction_entity.h"

#include <QList>
#include <QString>

#include <memory>

namespace korvane {

class ICustomerRepository;
class IFinancialTransactionRepository;
class TelemetryService;

// Compares one customer's stored balance with the balance its ledger rows give, and raises a
// critical telemetry alarm when they drift apart by more than 0.01. The sales engine calls it at
// the end of a sale, a payment and a cancellation, inside the same transaction, so it sees that
// transaction's rows. It only reports: it changes nothing.
class DataIntegrityService
{
public:
    static constexpr double kTolerance = 0.01;

    DataIntegrityService(std::shared_ptr<ICustomerRepository> customers,
                         std::shared_ptr<IFinancialTransactionRepository> transactions,
                         TelemetryService &telemetry);

    // True when no customer has the id or the drift is within tolerance; false after the alarm.
    // Repository and telemetry errors reach the caller.
    bool verifyLedgerInvariant(const QString &customerId);

    // The balance the rows give, each moving it as the ledger triggers do: a sale or manual debt
    // by minus its open debt, a cancellation by plus its open debt, a payment or collection by
    // its paid amount, a refund that paid nothing out by its amount. The open debt is the debt
    // amount, or amount − paid amount when no debt amount is recorded.
    static double calculateExpectedBalance(const QList<FinancialTransactionEntity> &transactions);

private:
    std::shared_ptr<ICustomerRepository> m_customers;
    std::shared_ptr<IFinancialTransactionRepository> m_transactions;
    TelemetryService &m_telemetry;
};

} // namespace korvane
