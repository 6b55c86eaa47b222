/*
 * Derives the drawer and card totals of a day from the summed movements, along with the key that
 * names the day.
 */
#include "domain/models/end_of_day_report.h"

#include "domain/utils/safe_money.h"

#include <algorithm>

namespace korvane {

double CashFlowSummary::cashInflows() const
{
    return cashSales + orderDepositCash + orderDeliveryCash + collectionCash;
}

double CashFlowSummary::cashOutflows() const
{
    return cashRefunds + totalExpenses;
}

double CashFlowSummary::expectedCash() const
{
    // Opening 100, inflows 50 and outflows 200 give 0, not -50.
    return std::max(0.0, openingCash + cashInflows() - cashOutflows());
}

double CashFlowSummary::totalPosCard() const
{
    return std::max(0.0,
                    cardSales + orderDepositCard + orderDeliveryCard + collectionCard - cardRefunds);
}

std::optional<qint64> CashFlowSummary::differenceCents() const
{
    if (!countedCash)
        return std::nullopt;
    // Each side is rounded before subtracting, so the result is a whole number of kuruş.
    return SafeMoney::toCents(*countedCash) - SafeMoney::toCents(expectedCash());
}

QString endOfDayKey(const QDateTime &day)
{
    return day.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace korvane
