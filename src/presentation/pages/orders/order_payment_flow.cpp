/*
 * Checks and formats payment amounts for an order, then takes the card part and records the money.
 * A caller first tests the amount, creates one attempt key and fills a Plan; run then authorises
 * the card, posts the parts and marks the terminal's journal. The order of these steps decides
 * what a failure leaves behind, and Outcome carries both the amount already posted and any card
 * approval back to the caller. Once money has moved, the cached order, customer and dashboard
 * views have to be invalidated separately, because run does not do it.
 */
#include "presentation/pages/orders/order_payment_flow.h"

#include "domain/hardware/hardware_config.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/safe_money.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/sales/card_payment_providers.h"

#include <QUuid>

namespace korvane {

namespace OrderPaymentFlow {

QString lira(double amount)
{
    // Going through cents shows the same kuruş value that amountError compares, so the message and
    // the rule cannot disagree.
    return QStringLiteral("₺")
            + QString::number(double(SafeMoney::toCents(amount)) / 100.0, 'f', 2);
}

QString amountError(double amount, double owed)
{
    // Both sides are compared as whole kuruş, so binary fractions do not matter: an owed sum of
    // 0.1 + 0.2 and a typed 0.30 both become 30 and the payment is accepted.
    const qint64 cents = SafeMoney::toCents(amount);
    if (cents <= 0 || amount <= 0.01 + 1e-9)
        return QStringLiteral("Lütfen geçerli bir ödeme tutarı girin.");
    // The payment service refuses any kuruş above what is owed; checked before the card is
    // charged, never after.
    if (cents > SafeMoney::toCents(owed))
        return QStringLiteral("Girilen tutar (") + lira(amount)
                + QStringLiteral(") kalan borçtan (") + lira(owed)
                + QStringLiteral(") fazla olamaz.");
    return {};
}

QString attemptKey(const QString &orderId)
{
    // The UUID makes each call return a different key, even for the same order, so a retry has to
    // pass the key kept from the first attempt instead of asking for a new one.
    return QStringLiteral("order-pay-") + orderId + QLatin1Char('-')
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

Json orderPaymentSaleMetadata(const QString &orderId, const std::optional<Json> &card)
{
    Json metadata = Json::object();
    metadata["reference_type"] = "order";
    metadata["order_id"] = orderId;
    // Without card details the metadata holds only the order reference. Card details are merged
    // last, so on an equal key the card's value replaces the one set above.
    if (card && card->is_object())
        metadata.update(*card);
    return metadata;
}

} // namespace

QCoro::Task<OrderPaymentFlow::Outcome> run(Container *container,
                         Plan plan,
                         std::optional<AuthorizedCardPayment> approved)
{
    Outcome outcome;
    outcome.authorized = std::move(approved);
    const auto actions = container->read(orderDetailsActionsProvider);
    const auto cards = container->read(physicalCardPaymentServiceProvider);
    const bool terminal = container->read(hardwareConfigProvider)->hasPosBridge();
    // A reference into plan stays valid across the co_await because plan is taken by value and
    // lives in the coroutine frame.
    const QString &orderId = plan.order.id;
    try {
        // The terminal is asked only when there is a card part, a bridge is configured and no
        // approval was handed in. Skipping this step for an existing approval is what keeps a
        // retry from charging the card twice.
        if (plan.card > 0 && terminal && !outcome.authorized) {
            QCoro::Task<AuthorizedCardPayment> authorizing
                    = actions->authorizeCardPayment(plan.key, plan.card);
            outcome.authorized = co_await std::move(authorizing);
        }
        // Stays empty for a cash-only payment. A card part without a terminal approval is recorded
        // with manual metadata built from the plan's entry context.
        std::optional<Json> cardMetadata;
        if (plan.card > 0)
            cardMetadata = outcome.authorized
                    ? outcome.authorized->ledgerMetadata()
                    : IPhysicalCardPaymentService::manualLedgerMetadata(plan.entryContext);
        if (!plan.hasStoredSale) {
            // An order never charged has no row to pay against: the payment becomes its sale
            // row, and what is not paid now is the customer's debt.
            const double paid = SafeMoney::add(plan.paidBefore, SafeMoney::add(plan.cash, plan.card));
            container->read(paymentServiceProvider)
                    ->processSalePayment(plan.order.customerId,
                                         plan.method,
                                         orderId,
                                         orderPaymentSaleMetadata(orderId, cardMetadata),
                                         paid,
                                         plan.saleTotal);
            outcome.saleRowPosted = true;
            outcome.posted = SafeMoney::add(plan.cash, plan.card);
        } else {
            if (plan.cash > 0) {
                actions->recordPartialPayment(plan.order.customerId, QStringLiteral("cash"), orderId,
                                              std::nullopt, plan.cash, plan.paidBefore,
                                              plan.saleTotal);
                // Set before the card part is tried, so if recording the card throws, the outcome
                // still reports the cash that was posted.
                outcome.posted = plan.cash;
            }
            if (plan.card > 0) {
                // The cash just posted counts as already paid for the card row: with 20 paid
                // before and 30 cash, the card is recorded on top of 50.
                actions->recordPartialPayment(plan.order.customerId, QStringLiteral("card"), orderId,
                                              cardMetadata, plan.card,
                                              SafeMoney::add(plan.paidBefore, outcome.posted),
                                              plan.saleTotal);
                outcome.posted = SafeMoney::add(outcome.posted, plan.card);
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        outcome.error = exceptionMessage(failure);
        TelemetryService::instance().logError(
                ErrorInfo::from(failure), QString(), QStringLiteral("order_payment"));
        // If the authorisation itself threw, there is no approval and nothing to mark. Otherwise
        // the approval stays in the outcome, and a failure to mark it is only logged so that the
        // first error still reaches the caller.
        if (outcome.authorized) {
            try {
                cards->markUnreconciled(*outcome.authorized, outcome.error);
            } catch (...) {
                qCWarning(lcUi).noquote()
                        << QStringLiteral("Kart ödemesi mutabakatsız işaretlenemedi (sipariş ")
                                + orderId + QStringLiteral(", terminal kaydı ")
                                + outcome.authorized->journalId + QStringLiteral("): ")
                                + currentErrorText();
            }
        }
        co_return outcome;
    }
    if (outcome.authorized) {
        try {
            actions->commitCardPayment(*outcome.authorized, orderId);
        } catch (...) {
            // The payment is recorded; a journal mark that failed is not a failed payment.
            TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                                  QString(), QStringLiteral("order_payment_commit"));
        }
        // Cleared even when the commit failed, since the payment is recorded and the approval must
        // not be offered for reuse.
        outcome.authorized.reset();
    }
    co_return outcome;
}

void invalidateViews(Container &container, const OrderEntity &order)
{
    container.invalidate(orderDetailProvider(order.id));
    container.invalidate(orderPaymentInfoProvider(order.id));
    container.invalidate(dashboardProvider);
    // An order without a customer has no customer views to refresh.
    if (!order.customerId.isEmpty()) {
        container.invalidate(customerDetailProvider(order.customerId));
        container.invalidate(customerTransactionsProvider(order.customerId));
        container.invalidate(customerBalanceDetailsProvider(order.customerId));
        container.invalidate(customerBalanceSummaryProvider);
    }
}

} // namespace OrderPaymentFlow

} // namespace korvane
