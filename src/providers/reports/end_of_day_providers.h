#pragma once

#include "infrastructure/repositories/end_of_day_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"

#include <QDate>

namespace korvane {

extern const Provider<EndOfDayRepository> endOfDayRepositoryProvider;

// The report of one local day, loaded when first read and kept until it is invalidated. Keyed by
// the local date, so a caller holding a time of that day reaches the report the screen shows.
extern const ProviderFamily<AsyncNotifier<EndOfDayReport>, QDate> endOfDayReportProvider;

// What the cash panel does to a day: each action writes, then refreshes that day's report only.
// A failed write reaches the caller and leaves the report as it was.
class EndOfDayActions
{
public:
    explicit EndOfDayActions(Container &container)
        : m_container(container)
    { }

    void saveCount(const QDateTime &day, double countedCash, double expectedCash, double opening);
    void addExpense(const QString &category,
                    const QDateTime &day,
                    const QString &description,
                    double amount);
    void deleteExpense(const QDateTime &day, const QString &expenseId);

private:
    EndOfDayRepository &repo() const;
    void refresh(const QDateTime &day) const;

    Container &m_container;
};

extern const Provider<EndOfDayActions> endOfDayActionsProvider;

} // namespace korvane
