#pragma once

#include "domain/models/order_entity.h"
#include "domain/models/sale_item_input.h"
#include "platform/json/json.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// Stores the wizard's order with its payment: the stock check, the card part on the payment
// terminal when one is configured, the store, the card commit, then the wizard closes and the
// label and receipt are queued without holding the user.
//
// The order id is the state's one id for the wizard's life, and the terminal key is made from
// it, so a retry never stores the order twice and never charges the card twice: a retry after
// the order was stored only finishes what is left (the card commit, the close and the prints),
// and a retry after a lost terminal reply asks the terminal again under the same key.
class OrderWizardSubmission : public QObject
{
    Q_OBJECT
public:
    explicit OrderWizardSubmission(OrderCreationDialogState &state, QObject *parent = nullptr);

    // The item maps of the order record, one per cart line in cart order.
    static QList<Json> itemMaps(const QList<OrderCartLine> &cart);
    // What the stock must still hold: for an edited order only what a line needs beyond the
    // quantity the stored order already reserves.
    static QList<SaleItemInput> stockLines(const QList<OrderCartLine> &cart,
                                           const std::optional<OrderEntity> &edited);
    static QList<Json> printLines(const QList<OrderCartLine> &cart);

    // What is collected now: an edited order paid by cash or card collects only what is still
    // open on it, never below 0.
    static double amountDue(const OrderCreationDialogState &state);
    // What the order's sale row records as paid.
    static double paidAmount(const OrderCreationDialogState &state);
    // What goes on the card, on the terminal when one is configured.
    static double cardAmount(const OrderCreationDialogState &state);
    // "order-card-" + the order id; an edit's card part adds what was already collected, so it
    // never answers with the approval taken when the order was first paid.
    static QString cardKey(const OrderCreationDialogState &state);
    // Whether the confirm button may start a submission.
    static bool canSubmit(const OrderCreationDialogState &state);
    // The ledger metadata: the card's keys and, for a mixed payment, its breakdown beside them.
    static std::optional<Json> paymentMetadata(const OrderCreationDialogState &state,
                                               const std::optional<Json> &cardMetadata);

    // The order record the state stands for; `createdBy` for a new order.
    static OrderEntity orderRecord(const OrderCreationDialogState &state, const QString &createdBy);

    // The whole submission; completes with the stored order's id, or none when it failed (the
    // failure is shown and every entry stays) or did not start.
    QCoro::Task<std::optional<QString>> submit();
    bool isRunning() const { return m_running; }

private:
    QPointer<OrderCreationDialogState> m_state;
    bool m_running = false;
};

} // namespace korvane
