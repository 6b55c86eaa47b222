#pragma once

#include "domain/models/hazelnut_models.h"
#include "domain/models/product_entity.h"
#include "domain/printing/printing_repository.h"
#include "domain/printing/receipt_printing.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PrintAssetEncoder;
class PrintingRuntime;

// A customer by id, or nothing; may throw, which leaves the receipt's customer as passed.
using PrintCustomerLookup = std::function<std::optional<CustomerEntity>(const QString &id)>;

// The choices a caller of an order label may make; each left out takes the order's own value.
// Turns each document into one self-contained receipt payload, stores it as a job of the kind
// `receipt` and wakes the runtime. The payload carries everything the renderer needs, the logo
// raster included, so a job prints the same later whatever has changed since.
class SqlitePrintingApplicationService final : public IPrintingApplicationService
{
public:
    SqlitePrintingApplicationService(std::shared_ptr<PrintingRepository> repository,
                                     std::shared_ptr<PrintingRuntime> runtime,
                                     std::shared_ptr<const PrintAssetEncoder> assets,
                                     PrintCustomerLookup customerLookup);

    QCoro::Task<PrintJobRecord> queueSaleReceipt(SaleEntity sale,
                                                 QList<Json> lines,
                                                 CustomerEntity customer,
                                                 Settings settings,
                                                 std::optional<Json> paymentBreakdown,
                                                 std::optional<QString> cardAuthorizationCode
                                                 = std::nullopt) override;
    QCoro::Task<PrintJobRecord> queueOrderReceipt(OrderEntity order,
                                                  QList<Json> lines,
                                                  std::optional<CustomerEntity> customer,
                                                  Settings settings,
                                                  OrderReceiptOptions options = {}) override;
    QCoro::Task<PrintJobRecord> queueCollectionReceipt(CustomerEntity customer,
                                                       QString paymentMethod,
                                                       QString notes,
                                                       Settings settings,
                                                       double amount) override;
    QCoro::Task<PrintJobRecord>
    queueInstallmentPaymentReceipt(CustomerEntity customer,
                                   CustomerInstallmentEntity installment,
                                   std::optional<QString> nextDueDate,
                                   QString paymentMethod,
                                   int remainingCount,
                                   double paidAmount,
                                   double remainingDebt,
                                   Settings settings) override;
    QCoro::Task<PrintJobRecord>
    queueInstallmentPlanReceipt(CustomerEntity customer,
                                QList<CustomerInstallmentEntity> installments,
                                CustomerInstallmentPlanEntity plan,
                                Settings settings) override;
    QCoro::Task<PrintJobRecord> queueHazelnutPriceCutReceipt(CustomerEntity customer,
                                                             CustomerHazelnutEscrowEntity escrow,
                                                             HazelnutPriceCutEntity priceCut,
                                                             Settings settings,
                                                             double remainingEscrowKg) override;
    QCoro::Task<PrintJobRecord> queueHazelnutEscrowReceipt(CustomerEntity customer,
                                                           CustomerHazelnutEscrowEntity escrow,
                                                           Settings settings,
                                                           double totalRemainingKg) override;
    QCoro::Task<PrintJobRecord> queueHazelnutAdvanceReceipt(std::optional<double> commitmentKg,
                                                            CustomerEntity customer,
                                                            std::optional<QString> notes,
                                                            QString paymentMethod,
                                                            std::optional<QString> seasonYear,
                                                            double amount,
                                                            Settings settings) override;
    QCoro::Task<PrintJobRecord> queueReport(QString title,
                                            ReportSummary summary,
                                            QList<CategoryRevenue> categories,
                                            Settings settings) override;

    // A receipt payload of `document` and `lines`, stored and the runtime woken; the copies
    // come from the receipt printer unless requested.
    QCoro::Task<PrintJobRecord> queueReceiptPayload(Settings settings,
                                                    Json document,
                                                    QList<Json> lines,
                                                    std::optional<int> requestedCopies = {});
    // Stores the job and asks the runtime for a pass once this call has answered.
    QCoro::Task<PrintJobRecord> enqueuePayload(PrintDocumentKind kind, Json payload, int copies);

    // One product-label job per product, in order, with the media of the product-label route's
    // printer and the shop's logo. A failure stops the loop; the jobs stored before it stay.
    QCoro::Task<QList<PrintJobRecord>> queueProductLabels(QList<ProductEntity> products,
                                                          Settings settings) override;
    // The label stuck on a customer order's package, with the media of the order-label route's
    // printer; `paidAmount` is what the order has had paid already.
    QCoro::Task<PrintJobRecord> queueOrderLabel(OrderEntity order,
                                                QList<Json> lines,
                                                Settings settings,
                                                std::optional<CustomerEntity> customer,
                                                double paidAmount,
                                                OrderLabelOptions options = {}) override;
    // One label job per sack (the escrow's sack count unless given), all stored in one
    // transaction or none; an empty answer for fewer than one sack.
    QCoro::Task<QList<PrintJobRecord>>
    queueHazelnutSackLabels(std::optional<int> sackCount,
                            CustomerEntity customer,
                            CustomerHazelnutEscrowEntity escrow,
                            Settings settings) override;

private:
    // Starts the runtime when needed and asks it for a pass once the caller has its answer.
    QCoro::Task<> wakeRuntime();
    std::optional<CustomerEntity> refreshedCustomer(std::optional<CustomerEntity> customer,
                                                    const QString &customerId) const;

    std::shared_ptr<PrintingRepository> m_repository;
    std::shared_ptr<PrintingRuntime> m_runtime;
    std::shared_ptr<const PrintAssetEncoder> m_assets;
    PrintCustomerLookup m_customerLookup;
};

} // namespace korvane
