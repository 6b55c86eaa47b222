/*
 * Loads a finished cart into the notifier, runs its checkout and turns the outcome into a result
 * that can be written in the legacy sale form. The expected order is syncFromCartItems, then
 * executeCheckout, then one of the two conversions on a successful result. Amounts stay in whole
 * cents until the conversions, which turn them into lira as doubles. One flag, held for the length
 * of a checkout, keeps a second one from starting.
 */
#include "core_next/infrastructure/sales/sales_engine_adapter.h"

#include "domain/utils/flexible_date_time.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

namespace korvane::core_next {
namespace {

// 12345 cents become 123.45; a missing amount becomes 0.0, so the legacy side cannot tell it from
// a real zero.
double adapterLira(const std::optional<MoneyCents> &cents)
{
    return cents ? static_cast<double>(cents->value()) / 100.0 : 0.0;
}

} // namespace

SalesEngineCheckoutResult
SalesEngineCheckoutResult::failure(const QString &error,
                                   const std::optional<QString> &idempotencyKey)
{
    // isSuccess keeps its default of false and the sale's fields stay empty; only the key and the
    // text are filled.
    SalesEngineCheckoutResult result;
    result.idempotencyKey = idempotencyKey;
    result.errorMessage = error;
    return result;
}

// Does not look at isSuccess: the status is "completed" for whatever result it is called on, so
// convert successful results only. The fields it shares with toSaleEntity have to be changed in
// both.
Json SalesEngineCheckoutResult::toSaleEntityMap(const std::optional<QString> &cashierName,
                                                const QString &paymentMethod) const
{
    Json map = Json::object();
    map["id"] = saleId.value_or(QString());
    map["customer_id"] = customerId.value_or(QString());
    map["total_amount"] = adapterLira(total);
    map["paid_amount"] = adapterLira(paid);
    map["discount_amount"] = adapterLira(discount);
    map["payment_method"] = paymentMethod;
    map["status"] = "completed";
    // Without a sale time the clock is read at each call, so two conversions of such a result can
    // differ in time.
    map["created_at"] = json::toIso8601(createdAt.value_or(Clock::instance().now()));
    Json lines = Json::array();
    for (const SaleOrderItemEntity &item : items) {
        Json line = Json::object();
        // A weighed line of 1250 grams is written as 1.25, while a counted line of 3 stays the
        // whole number 3.
        line["product_id"] = item.productId;
        line["product_name"] = item.productName;
        // Weighed lines hold grams; the legacy side counts kilograms.
        if (item.isWeighed)
            line["quantity"] = static_cast<double>(item.quantity) / 1000.0;
        else
            line["quantity"] = item.quantity;
        line["unit_price"] = static_cast<double>(item.unitPrice.value()) / 100.0;
        line["total"] = static_cast<double>(item.lineTotal.value()) / 100.0;
        lines.push_back(std::move(line));
    }
    map["items"] = std::move(lines);
    // A missing key is written as JSON null, not as an empty text.
    map["idempotency_key"] = idempotencyKey ? Json(*idempotencyKey) : Json();
    map["is_synced"] = 0;
    map["created_by"] = cashierName.value_or(QStringLiteral("Kasiyer"));
    return map;
}

// Fills the same header values as toSaleEntityMap, but does not carry the sale's lines.
SaleEntity SalesEngineCheckoutResult::toSaleEntity(const std::optional<QString> &cashierName,
                                                   const QString &paymentMethod) const
{
    SaleEntity sale;
    sale.id = saleId.value_or(QString());
    sale.customerId = customerId.value_or(QString());
    sale.totalAmount = adapterLira(total);
    sale.paidAmount = adapterLira(paid);
    sale.discountAmount = adapterLira(discount);
    sale.paymentMethod = paymentMethod;
    sale.status = QStringLiteral("completed");
    // Through the row's text, which keeps milliseconds and reads back as the row reader reads it.
    sale.createdAt = parseFlexibleDateTime(
            Json(json::toIso8601(createdAt.value_or(Clock::instance().now()))));
    sale.idempotencyKey = idempotencyKey;
    sale.isSynced = 0;
    sale.createdBy = cashierName.value_or(QStringLiteral("Kasiyer"));
    return sale;
}

SalesEngineAdapter::SalesEngineAdapter(std::shared_ptr<CoreSalesFlowNotifier> notifier)
    : m_notifier(std::move(notifier))
{ }

void SalesEngineAdapter::syncFromCartItems(const std::optional<CustomerEntity> &customer,
                                           MoneyCents generalDiscount,
                                           const QList<CoreCartItem> &items,
                                           const QList<PaymentSplitEntity> &splits)
{
    // Has to come first: addProduct merges into lines already there, and clearing later would also
    // drop the customer, discount and splits set below.
    m_notifier->clearCart();
    // The lines keep the price they were rung up at: the splits were computed from it, and a
    // reprice would silently turn part of a paid sale into debt.
    for (const CoreCartItem &item : items) {
        // Unweighed lines of the same product and price end up as one, so the cart may hold fewer
        // lines than the list; weighed lines of 0 grams or less are left out.
        if (item.isWeighed)
            m_notifier->addWeighedProduct(item.product, item.quantity, item.unitPrice);
        else
            m_notifier->addProduct(item.product, item.quantity, item.unitPrice);
    }
    m_notifier->selectCustomer(customer);
    m_notifier->setGeneralDiscount(generalDiscount);
    m_notifier->setPaymentSplits(splits);
}

SalesEngineCheckoutResult
SalesEngineAdapter::executeCheckout(const ActorContext &actor,
                                    const std::optional<QString> &idempotencyKey,
                                    const QString &receiptNo)
{
    // Checked before the guard below exists, so a refused call does not reset the flag of the
    // checkout still running. The flag is a plain bool: it stops re-entry, such as a state
    // listener starting another checkout, and is not a lock between threads.
    if (m_isProcessing)
        throw StateError(QStringLiteral("Şu anda başka bir satış işlemi devam ediyor."));
    m_isProcessing = true;
    // Its destructor clears the flag on every way out, by return or by exception.
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release { m_isProcessing };
    try {
        const SaleOrderEntity sale = m_notifier->completeCheckout(actor, idempotencyKey, receiptNo);
        SalesEngineCheckoutResult result;
        result.isSuccess = true;
        result.saleId = sale.id;
        result.customerId = sale.customerId;
        result.discount = sale.discount;
        result.total = sale.total;
        result.paid = sale.paid;
        result.items = sale.items;
        result.createdAt = sale.createdAt;
        // A successful sale without a key of its own is identified by its receipt number; a failed
        // result keeps the key as given, even if empty.
        result.idempotencyKey = idempotencyKey ? idempotencyKey : std::optional(receiptNo);
        return result;
    } catch (const CutoffMaintenanceActiveException &) {
        // Stands ahead of the general handler, which would otherwise turn the refusal into a
        // failed result.
        throw;
    } catch (const std::exception &error) {
        // The same text function as in the notifier, so the result and the cart show the same
        // error.
        return SalesEngineCheckoutResult::failure(coreSalesErrorText(error), idempotencyKey);
    }
}

} // namespace korvane::core_next
