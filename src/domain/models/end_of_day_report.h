#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One line of the direct sales' payment mix.
struct PaymentTypeLine
{
    QString label;
    qint64 count = 0;
    double amount = 0.0;
    std::optional<QString> note;
};

struct ReceivablesSummary
{
    double newReceivables = 0.0;
    double collectedToday = 0.0;
    double totalReceivables = 0.0;
};

struct CashExpenseItem
{
    QString id;
    double amount = 0.0;
    QString category;
    QString description;
    QString createdAt; // as stored
};

struct CollectionDetailLine
{
    QString id;
    QString customerName;
    double amount = 0.0;
    QString method; // lower case
    std::optional<QString> description;
    QDateTime createdAt;
};

struct CashFlowSummary
{
    double openingCash = 0.0;
    double cashSales = 0.0;
    double orderDepositCash = 0.0;
    double orderDeliveryCash = 0.0;
    double collectionCash = 0.0;
    double cashRefunds = 0.0;
    double accountRefunds = 0.0;
    double totalExpenses = 0.0;
    double cardSales = 0.0;
    double orderDepositCard = 0.0;
    double orderDeliveryCard = 0.0;
    double collectionCard = 0.0;
    double cardRefunds = 0.0;
    QList<CollectionDetailLine> collections;
    QList<CashExpenseItem> expenses;
    std::optional<double> countedCash;

    double cashInflows() const;
    double cashOutflows() const;
    // What the drawer should hold; never below 0.
    double expectedCash() const;
    // What the card terminal should have taken; never below 0.
    double totalPosCard() const;
    // Counted minus expected in whole kuruş, so rounding noise of the lira sums never shows as a
    // surplus or a shortfall; none while the day has no count.
    std::optional<qint64> differenceCents() const;
};

struct DeliveredOrderLine
{
    QString id;
    QString orderNumber;
    QString customerName;
    double total = 0.0;
    double prepaid = 0.0;
    double cashToday = 0.0;
    double cardToday = 0.0;
    double remaining = 0.0;
    std::optional<QDateTime> deliveredAt;
};

struct OrderBreakdown
{
    qint64 deliveredCount = 0;
    double deliveredTotal = 0.0;
    double deliveredPrepaid = 0.0;
    double deliveredCash = 0.0;
    double deliveredCard = 0.0;
    double deliveredRemaining = 0.0;
    qint64 pendingCount = 0;
    double pendingTotal = 0.0;
    qint64 cancelledCount = 0;
    QList<DeliveredOrderLine> deliveredOrders;
};

struct SaleDetailLine
{
    QString id;
    QString customerName;
    double total = 0.0;
    QString method; // lower case
    double cashPart = 0.0;
    double cardPart = 0.0;
    double debtPart = 0.0;
    QDateTime createdAt;
};

// The report of one local day, built afresh by every read of the day-report repository.
struct EndOfDayReport
{
    QDateTime date; // the day at local midnight
    double directSalesGross = 0.0;
    double orderRevenue = 0.0;
    double totalRevenue = 0.0;
    double totalDiscount = 0.0;
    double totalRefunds = 0.0;
    QList<PaymentTypeLine> paymentLines;
    QList<SaleDetailLine> saleDetails;
    OrderBreakdown orderBreakdown;
    CashFlowSummary cashFlow;
    ReceivablesSummary receivables;
    // Rows that could not be read (an amount that is no number) and were left out, so the
    // screens can say the figures are incomplete instead of showing them as the whole day.
    qint64 skippedRows = 0;

    double netTurnover() const { return totalRevenue - totalDiscount - totalRefunds; }
};

// The day key of a local date: "2024-03-05".
QString endOfDayKey(const QDateTime &day);

} // namespace korvane
