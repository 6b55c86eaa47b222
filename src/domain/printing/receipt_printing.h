#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/installment_models.h"
#include "domain/models/order_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/report_models.h"
#include "domain/models/sale_entity.h"
#include "domain/models/settings.h"
#include "domain/printing/printing_models.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// What an order receipt may add to the order itself.
// The named arguments of the order label.
struct OrderLabelOptions
{
    int copies = 1;
    std::optional<QString> paymentStatusOverride;
    std::optional<double> previousDebt;
};

struct OrderReceiptOptions
{
    int copies = 1;
    std::optional<QString> notes;
    std::optional<double> paidAmount;
    std::optional<Json> paymentBreakdown;
    std::optional<QString> paymentMethod;
};

// The receipts the rest of the program asks the print queue for. Each call stores one receipt
// job and answers it, or fails and stores nothing; asking twice prints twice. Arguments are
// taken by value because the calls wait on the database and the logo.
class IPrintingApplicationService
{
public:
    virtual ~IPrintingApplicationService() = default;

    // A counter sale; a walk-in sale comes with a customer record that has no id. A card
    // sale's `cardAuthorizationCode` is the one the terminal approved it with.
    virtual QCoro::Task<PrintJobRecord> queueSaleReceipt(SaleEntity sale,
                                                         QList<Json> lines,
                                                         CustomerEntity customer,
                                                         Settings settings,
                                                         std::optional<Json> paymentBreakdown,
                                                         std::optional<QString> cardAuthorizationCode
                                                         = std::nullopt)
            = 0;
    // The label stuck on a customer order's package; `paidAmount` is what the order has had
    // paid already.
    virtual QCoro::Task<PrintJobRecord> queueOrderLabel(OrderEntity order,
                                                        QList<Json> lines,
                                                        Settings settings,
                                                        std::optional<CustomerEntity> customer,
                                                        double paidAmount,
                                                        OrderLabelOptions options = {})
            = 0;
    virtual QCoro::Task<PrintJobRecord> queueOrderReceipt(OrderEntity order,
                                                          QList<Json> lines,
                                                          std::optional<CustomerEntity> customer,
                                                          Settings settings,
                                                          OrderReceiptOptions options = {})
            = 0;
    virtual QCoro::Task<PrintJobRecord> queueCollectionReceipt(CustomerEntity customer,
                                                               QString paymentMethod,
                                                               QString notes,
                                                               Settings settings,
                                                               double amount)
            = 0;
    // One payment on an installment and what the plan still owes after it.
    virtual QCoro::Task<PrintJobRecord>
    queueInstallmentPaymentReceipt(CustomerEntity customer,
                                   CustomerInstallmentEntity installment,
                                   std::optional<QString> nextDueDate,
                                   QString paymentMethod,
                                   int remainingCount,
                                   double paidAmount,
                                   double remainingDebt,
                                   Settings settings)
            = 0;
    // The plan with the given installments, in the given order.
    virtual QCoro::Task<PrintJobRecord>
    queueInstallmentPlanReceipt(CustomerEntity customer,
                                QList<CustomerInstallmentEntity> installments,
                                CustomerInstallmentPlanEntity plan,
                                Settings settings)
            = 0;
    virtual QCoro::Task<PrintJobRecord>
    queueHazelnutPriceCutReceipt(CustomerEntity customer,
                                 CustomerHazelnutEscrowEntity escrow,
                                 HazelnutPriceCutEntity priceCut,
                                 Settings settings,
                                 double remainingEscrowKg)
            = 0;
    virtual QCoro::Task<PrintJobRecord>
    queueHazelnutEscrowReceipt(CustomerEntity customer,
                               CustomerHazelnutEscrowEntity escrow,
                               Settings settings,
                               double totalRemainingKg)
            = 0;
    virtual QCoro::Task<PrintJobRecord>
    queueHazelnutAdvanceReceipt(std::optional<double> commitmentKg,
                                CustomerEntity customer,
                                std::optional<QString> notes,
                                QString paymentMethod,
                                std::optional<QString> seasonYear,
                                double amount,
                                Settings settings)
            = 0;
    // One label job per sack (the escrow's sack count unless given), stored all together or
    // not at all; an empty answer for fewer than one sack.
    virtual QCoro::Task<QList<PrintJobRecord>>
    queueHazelnutSackLabels(std::optional<int> sackCount,
                            CustomerEntity customer,
                            CustomerHazelnutEscrowEntity escrow,
                            Settings settings)
            = 0;
    // An X, Z or day-end report: `title` is printed with " RAPORU" after it.
    virtual QCoro::Task<PrintJobRecord> queueReport(QString title,
                                                    ReportSummary summary,
                                                    QList<CategoryRevenue> categories,
                                                    Settings settings)
            = 0;

    // One product-label job per product, in order; a failure stops the loop and the jobs stored
    // before it stay queued.
    virtual QCoro::Task<QList<PrintJobRecord>> queueProductLabels(QList<ProductEntity> products,
                                                                  Settings settings)
            = 0;
};

} // namespace korvane
