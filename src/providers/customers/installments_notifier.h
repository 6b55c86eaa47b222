#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/installment_models.h"
#include "domain/models/settings.h"
#include "domain/printing/receipt_printing.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <variant>

namespace korvane {

using InstallmentsState = AsyncValue<std::monostate>;

// Where the screens create installment plans, record installment payments, cancel plans and
// queue the two installment receipts. After a money operation every view of the customer's
// account reads again and a sync cycle is asked for; a failure leaves the state in error, changes
// no view and reaches the caller unchanged. The money operations (a plan, a payment, a
// cancellation) need `payments:record`: without it they are refused with PermissionDeniedError
// and the state stays as it was. Each writes its audit entry in the transaction of its rows.
class InstallmentsNotifier : public StateNotifier<InstallmentsState>
{
public:
    static const QString kInstallmentAction; // "Taksit İşlemi Yetkisi"

    explicit InstallmentsNotifier(Ref ref);

    CustomerInstallmentPlanEntity createPlan(const QString &customerId,
                                             const QString &description,
                                             const QString &paymentMethod,
                                             const QDateTime &firstDueDate,
                                             int installmentCount,
                                             double downPayment,
                                             double totalAmount);
    // The customer id serves the refresh only.
    void payInstallment(const QString &customerId,
                        const QString &installmentId,
                        const QString &note,
                        const QString &paymentMethod,
                        double amount);
    void cancelPlan(const QString &customerId, const QString &planId);

    QList<CustomerInstallmentEntity> getInstallmentsForPlan(const QString &planId);

    // Receipts on the print queue; parameters by value, the calls outlive the caller's frame.
    QCoro::Task<PrintJobRecord>
    queueInstallmentPlanReceipt(CustomerEntity customer,
                                QList<CustomerInstallmentEntity> installments,
                                CustomerInstallmentPlanEntity plan,
                                Settings settings);
    QCoro::Task<PrintJobRecord>
    queueInstallmentPaymentReceipt(CustomerEntity customer,
                                   CustomerInstallmentEntity installment,
                                   std::optional<QString> nextDueDate,
                                   QString paymentMethod,
                                   int remainingCount,
                                   double paidAmount,
                                   double remainingDebt,
                                   Settings settings);
    // The plan's installments, the current settings, then the plan receipt.
    QCoro::Task<PrintJobRecord> printPlanReceiptForPlanId(CustomerEntity customer,
                                                          CustomerInstallmentPlanEntity plan);

private:
    template<class Operation>
    auto runMoneyOperation(const QString &customerId, Operation operation);
    void refreshCustomer(const QString &customerId);
    QString customerName(const QString &customerId) const;

    Ref m_ref;
};

} // namespace korvane
