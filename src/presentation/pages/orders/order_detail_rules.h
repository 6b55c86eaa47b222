#pragma once

#include "domain/models/financial_transaction_entity.h"
#include "domain/models/order_entity.h"
#include "providers/orders/orders_controller_providers.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

// The order detail screen's arithmetic and texts, apart from its widgets.
namespace OrderDetailRules {

// An amount counts as open only above this, in lira.
inline constexpr double kSettledTolerance = 0.01;

// The money of an order as the info card and the delivery see it, in lira.
struct MoneyPosition
{
    double paid = 0.0;
    double open = 0.0;
    double remainingDebt = 0.0;
};

// Against the stored sale row. The customer's balance caps what is still owed only here: a
// customer in credit has settled the order through the account.
MoneyPosition fromSaleRow(const OrderPaymentInfo &info);
// "Kısmi Ödeme", "Vadeli", "Cari ile Kapandı" or "Ödendi".
QString paymentStateText(const OrderPaymentInfo &info, const MoneyPosition &position);

// What delivery has to collect. Without a stored sale row the order was never charged, so the
// whole net total less what was paid is owed, whatever the customer's balance.
MoneyPosition forDelivery(const OrderEntity &order, const OrderPaymentInfo &info);
// The stored sale row, else a temporary one ("tx-" + order id, never stored) for the sheet.
FinancialTransactionEntity deliverySaleRow(const OrderEntity &order,
                                           const OrderPaymentInfo &info,
                                           const MoneyPosition &position);

struct Countdown
{
    QString text;
    bool late = false;
};
// None for delivered and cancelled orders and without an expected date.
std::optional<Countdown> countdown(const OrderEntity &order, const QDateTime &now);

// 0…3 over "created", "preparing", "ready", "delivered"; −1 for anything else.
int stepIndex(const QString &status);

// 2 → "2", 1.5 → "1.5".
QString quantityText(double quantity);
// Always with a decimal point: 2 → "2.0", 2.5 → "2.5".
QString quantityDecimalText(double quantity);

// The return dialog's step for a line of `lineQuantity` and the next value, kept in 0…line.
double returnStep(double lineQuantity);
double steppedReturn(double current, double lineQuantity, int direction);

// Contact links from the digits of the phone.
QUrl phoneLink(const QString &scheme, const QString &phone);
// The number the customer reads is the order's display number, not its internal id.
QUrl whatsAppLink(const QString &phone, const OrderEntity &order);

} // namespace OrderDetailRules

} // namespace korvane
