#pragma once

#include "domain/notifications/notification_services.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvane {

// The variables of each event's templates, every value already in the text a customer reads:
// money "1234,50 ₺" (two decimals, a decimal comma, never grouped), weights "1.234,50", dates
// "05.03.2025", short ids. Every variable an event lists is present; a missing input is empty.
struct SmsTemplateVars
{
    static TemplateVariables forSale(const QString &business,
                                     const QString &currency,
                                     const QString &customerName,
                                     const QStringList &itemLines,
                                     const QString &saleId,
                                     double discount,
                                     double paid,
                                     double total);

    // `balance` is the customer's signed balance; the texts show its size as "bakiye".
    static TemplateVariables forDebt(const QString &business,
                                     const QString &currency,
                                     const QString &customerName,
                                     const std::optional<QString> &note,
                                     const QString &id,
                                     double balance,
                                     double paid,
                                     double amount,
                                     double discountAmount = 0);

    static TemplateVariables forCollection(const QString &business,
                                           const QString &currency,
                                           const QString &customerName,
                                           const QString &transactionId,
                                           double amount,
                                           double remainingDebt);

    static TemplateVariables forOrder(const QString &business,
                                      const QString &currency,
                                      const QString &customerName,
                                      const QStringList &itemLines,
                                      const std::optional<QString> &note,
                                      const QString &orderId,
                                      double remaining,
                                      double discount,
                                      double paid,
                                      double total,
                                      const std::optional<QString> &paymentMethod,
                                      const std::optional<QString> &paymentStatus);

    // The variables of an order moving to preparing or being cancelled.
    static TemplateVariables forOrderStep(const QString &business,
                                          const QString &customerName,
                                          const QString &orderNumber,
                                          const std::optional<QString> &note);

    static TemplateVariables forHazelnutEscrow(const QString &business,
                                               const QString &customerName,
                                               const std::optional<QString> &note,
                                               const QString &receiptNo,
                                               int sackCount,
                                               const QString &warehouseName,
                                               double grossKg,
                                               double netKg,
                                               double rendiment,
                                               double tareKg,
                                               double totalEscrowKg);

    static TemplateVariables forHazelnutPriceCut(const QString &business,
                                                 const QString &currency,
                                                 const QString &customerName,
                                                 const std::optional<QString> &note,
                                                 const QString &settlementType,
                                                 double basePrice,
                                                 double cutKg,
                                                 double effectivePrice,
                                                 double remainingEscrowKg,
                                                 double rendiment,
                                                 double totalAmount);

    static TemplateVariables forBalanceReminder(const QString &business,
                                                const QString &currency,
                                                const QString &customerName,
                                                double balance);

    // Money: "1234,50 ₺"; a negative amount keeps its sign.
    static QString fmt(double amount, const QString &currency);
    // Kilograms: "1.234" for a whole weight, "1.234,50" otherwise; no unit.
    static QString fmtKg(double kilograms);
    // Rendiment: one decimal with a comma, "52,5".
    static QString fmtRendiment(double rendiment);
    // The item lines as (SMS list, WhatsApp list).
    static std::pair<QString, QString> formatItems(const QStringList &itemLines);
    // Today as the templates show it, "05.03.2025".
    static QString todayStr();
};

} // namespace korvane
