#pragma once

#include "platform/json/json.h"

#include <QRandomGenerator>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class AuditLogService;
class EventPublisher;
class ICustomerRepository;
class IFinancialTransactionRepository;
struct FinancialTransactionEntity;

// The one writer of money movements into the legacy ledger: each operation turns one business
// event (a sale's payment part, a later payment, a collection, a manual debt, a refund, a
// cancellation, an order's revised sale row) into one ledger row. The customer's balance follows
// the row through the ledger triggers.
//
// No operation opens a transaction of its own: the row is written by the ledger repository, which
// joins the caller's transaction when there is one (a sale, a later payment, a cancellation), so
// the row, its outbox entry and the events published after it commit or vanish together.
// Amounts are real lira; every exact comparison is made in whole kuruş.
//
// Ids are a prefix, "-", the creation moment in microseconds and four random digits. The moment
// never repeats within one service, so two rows written in the same millisecond differ.
class PaymentService
{
public:
    PaymentService(std::shared_ptr<ICustomerRepository> customers,
                   std::shared_ptr<IFinancialTransactionRepository> transactions,
                   EventPublisher &events,
                   std::shared_ptr<AuditLogService> audit);

    // The ledger row of a sale (or a new order). A second call for the same sale writes nothing;
    // a debt above 0.009 needs a customer and fails with CreditLimitExceededException when it
    // would take the customer's debt above the credit limit.
    void processSalePayment(const QString &customerId,
                            const QString &paymentMethod,
                            const QString &saleId,
                            const std::optional<Json> &metadata,
                            double paidAmount,
                            double totalAmount);
    // A payment against a sale or order; refused when it exceeds what is still open.
    void recordPartialPayment(const QString &customerId,
                              const QString &paymentMethod,
                              const QString &saleId,
                              const std::optional<Json> &metadata,
                              double amount,
                              double amountPaidSoFar,
                              double totalAmount);
    // Money taken from a customer on account. The screens check the amount.
    void recordCollection(const QString &customerId,
                          const QString &paymentMethod,
                          const std::optional<QString> &notes,
                          const std::optional<Json> &metadata,
                          double amount);
    void recordManualDebt(const QString &customerId, const QString &note, double amount);
    // Brings an edited order's sale row in line with its new total and what was paid.
    void reviseOrderPayment(const QString &customerId,
                            const QString &orderId,
                            double amountPaidTotal,
                            double orderTotal);
    // Paid out in cash, or ("balance") credited to the customer. A non-positive amount and a
    // refund already written under the same reference are skipped.
    void processRefund(const QString &customerId,
                       const QString &refundMethod,
                       const QString &saleId,
                       double amount,
                       const std::optional<QString> &refundId = std::nullopt);
    // Written once per sale or order.
    void processSaleCancellation(const QString &customerId,
                                 const QString &saleId,
                                 double paidAmount,
                                 double totalAmount);

private:
    QString newTransactionId(const QString &prefix);
    FinancialTransactionEntity posting(const QString &prefix,
                                       const QString &type,
                                       const QString &customerId,
                                       double amount,
                                       double paidAmount,
                                       double debtAmount);
    bool isDuplicate(const QString &referenceId, const QString &type);
    void checkCreditLimit(const QString &customerId, double debt);
    bool hasCancellation(const QString &customerId, const QString &referenceId);

    std::shared_ptr<ICustomerRepository> m_customers;
    std::shared_ptr<IFinancialTransactionRepository> m_transactions;
    EventPublisher &m_events;
    std::shared_ptr<AuditLogService> m_audit;
    QRandomGenerator m_random;
    qint64 m_lastMicros = 0;
};

} // namespace korvane
