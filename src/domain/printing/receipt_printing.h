#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/installment_models.h"
#include "domain/models/sale_entity.h"
#include "domain/models/settings.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// A document kind has no printer route: the print queue cannot take its jobs.
class PrintRouteMissingException : public AppError
{
public:
    explicit PrintRouteMissingException(const QString &kind)
        : AppError(kind + QStringLiteral(" için yazıcı rotası tanımlanmamış."))
    { }
};

// The receipts the sales and customer screens queue on the print queue; each call stores one
// receipt job or fails.
class IPrintingApplicationService
{
public:
    virtual ~IPrintingApplicationService() = default;

    // A counter sale; a walk-in sale comes with a customer record that has no id.
    virtual void queueSaleReceipt(const SaleEntity &sale,
                                  const QList<Json> &lines,
                                  const CustomerEntity &customer,
                                  const Settings &settings,
                                  const std::optional<Json> &paymentBreakdown)
            = 0;

    // A collection on a customer's account; the record carries the balance after it.
    virtual void queueCollectionReceipt(const CustomerEntity &customer,
                                        const QString &paymentMethod,
                                        const std::optional<QString> &notes,
                                        const Settings &settings,
                                        double amount)
            = 0;

    // The plan with the given installments, in the given order.
    virtual void queueInstallmentPlanReceipt(const CustomerEntity &customer,
                                             const QList<CustomerInstallmentEntity> &installments,
                                             const CustomerInstallmentPlanEntity &plan,
                                             const Settings &settings)
            = 0;
    // One payment on an installment and what the plan still owes after it.
    virtual void queueInstallmentPaymentReceipt(const CustomerEntity &customer,
                                                const CustomerInstallmentEntity &installment,
                                                const std::optional<QString> &nextDueDate,
                                                const QString &paymentMethod,
                                                int remainingCount,
                                                double paidAmount,
                                                double remainingDebt,
                                                const Settings &settings)
            = 0;
};

// Stands in until the print queue is installed: the receipt kind has no route, so every call
// fails as the queue itself would, and no receipt is reported as queued when none was.
class UnroutedPrintingApplicationService final : public IPrintingApplicationService
{
public:
    void queueSaleReceipt(const SaleEntity &,
                          const QList<Json> &,
                          const CustomerEntity &,
                          const Settings &,
                          const std::optional<Json> &) override
    {
        throw PrintRouteMissingException(QStringLiteral("receipt"));
    }
    void queueCollectionReceipt(const CustomerEntity &,
                                const QString &,
                                const std::optional<QString> &,
                                const Settings &,
                                double) override
    {
        throw PrintRouteMissingException(QStringLiteral("receipt"));
    }
    void queueInstallmentPlanReceipt(const CustomerEntity &,
                                     const QList<CustomerInstallmentEntity> &,
                                     const CustomerInstallmentPlanEntity &,
                                     const Settings &) override
    {
        throw PrintRouteMissingException(QStringLiteral("receipt"));
    }
    void queueInstallmentPaymentReceipt(const CustomerEntity &,
                                        const CustomerInstallmentEntity &,
                                        const std::optional<QString> &,
                                        const QString &,
                                        int,
                                        double,
                                        double,
                                        const Settings &) override
    {
        throw PrintRouteMissingException(QStringLiteral("receipt"));
    }
};

} // namespace korvane
