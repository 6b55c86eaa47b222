#pragma once

#include "domain/models/installment_models.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace korvane {

// Installment plans and their installments, always in the legacy database. The three money
// operations each write their rows, ledger rows and outbox entries in one transaction; the
// customer's balance follows the ledger rows through the database triggers.
class IInstallmentRepository
{
public:
    virtual ~IInstallmentRepository() = default;

    // Undeleted plans of the customer, newest first.
    virtual QList<CustomerInstallmentPlanEntity> getPlansForCustomer(const QString &customerId) = 0;
    // Undeleted installments of the customer by due date, then number.
    virtual QList<CustomerInstallmentEntity> getInstallmentsForCustomer(const QString &customerId)
            = 0;
    virtual QList<CustomerInstallmentEntity> getInstallmentsForPlan(const QString &planId) = 0;
    // Every customer's unpaid installments due within `daysAhead` days or overdue, by due date.
    virtual QList<CustomerInstallmentEntity> getDueOrOverdueInstallments(int daysAhead) = 0;
    // Counts of unpaid installments under "overdue", "today" and "upcoming" (seven days).
    virtual QMap<QString, qint64> getDueSummary() = 0;

    virtual CustomerInstallmentPlanEntity createPlan(const QString &customerId,
                                                     const QString &description,
                                                     const QString &paymentMethod,
                                                     const QDateTime &firstDueDate,
                                                     int installmentCount,
                                                     double downPayment,
                                                     double totalAmount)
            = 0;
    virtual void payInstallment(const QString &installmentId,
                                const QString &note,
                                const QString &paymentMethod,
                                double amount)
            = 0;
    virtual void cancelPlan(const QString &planId) = 0;
};

} // namespace korvane
