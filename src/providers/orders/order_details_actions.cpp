/*
 * Serves the details of a single order: it looks the order up, sums what was paid on it, passes
 * payments on to the payment services and prints labels and receipts. The print methods share one
 * path: resolve settings and customer, copy the order's lines into the form the paper needs, offer
 * the job to the print queue, and turn to the direct printer only if the queue fails. Label and
 * receipt calls let a final failure through to the caller, while the delivery receipt returns
 * printing failures as an outcome value. Ledger rows count towards an order only when both their
 * reference and their type fit.
 */
#include "providers/orders/orders_controller_providers.h"

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/printing/printing_models.h"
#include "domain/printing/receipt_printing.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDebug>

namespace korvane {

namespace {

// Both the payment info and the paid sum on the label use this test, so they count the same types
// of row.
bool orderDetailsIsPaymentRow(const FinancialTransactionEntity &row)
{
    return row.type == QLatin1String("sale") || row.type == QLatin1String("payment")
            || row.type == QLatin1String("collection");
}

bool orderDetailsHasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// The queue's failure, or none when it stored the job. Arguments are named locals at every call:
// temporaries inside a co_await are not safe with this compiler.
struct OrderDetailsQueueOutcome
{
    std::exception_ptr failure;
};

// Hands the queue's exception back as a value because the callers must await the direct printer
// next, and C++ does not allow co_await inside a catch block. Both parameters are taken by value,
// so they live in the coroutine's own frame across the wait.
QCoro::Task<OrderDetailsQueueOutcome> orderDetailsQueued(QCoro::Task<PrintJobRecord> queued,
                                                         QString logLine)
{
    OrderDetailsQueueOutcome outcome;
    try {
        co_await std::move(queued);
    } catch (...) {
        outcome.failure = std::current_exception();
        qDebug().noquote() << logLine << ErrorInfo::from(outcome.failure).text;
    }
    co_return outcome;
}

} // namespace

// Prefers the order already in the loaded list and reads the repository only when it is not there.
// A listed order without items is also read again, so that the details can show its lines.
const ProviderFamily<OrderDetailValue, QString> orderDetailProvider {
    "orderDetailProvider",
    [](Ref &ref, const QString &id) {
        const auto list = ref.watch(ordersControllerProvider);
        if (const QList<OrderEntity> *listed = list->state().valueOrNull())
            for (const OrderEntity &order : *listed)
                if (order.id == id && !order.items.isEmpty())
                    return std::make_shared<OrderDetailValue>(OrderDetailValue::data(order));
        const auto repository = ref.watch(orderRepositoryProvider);
        return detail::readValue<std::optional<OrderEntity>>(
                [&] { return repository->findById(id); });
    },
    AutoDispose::Yes
};

// A ledger that cannot be read fails the whole value. An unreadable order or customer is only
// logged, and the fields that depend on it keep their defaults.
const ProviderFamily<OrderPaymentInfoValue, QString> orderPaymentInfoProvider {
    "orderPaymentInfoProvider",
    [](Ref &ref, const QString &id) {
        const auto ledger = ref.watch(financialTransactionRepositoryProvider);
        return detail::readValue<OrderPaymentInfo>([&] {
            OrderPaymentInfo info;
            for (const FinancialTransactionEntity &row : ledger->getByReferenceId(id)) {
                if (row.referenceId != id || !orderDetailsIsPaymentRow(row))
                    continue;
                // If there are several sale rows, the last one read is kept as the sale, while the
                // sum takes in each of them. A sale with 40 paid and a later collection of 60 give
                // a total of 100.
                if (row.type == QLatin1String("sale"))
                    info.saleTx = row;
                info.totalPaid += row.paidAmount;
            }
            if (info.saleTx)
                info.customerId = info.saleTx->customerId;
            // Without a sale row, or with one that names no customer, the order itself is asked
            // for its customer.
            if (info.customerId.isEmpty()) {
                try {
                    if (const auto order = ref.watch(orderRepositoryProvider)->findById(id))
                        info.customerId = order->customerId;
                } catch (...) {
                    qCWarning(lcDatabase).noquote()
                            << "Payment info of order" << id
                            << "has no customer, the order unreadable:" << currentErrorText();
                }
            }
            // Runs after both attempts to find the customer. With no id found there is nothing to
            // look up, and the balance stays as it was constructed.
            if (!info.customerId.isEmpty()) {
                try {
                    if (const auto customer
                        = ref.watch(customerRepositoryProvider)->findById(info.customerId))
                        info.customerBalance = customer->balance;
                } catch (...) {
                    qCWarning(lcDatabase).noquote()
                            << "Payment info of order" << id << "has no balance, customer"
                            << info.customerId << "unreadable:" << currentErrorText();
                }
            }
            return info;
        });
    },
    AutoDispose::Yes
};

OrderDetailsActions::OrderDetailsActions(Ref ref)
    : m_ref(std::move(ref))
{ }

void OrderDetailsActions::recordPartialPayment(const QString &customerId,
                                               const QString &paymentMethod,
                                               const QString &orderId,
                                               const std::optional<Json> &metadata,
                                               double amount,
                                               double amountPaidSoFar,
                                               double orderTotal)
{
    m_ref.read(paymentServiceProvider)
            ->recordPartialPayment(customerId,
                                   paymentMethod,
                                   orderId,
                                   metadata,
                                   amount,
                                   amountPaidSoFar,
                                   orderTotal);
}

// Covers the terminal's side only. The returned authorisation is what commitCardPayment takes,
// together with the order's id, to mark the local commit.
QCoro::Task<AuthorizedCardPayment> OrderDetailsActions::authorizeCardPayment(QString idempotencyKey,
                                                                             double amount)
{
    const auto terminal = m_ref.read(physicalCardPaymentServiceProvider);
    co_return co_await terminal->authorize(std::move(idempotencyKey), amount);
}

void OrderDetailsActions::commitCardPayment(const AuthorizedCardPayment &payment,
                                            const QString &orderId)
{
    m_ref.read(physicalCardPaymentServiceProvider)->markLocalCommit(payment, orderId);
}

Settings OrderDetailsActions::resolveSettings(const std::optional<Settings> &settings)
{
    // Settings given by the caller win over the stored ones.
    if (settings)
        return *settings;
    try {
        return m_ref.read(settingsRepositoryProvider)->getSettings();
    } catch (...) {
        // Replaces whatever the read threw with one error whose text can be shown to the user; the
        // original cause is not kept.
        throw StateError(QStringLiteral("Ayarlar yüklenemedi."));
    }
}

std::optional<CustomerEntity>
OrderDetailsActions::resolveCustomer(const std::optional<CustomerEntity> &customer,
                                     const OrderEntity &order)
{
    // A given customer is returned as it is, even one with an empty id, so callers that need an id
    // check for it themselves.
    if (customer || order.customerId.isEmpty())
        return customer;
    try {
        return m_ref.read(customerRepositoryProvider)->findById(order.customerId);
    } catch (...) {
        // A failed lookup counts as no customer, so the paper can still be printed.
        return std::nullopt;
    }
}

double OrderDetailsActions::paidOnOrder(const OrderEntity &order)
{
    // Stays at zero when the ledger cannot be read, and the label prints all the same. Payment
    // rows of 40 and 60 for this order give 100; a row of 25 that refers to another order adds
    // nothing.
    double paid = 0.0;
    try {
        const auto ledger = m_ref.read(financialTransactionRepositoryProvider);
        QList<FinancialTransactionEntity> rows = ledger->getByReferenceId(order.id);
        if (rows.isEmpty() && !order.customerId.isEmpty())
            rows = ledger->getByCustomerId(order.customerId);
        // Only this order's rows: the customer's other orders are paid on their own labels.
        for (const FinancialTransactionEntity &row : rows)
            if (row.referenceId == order.id && orderDetailsIsPaymentRow(row))
                paid += row.paidAmount;
    } catch (...) {
        qCWarning(lcPrint).noquote()
                << "Label of order" << order.id
                << "shows nothing paid, ledger unreadable:" << currentErrorText();
    }
    return paid;
}

// Tries the line's product_name, then its name, then the catalogue. The result may still be empty
// or the bare product id, so each caller brings its own fallback for an empty name.
QString OrderDetailsActions::lineName(const Json &line)
{
    const QString productId = json::text(line, "product_id");
    QString name = json::text(line, "product_name");
    if (name.isEmpty())
        name = json::text(line, "name");
    // A name equal to the id, such as "P-7" on a line for product "P-7", counts as missing and is
    // looked up. If the catalogue does not know the product, the name found on the line is
    // returned after all.
    if ((name.isEmpty() || name == productId) && !productId.isEmpty())
        if (const auto product = m_ref.read(productRepositoryProvider)->findById(productId))
            return product->name;
    return name;
}

QList<Json> OrderDetailsActions::labelLines(const OrderEntity &order)
{
    QList<Json> lines;
    for (const Json &line : order.items) {
        // The whole line is copied and only the name replaced, so the label keeps every other
        // field; the order's own items stay unchanged.
        Json copy = line;
        const QString name = lineName(line);
        copy["product_name"] = name.isEmpty() ? json::text(line, "product_id") : name;
        lines << copy;
    }
    return lines;
}

QList<Json> OrderDetailsActions::receiptLines(const OrderEntity &order)
{
    QList<Json> lines;
    for (const Json &line : order.items) {
        // Starts from an empty object, unlike the label, so only the keys set below reach the
        // receipt.
        Json prepared = Json::object();
        const QString productId = json::text(line, "product_id");
        const QString name = lineName(line);
        prepared["product_id"] = productId;
        prepared["product_name"] = name.isEmpty() ? QStringLiteral("Ürün") : name;
        prepared["barcode"] = productId;
        // A missing field is passed on as JSON null. The check comes first because a const JSON
        // object must not be indexed by a key it lacks.
        prepared["quantity"] = line.contains("quantity") ? line["quantity"] : Json();
        prepared["unit_price"] = line.contains("unit_price") ? line["unit_price"] : Json();
        lines << prepared;
    }
    return lines;
}

QCoro::Task<OrderPrintOutcome> OrderDetailsActions::printLabel(
        std::optional<Settings> settings, std::optional<CustomerEntity> customer, OrderEntity order)
{
    const Settings resolved = resolveSettings(settings);
    // Stays false when the printer routes cannot be read, which leaves the decision to the
    // settings below.
    bool usable = false;
    try {
        usable = m_ref.read(printingRepositoryProvider)
                         ->hasUsableDevice(PrintDocumentKind::orderLabel);
    } catch (...) {
        qCWarning(lcPrint).noquote()
                << "Label printer routes unreadable, the settings decide:" << currentErrorText();
    }
    // Printing is refused only if there is neither a usable routed device nor a label printer in
    // the settings. The latter must be enabled and have a name or an address: an enabled printer
    // with just an address passes, a named one that is switched off does not.
    if (!usable
        && !(resolved.labelPrinterEnabled
             && (orderDetailsHasText(resolved.labelPrinterName)
                 || orderDetailsHasText(resolved.labelPrinterIp))))
        throw StateError(
                QStringLiteral("Lütfen Ayarlar sayfasından bir etiket yazıcısı tanımlayın."));
    customer = resolveCustomer(customer, order);
    const double paid = paidOnOrder(order);
    const QList<Json> lines = labelLines(order);
    // Both services are fetched before the first wait, so the code after it works on locals and
    // parameters and touches no member.
    const auto queue = m_ref.read(printingApplicationServiceProvider);
    const auto direct = m_ref.read(orderDirectPrinterProvider);
    QCoro::Task<PrintJobRecord> queued
            = queue->queueOrderLabel(order, lines, resolved, customer, paid);
    const QString logLine = QStringLiteral("Queue label print error, fallback to direct printer:");
    const OrderDetailsQueueOutcome outcome
            = co_await orderDetailsQueued(std::move(queued), logLine);
    if (!outcome.failure)
        co_return OrderPrintOutcome::queued;
    // With no direct print function set there is nothing to fall back on, and the queue's own
    // failure is what the caller gets.
    if (!direct->printLabel)
        std::rethrow_exception(outcome.failure);
    co_await direct->printLabel(order, lines, resolved, customer);
    co_return OrderPrintOutcome::printedDirectly;
}

QCoro::Task<OrderPrintOutcome> OrderDetailsActions::printReceipt(
        std::optional<Settings> settings, std::optional<CustomerEntity> customer, OrderEntity order)
{
    // Unlike the label, a receipt needs no printer check up front; the queue, and after it the
    // direct printer, decide whether it can be printed.
    const Settings resolved = resolveSettings(settings);
    customer = resolveCustomer(customer, order);
    // A customer record without an id is treated as no customer at all.
    if (customer && customer->id.isEmpty())
        customer.reset();
    const QList<Json> lines = receiptLines(order);
    const auto queue = m_ref.read(printingApplicationServiceProvider);
    const auto direct = m_ref.read(orderDirectPrinterProvider);
    QCoro::Task<PrintJobRecord> queued = queue->queueOrderReceipt(order, lines, customer, resolved);
    const QString logLine = QStringLiteral("Queue print error, fallback to direct printer:");
    const OrderDetailsQueueOutcome outcome
            = co_await orderDetailsQueued(std::move(queued), logLine);
    if (!outcome.failure)
        co_return OrderPrintOutcome::queued;
    if (!direct->printReceipt)
        std::rethrow_exception(outcome.failure);
    co_await direct->printReceipt(order, lines, customer, resolved);
    co_return OrderPrintOutcome::printedDirectly;
}

QCoro::Task<OrderPrintOutcome>
OrderDetailsActions::printDeliveryReceipt(OrderEntity order, OrderReceiptOptions options)
{
    std::optional<Settings> settings;
    // Settings already held by the notifier are used first; the repository is read only when the
    // notifier has no value.
    const auto notifier = m_ref.read(settingsNotifierProvider);
    if (const Settings *held = notifier->state().valueOrNull())
        settings = *held;
    if (!settings) {
        try {
            settings = m_ref.read(settingsRepositoryProvider)->getSettings();
        } catch (...) {
            qCWarning(lcPrint).noquote()
                    << "Delivery receipt of order" << order.id
                    << "not printed, settings unreadable:" << currentErrorText();
        }
    }
    // Missing settings get an outcome of their own, so the caller can tell them from a failed
    // print.
    if (!settings)
        co_return OrderPrintOutcome::noSettings;

    // Carries the exception out of the catch block, so that it can be reported below.
    std::exception_ptr failure;
    try {
        std::optional<CustomerEntity> customer = resolveCustomer(std::nullopt, order);
        // Applies both when no customer was found and when the record has no id. If the order has
        // no name to print either, the second branch drops a record without an id.
        if ((!customer || customer->id.isEmpty()) && orderDetailsHasText(order.customerName)) {
            // A walk-in order still prints the name and phone it was taken under.
            CustomerEntity walkIn;
            // May be empty. This path keeps such a customer for the name and phone, whereas
            // printReceipt would drop it.
            walkIn.id = order.customerId;
            walkIn.name = *order.customerName;
            walkIn.phone = order.customerPhone.value_or(QString());
            walkIn.createdAt = QDateTime::currentDateTime();
            customer = walkIn;
        } else if (customer && customer->id.isEmpty()) {
            customer.reset();
        }
        const QList<Json> lines = receiptLines(order);
        // Notes set by the caller win; the order's own notes, trimmed, only fill the gap.
        if (!options.notes && orderDetailsHasText(order.notes))
            options.notes = order.notes->trimmed();
        const auto queue = m_ref.read(printingApplicationServiceProvider);
        const auto direct = m_ref.read(orderDirectPrinterProvider);
        QCoro::Task<PrintJobRecord> queued
                = queue->queueOrderReceipt(order, lines, customer, *settings, options);
        const QString logLine
                = QStringLiteral("Queue receipt print error, trying direct fallback:");
        const OrderDetailsQueueOutcome outcome
                = co_await orderDetailsQueued(std::move(queued), logLine);
        if (!outcome.failure)
            co_return OrderPrintOutcome::queued;
        if (!direct->printReceipt)
            std::rethrow_exception(outcome.failure);
        co_await direct->printReceipt(order, lines, customer, *settings);
        co_return OrderPrintOutcome::printedDirectly;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached when the preparation failed, when the queue failed with no direct printer to turn
    // to, or when the direct printer failed too. The failure is reported and returned as a value
    // instead of being thrown.
    TelemetryService::instance().logError(
            ErrorInfo::from(failure), currentStackTrace(), QStringLiteral("order_delivery_print"));
    qDebug().noquote() << "Printing error in delivery:" << ErrorInfo::from(failure).text;
    co_return OrderPrintOutcome::failed;
}

} // namespace korvane
