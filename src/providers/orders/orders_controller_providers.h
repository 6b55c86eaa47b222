#pragma once

#include "domain/models/financial_transaction_entity.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/provider_family.h"
#include "platform/container/state_notifier.h"
#include "providers/app/provider_helpers.h"
#include "providers/orders/orders_controller.h"
#include "providers/printing/printing_providers.h"

#include <functional>
#include <optional>

namespace korvane {

class IPhysicalCardPaymentService;
struct AuthorizedCardPayment;

using OrdersTextFilter = StateNotifier<std::optional<QString>>;
using OrdersDateFilter = StateNotifier<std::optional<QDateTime>>;
using OrdersFlag = StateNotifier<bool>;

// The orders list's inputs; the list reads them once when it is built, and its filter
// operations set them as they reload.
extern const Provider<OrdersTextFilter> ordersSearchQueryProvider;
extern const Provider<OrdersTextFilter> ordersStatusFilterProvider;
extern const Provider<OrdersDateFilter> ordersDateFromFilterProvider;
extern const Provider<OrdersDateFilter> ordersDateToFilterProvider;
extern const Provider<OrdersFlag> ordersOverdueOnlyFilterProvider;
extern const Provider<OrdersFlag> ordersLoadingMoreProvider;

// Lives as long as the application.
extern const Provider<OrdersController> ordersControllerProvider;

// What the ledger says about one order's money.
struct OrderPaymentInfo
{
    // The order's "sale" row; the last one when there are several.
    std::optional<FinancialTransactionEntity> saleTx {};
    // Paid on its sale, payment and collection rows.
    double totalPaid = 0.0;
    // The customer's balance (negative: owed); none without a customer or when unreadable.
    std::optional<double> customerBalance {};
    QString customerId {};
};

using OrderDetailValue = AsyncValue<std::optional<OrderEntity>>;
using OrderPaymentInfoValue = AsyncValue<OrderPaymentInfo>;

// The listed order when the list holds it with its lines, else the stored one; follows the list.
extern const ProviderFamily<OrderDetailValue, QString> orderDetailProvider;
// Fails only when the ledger cannot be read.
extern const ProviderFamily<OrderPaymentInfoValue, QString> orderPaymentInfoProvider;

// Prints an order label or receipt at once, for when the print queue refuses the job. Tests may
// override it; an empty function lets the queue's failure stand.
struct OrderDirectPrinter
{
    std::function<QCoro::Task<>(OrderEntity, QList<Json>, Settings, std::optional<CustomerEntity>)>
            printLabel;
    std::function<QCoro::Task<>(OrderEntity, QList<Json>, std::optional<CustomerEntity>, Settings)>
            printReceipt;
};
extern const Provider<OrderDirectPrinter> orderDirectPrinterProvider;

// How an order's print went, so a screen says only what happened: a queued job is not on paper
// yet.
enum class OrderPrintOutcome { noSettings, queued, printedDirectly, failed };

// The order detail screen's payments and prints.
class OrderDetailsActions
{
public:
    explicit OrderDetailsActions(Ref ref);

    void recordPartialPayment(const QString &customerId,
                              const QString &paymentMethod,
                              const QString &orderId,
                              const std::optional<Json> &metadata,
                              double amount,
                              double amountPaidSoFar,
                              double orderTotal);
    QCoro::Task<AuthorizedCardPayment> authorizeCardPayment(QString idempotencyKey, double amount);
    void commitCardPayment(const AuthorizedCardPayment &payment, const QString &orderId);

    // Queued, or printed at once when the queue refuses; answers which. Fail with "Ayarlar
    // yüklenemedi." without settings; the label also needs a printer that takes labels.
    QCoro::Task<OrderPrintOutcome> printLabel(std::optional<Settings> settings,
                                              std::optional<CustomerEntity> customer,
                                              OrderEntity order);
    QCoro::Task<OrderPrintOutcome> printReceipt(std::optional<Settings> settings,
                                                std::optional<CustomerEntity> customer,
                                                OrderEntity order);

    // The lines with their names for printing: a missing name, or one that is only the product
    // id (a scanned barcode), is looked up in the catalogue. Catalogue failures are thrown.
    QList<Json> labelLines(const OrderEntity &order);
    // The receipt handed over with a delivered order, with what has been paid on it (the
    // order's own notes unless `options` has some). Never fails: no settings row prints nothing;
    // a queue that refuses falls back to printing at once, and a failure of that too is logged
    // as "order_delivery_print".
    QCoro::Task<OrderPrintOutcome> printDeliveryReceipt(OrderEntity order,
                                                        OrderReceiptOptions options);
    QList<Json> receiptLines(const OrderEntity &order);
    // What the order's own sale, payment and collection rows paid; 0 when unreadable.
    double paidOnOrder(const OrderEntity &order);

private:
    Settings resolveSettings(const std::optional<Settings> &settings);
    std::optional<CustomerEntity> resolveCustomer(const std::optional<CustomerEntity> &customer,
                                                  const OrderEntity &order);
    QString lineName(const Json &line);

    Ref m_ref;
};

extern const Provider<OrderDetailsActions> orderDetailsActionsProvider;

} // namespace korvane
