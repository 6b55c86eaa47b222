#include "providers/end_of_day_providers.h"

namespace korvane {

EndOfDayRepository &EndOfDayActions::repo() const
{
    return *m_container.read(endOfDayRepositoryProvider);
}

void EndOfDayActions::refresh(const QDateTime &day) const
{
    m_container.invalidate(endOfDayReportProvider(day.toLocalTime().date()));
}

void EndOfDayActions::saveCount(const QDateTime &day,
                                double countedCash,
                                double expectedCash,
                                double opening)
{
    repo().saveCashCount(endOfDayKey(day), countedCash, expectedCash, opening);
    refresh(day);
}

void EndOfDayActions::addExpense(const QString &category,
                                 const QDateTime &day,
                                 const QString &description,
                                 double amount)
{
    repo().addCashExpense(category, day, description, amount);
    refresh(day);
}

void EndOfDayActions::deleteExpense(const QDateTime &day, const QString &expenseId)
{
    repo().deleteCashExpense(expenseId);
    refresh(day);
}

} // namespace korvane
