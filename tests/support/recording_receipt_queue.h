#pragma once

#include "domain/printing/receipt_printing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::test {

// The receipt queue as a recorder. While `refuse` is set every receipt fails with `refusal`, as
// the real queue does on a workstation without a printer route; otherwise each call is recorded
// and answers an empty job.
class RecordingReceiptQueue final : public IPrintingApplicationService
{
public:
    struct SaleReceipt
    {
        QString saleId;
        QList<Json> lines;
        QString customerName;
        QString businessName;
        std::optional<Json> breakdown;
    };
    struct OrderLabel
    {
        QString orderId;
        double paidAmount = 0;
        OrderLabelOptions options;
    };
    struct InstallmentPayment
    {
        QString installmentId;
        double installmentPaid = 0;
        std::optional<QString> nextDueDate;
        QString method;
        int remainingCount = 0;
        double paidAmount = 0;
        double remainingDebt = 0;
    };

    bool refuse = false;
    QString refusal = QStringLiteral("receipt için yazıcı rotası tanımlanmamış.");

    QList<SaleReceipt> sales;
    QList<QStringList> plans; // the installment ids of each plan receipt
    QList<InstallmentPayment> payments;
    QList<OrderLabel> orderLabels;
    QStringList others; // the operation names of every other receipt

    QCoro::Task<PrintJobRecord> queueSaleReceipt(SaleEntity sale,
                                                 QList<Json> lines,
                                                 CustomerEntity customer,
                                                 Settings settings,
                                                 std::optional<Json> paymentBreakdown,
                                                 std::optional<QString> = std::nullopt) override
    {
        refuseIfAsked();
        sales.append({ sale.id, lines, customer.name, settings.businessName, paymentBreakdown });
        co_return PrintJobRecord {};
    }
    QCoro::Task<PrintJobRecord> queueOrderLabel(OrderEntity order,
                                                QList<Json>,
                                                Settings,
                                                std::optional<CustomerEntity>,
                                                double paidAmount,
                                                OrderLabelOptions options) override
    {
        refuseIfAsked();
        orderLabels.append({ order.id, paidAmount, options });
        co_return PrintJobRecord {};
    }
    QCoro::Task<PrintJobRecord> queueOrderReceipt(OrderEntity,
                                                  QList<Json>,
                                                  std::optional<CustomerEntity>,
                                                  Settings,
                                                  OrderReceiptOptions) override
    {
        co_return other(QStringLiteral("order"));
    }
    QCoro::Task<PrintJobRecord>
    queueCollectionReceipt(CustomerEntity, QString, QString, Settings, double) override
    {
        co_return other(QStringLiteral("collection"));
    }
    QCoro::Task<PrintJobRecord> queueInstallmentPaymentReceipt(CustomerEntity,
                                                               CustomerInstallmentEntity installment,
                                                               std::optional<QString> nextDueDate,
                                                               QString paymentMethod,
                                                               int remainingCount,
                                                               double paidAmount,
                                                               double remainingDebt,
                                                               Settings) override
    {
        refuseIfAsked();
        payments.append({ installment.id, installment.paidAmount, nextDueDate, paymentMethod,
                          remainingCount, paidAmount, remainingDebt });
        co_return PrintJobRecord {};
    }
    QCoro::Task<PrintJobRecord> queueInstallmentPlanReceipt(CustomerEntity,
                                                            QList<CustomerInstallmentEntity> installments,
                                                            CustomerInstallmentPlanEntity,
                                                            Settings) override
    {
        refuseIfAsked();
        QStringList ids;
        for (const CustomerInstallmentEntity &e : installments)
            ids << e.id;
        plans << ids;
        co_return PrintJobRecord {};
    }
    QCoro::Task<PrintJobRecord> queueHazelnutPriceCutReceipt(
            CustomerEntity, CustomerHazelnutEscrowEntity, HazelnutPriceCutEntity, Settings, double) override
    {
        co_return other(QStringLiteral("hazelnutPriceCut"));
    }
    QCoro::Task<PrintJobRecord>
    queueHazelnutEscrowReceipt(CustomerEntity, CustomerHazelnutEscrowEntity, Settings, double) override
    {
        co_return other(QStringLiteral("hazelnutEscrow"));
    }
    QCoro::Task<PrintJobRecord> queueHazelnutAdvanceReceipt(std::optional<double>,
                                                            CustomerEntity,
                                                            std::optional<QString>,
                                                            QString,
                                                            std::optional<QString>,
                                                            double,
                                                            Settings) override
    {
        co_return other(QStringLiteral("hazelnutAdvance"));
    }
    QCoro::Task<QList<PrintJobRecord>> queueHazelnutSackLabels(std::optional<int> sackCount,
                                                               CustomerEntity,
                                                               CustomerHazelnutEscrowEntity escrow,
                                                               Settings) override
    {
        QList<PrintJobRecord> jobs;
        for (int i = 0; i < sackCount.value_or(escrow.sackCount); ++i)
            jobs.append(other(QStringLiteral("hazelnutSackLabel")));
        co_return jobs;
    }
    QCoro::Task<PrintJobRecord>
    queueReport(QString, ReportSummary, QList<CategoryRevenue>, Settings) override
    {
        co_return other(QStringLiteral("report"));
    }
    QCoro::Task<QList<PrintJobRecord>> queueProductLabels(QList<ProductEntity> products,
                                                          Settings) override
    {
        QList<PrintJobRecord> jobs;
        for (qsizetype i = 0; i < products.size(); ++i)
            jobs.append(other(QStringLiteral("productLabel")));
        co_return jobs;
    }

private:
    void refuseIfAsked() const
    {
        if (refuse)
            throw PrintingConfigurationException(refusal);
    }
    PrintJobRecord other(const QString &operation)
    {
        refuseIfAsked();
        others << operation;
        return PrintJobRecord {};
    }
};

} // namespace korvane::test
