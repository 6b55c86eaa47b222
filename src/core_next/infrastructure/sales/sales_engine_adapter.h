#pragma once

// Between the sales bridge and the cart: loads a whole cart in one call and runs one checkout at
// a time, answering a result instead of throwing, except for the cut-off maintenance refusal.

#include "core_next/infrastructure/sales/core_sales_flow_notifier.h"
#include "domain/models/sale_entity.h"
#include "platform/json/json.h"

#include <memory>

namespace korvane::core_next {

struct SalesEngineCheckoutResult
{
    bool isSuccess = false;
    std::optional<QString> saleId;
    std::optional<QString> customerId;
    std::optional<MoneyCents> discount;
    std::optional<MoneyCents> total;
    std::optional<MoneyCents> paid;
    QList<SaleOrderItemEntity> items;
    std::optional<QDateTime> createdAt;
    std::optional<QString> idempotencyKey;
    std::optional<QString> errorMessage;

    static SalesEngineCheckoutResult failure(const QString &error,
                                             const std::optional<QString> &idempotencyKey);
    // The legacy sales row that SaleEntity::fromMap reads; weighed lines in kilograms.
    Json toSaleEntityMap(const std::optional<QString> &cashierName,
                         const QString &paymentMethod) const;
    // The SaleEntity that fromMap makes of that row, without the row.
    SaleEntity toSaleEntity(const std::optional<QString> &cashierName,
                            const QString &paymentMethod) const;
};

class SalesEngineAdapter
{
public:
    explicit SalesEngineAdapter(std::shared_ptr<CoreSalesFlowNotifier> notifier);

    CoreSalesFlowNotifier &notifier() { return *m_notifier; }
    bool isProcessing() const { return m_isProcessing; }

    // Replaces the cart; each line keeps the unit price it carries.
    void syncFromCartItems(const std::optional<CustomerEntity> &customer,
                           MoneyCents generalDiscount,
                           const QList<CoreCartItem> &items,
                           const QList<PaymentSplitEntity> &splits);
    // Throws StateError while another checkout runs, and CutoffMaintenanceActiveException;
    // every other failure is a failed result.
    SalesEngineCheckoutResult executeCheckout(const ActorContext &actor,
                                              const std::optional<QString> &idempotencyKey,
                                              const QString &receiptNo);

private:
    std::shared_ptr<CoreSalesFlowNotifier> m_notifier;
    bool m_isProcessing = false;
};

} // namespace korvane::core_next
