/*
 * Works out the money, texts and links of an order from the entities passed in; nothing is kept
 * between calls. Money starts in fromSaleRow() or forDelivery(), and the resulting MoneyPosition
 * goes on to paymentStateText() or deliverySaleRow() together with the same OrderPaymentInfo,
 * which both of them read again. The remaining functions stand apart: countdown and step for the
 * status, quantity texts and return steps for the lines, and contact links for the phone.
 */
#include "presentation/pages/orders/order_detail_rules.h"

#include "config/environment_config.h"
#include "domain/utils/order_status.h"
#include "domain/utils/phone_numbers.h"
#include "domain/utils/safe_money.h"
#include "domain/utils/whatsapp_link.h"
#include "platform/logging/log_categories.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace OrderDetailRules {

namespace {

// A negative balance is what the customer owes. With 50 open, a balance of -30 leaves 30, -80
// leaves 50, and 0 or a credit leaves nothing; an unknown balance leaves the 50 uncapped.
double orderRulesCappedDebt(double open, const std::optional<double> &balance)
{
    if (!balance)
        return open;
    if (*balance >= -kSettledTolerance)
        return 0.0;
    return std::min(open, std::abs(*balance));
}

// To whole kuruş, so 100 - 99.99 is exactly 0.01 and reads as settled.
double orderRulesKurus(double lira)
{
    return double(SafeMoney::toCents(lira)) / 100.0;
}

QString orderRulesDigits(const QString &phone)
{
    // A plus sign counts only before the first kept character, so "+1 (23) +4" becomes "+1234".
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit() || (c == QLatin1Char('+') && digits.isEmpty()))
            digits += c;
    return digits;
}

} // namespace

MoneyPosition fromSaleRow(const OrderPaymentInfo &info)
{
    MoneyPosition position;
    position.paid = info.totalPaid;
    const double amount = info.saleTx ? info.saleTx->amount : 0.0;
    // Overpayment gives 0, not a negative amount. Without a sale row the amount is 0, so a payment
    // of 0 or more leaves nothing open.
    position.open = std::max(orderRulesKurus(amount - position.paid), 0.0);
    position.remainingDebt = orderRulesCappedDebt(position.open, info.customerBalance);
    return position;
}

QString paymentStateText(const OrderPaymentInfo &info, const MoneyPosition &position)
{
    // Debt is tested first, so the texts below apply only to settled orders. With 50 open and a
    // balance of 0, remainingDebt is 0 and the order reads as closed through the account; with
    // nothing open it reads as paid.
    if (position.remainingDebt > kSettledTolerance)
        return position.paid > kSettledTolerance ? QStringLiteral("Kısmi Ödeme")
                                                 : QStringLiteral("Vadeli");
    if (info.customerBalance && *info.customerBalance >= -kSettledTolerance
        && position.open > kSettledTolerance)
        return QStringLiteral("Cari ile Kapandı");
    return QStringLiteral("Ödendi");
}

MoneyPosition forDelivery(const OrderEntity &order, const OrderPaymentInfo &info)
{
    if (info.saleTx)
        return fromSaleRow(info);
    MoneyPosition position;
    position.paid = info.totalPaid;
    double net = 0.0;
    // If the total throws, net stays 0 and the caller still gets a position, with the failure only
    // logged.
    try {
        net = order.totalAmount();
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("Order ") + order.id
                        + QStringLiteral(" total unreadable, counted as 0 at delivery: ")
                        + currentErrorText();
    }
    position.open = std::max(orderRulesKurus(net - position.paid), 0.0);
    position.remainingDebt = position.open;
    return position;
}

FinancialTransactionEntity deliverySaleRow(const OrderEntity &order,
                                           const OrderPaymentInfo &info,
                                           const MoneyPosition &position)
{
    if (info.saleTx)
        return *info.saleTx;
    FinancialTransactionEntity row;
    row.id = QStringLiteral("tx-") + order.id;
    row.type = QStringLiteral("sale");
    row.customerId = order.customerId;
    // Rebuilds the total from the position: 30 paid and 70 open give 100. If 120 was paid on 100,
    // open is 0 and the amount becomes 120.
    row.amount = position.paid + position.open;
    row.paidAmount = position.paid;
    row.debtAmount = position.remainingDebt;
    row.createdAt = order.createdAt;
    row.referenceId = order.id;
    row.logicalClock = 0;
    return row;
}

std::optional<Countdown> countdown(const OrderEntity &order, const QDateTime &now)
{
    if (isClosedOrderStatus(order.status) || !order.expectedDeliveryDate)
        return std::nullopt;
    // The early return above guarantees that the date is set here.
    const qint64 seconds = now.secsTo(*order.expectedDeliveryDate);
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    // Lateness is read from the seconds because division truncates toward zero: 7200 seconds late
    // gives 0 days and -2 hours, so the text says 2 hours. At 90000 seconds late, days is -1 and
    // the day text is used.
    if (seconds < 0) {
        if (days != 0)
            return Countdown { QStringLiteral("Gecikmiş - %1 gün").arg(-days), true };
        return Countdown { QStringLiteral("Gecikmiş - %1 saat").arg(-hours), true };
    }
    if (days > 0)
        return Countdown { QStringLiteral("Teslimata %1 gün kaldı").arg(days), false };
    if (hours > 0)
        return Countdown { QStringLiteral("Teslimata %1 saat kaldı").arg(hours), false };
    return Countdown { QStringLiteral("Teslimata %1 dakika kaldı").arg(seconds / 60), false };
}

int stepIndex(const QString &status)
{
    switch (orderStatusKind(status)) {
    case OrderStatusKind::created:
        return 0;
    case OrderStatusKind::preparing:
        return 1;
    case OrderStatusKind::ready:
        return 2;
    case OrderStatusKind::delivered:
        return 3;
    default:
        return -1;
    }
}

QString quantityText(double quantity)
{
    if (quantity == std::floor(quantity))
        return QString::number(qint64(quantity));
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads "0.3".
    return QString::number(quantity, 'g', 15);
}

QString quantityDecimalText(double quantity)
{
    QString text = quantityText(quantity);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

double returnStep(double lineQuantity)
{
    // Depends on the whole line, not the current value, so the step stays the same while the user
    // counts down: a line of 3 moves by 1 even below 2.
    return lineQuantity >= 2.0 ? 1.0 : 0.1;
}

double steppedReturn(double current, double lineQuantity, int direction)
{
    // The direction is a factor, 1 for up and -1 for down. The limit is applied after rounding, so
    // the full line stays reachable: for 2.125 the values go 0, 1, 2, 2.125. The line quantity
    // must not be negative, as std::clamp needs ordered bounds.
    const double next = current + direction * returnStep(lineQuantity);
    // Tenths are kept exact, so 1 − 0.1 − 0.1 reads 0.8 and reaches 0.
    return std::clamp(std::round(next * 10.0) / 10.0, 0.0, lineQuantity);
}

QUrl phoneLink(const QString &scheme, const QString &phone)
{
    // No host is set, so scheme "tel" gives the form "tel:+1234".
    QUrl url;
    url.setScheme(scheme);
    url.setPath(orderRulesDigits(phone));
    return url;
}

QUrl whatsAppLink(const QString &phone, const OrderEntity &order)
{
    // A missing or blank name falls back to a general form of address; any other name is used
    // untrimmed.
    const QString name = order.customerName && !order.customerName->trimmed().isEmpty()
            ? *order.customerName
            : QStringLiteral("Müşterimiz");
    const QString message = QStringLiteral("Sayın *") + name + QStringLiteral("*,\n#")
            + order.displayNumber()
            + QStringLiteral(" numaralı siparişiniz hakkında bilgilendirme.\n\nℹ️ _Bildirimlerin "
                             "tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı "
                             "rehberinize kaydediniz._");
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(EnvironmentConfig::current().whatsAppClickToChatHost);
    // The leading slash is required because a URL with a host needs an absolute path.
    url.setPath(QLatin1Char('/') + orderRulesDigits(normalizeForWhatsApp(phone)));
    // Every reserved character of the text is escaped, so a name cannot end the parameter.
    url.setQuery(QStringLiteral("text=") + encodeUriComponent(message), QUrl::StrictMode);
    return url;
}

} // namespace OrderDetailRules

} // namespace korvane
