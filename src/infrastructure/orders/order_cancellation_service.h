#pragma once

#include "domain/models/financial_transaction_entity.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class DataIntegrityService;
class DbGateway;
class IFinancialTransactionRepository;
class IOrderRepository;
class InventoryService;
class PaymentService;

// Cancels an order that was not delivered, in one transaction: the status, the stock back, the
// open debt reversed and everything the customer paid for it given back: credited to the
// balance, or to a walk-in customer paid out in cash.
class OrderCancellationService
{
public:
    // The order's money as its ledger rows tell it, in kuruş.
    struct Figures
    {
        bool hasSaleRow = false;
        qint64 orderTotal = 0;
        qint64 paidAtOrder = 0;
        qint64 debtAtOrder = 0;
        qint64 separatePayments = 0;
        qint64 remainingDebt = 0;
        qint64 paidInTotal = 0;
        // Everything paid for the order, which the cancellation gives back.
        qint64 paidBack = 0;
    };

    OrderCancellationService(std::shared_ptr<IOrderRepository> orders,
                             std::shared_ptr<InventoryService> inventory,
                             std::shared_ptr<PaymentService> payments,
                             std::shared_ptr<IFinancialTransactionRepository> transactions,
                             std::shared_ptr<DbGateway> gateway,
                             std::shared_ptr<DataIntegrityService> integrity);

    // Does nothing for an unknown or already cancelled order; refuses a delivered one.
    void cancel(const QString &orderId);

    // `rows` are the customer's ledger rows, newest first; `linesTotal` is the order's own
    // total, used when no sale row was posted.
    static Figures figuresOf(const QString &orderId,
                             const QList<FinancialTransactionEntity> &rows,
                             double linesTotal);

private:
    std::shared_ptr<IOrderRepository> m_orders;
    std::shared_ptr<InventoryService> m_inventory;
    std::shared_ptr<PaymentService> m_payments;
    std::shared_ptr<IFinancialTransactionRepository> m_transactions;
    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<DataIntegrityService> m_integrity;
};

} // namespace korvane
