#pragma once

#include "domain/repositories/i_installment_repository.h"

#include <memory>

namespace korvane {

class DbGateway;

// Installment plans over the legacy gateway. A payment reads and writes its installment inside
// one transaction, so two payments of one installment cannot overwrite each other's paid
// amount, and it refuses more than the remaining amount plus one kuruş. Cancelling a plan keeps
// the money already received on the customer's account: the open installments are cancelled and
// one cancellation row takes back the unpaid rest of the plan's debt, so the balance returns to
// where it stood before the plan with every collection still on record.
class SqliteInstallmentRepository final : public IInstallmentRepository
{
public:
    explicit SqliteInstallmentRepository(std::shared_ptr<DbGateway> gateway);

    QList<CustomerInstallmentPlanEntity> getPlansForCustomer(const QString &customerId) override;
    QList<CustomerInstallmentEntity> getInstallmentsForCustomer(const QString &customerId) override;
    QList<CustomerInstallmentEntity> getInstallmentsForPlan(const QString &planId) override;
    QList<CustomerInstallmentEntity> getDueOrOverdueInstallments(int daysAhead) override;
    QMap<QString, qint64> getDueSummary() override;

    CustomerInstallmentPlanEntity createPlan(const QString &customerId,
                                             const QString &description,
                                             const QString &paymentMethod,
                                             const QDateTime &firstDueDate,
                                             int installmentCount,
                                             double downPayment,
                                             double totalAmount) override;
    void payInstallment(const QString &installmentId,
                        const QString &note,
                        const QString &paymentMethod,
                        double amount) override;
    void cancelPlan(const QString &planId) override;

    // The first due date moved forward by `months`, kept at the month's last day where the month
    // is shorter.
    static QDate addMonths(const QDate &first, int months);

private:
    // The cash-drawer row of a cash payment, where the database has a drawer; its absence or
    // failure never touches the surrounding transaction.
    void tryCashDrawerRow(const QString &prefix,
                          const QString &category,
                          double amount,
                          const QString &description,
                          qint64 nowMs);

    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
