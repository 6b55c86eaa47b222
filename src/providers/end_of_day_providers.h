#pragma once

#include "infrastructure/repositories/end_of_day_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"

#include <QCoro/QCoroTask>
#include <QDate>

namespace korvane {

inline const Provider<EndOfDayRepository> endOfDayRepositoryProvider {
    "endOfDayRepositoryProvider",
    [](Ref &ref) {
        auto gateway = ref.watch(dbGatewayProvider);
        // The repository borrows the gateway; holding it here keeps it alive as long.
        return std::shared_ptr<EndOfDayRepository>(
                new EndOfDayRepository(*gateway), [gateway](EndOfDayRepository *repository) {
                    delete repository;
                });
    }
};

// The report of one local day, loaded when first read and kept until it is invalidated. Keyed by
// the local date, so a caller holding a time of that day reaches the report the screen shows.
inline const ProviderFamily<AsyncNotifier<EndOfDayReport>, QDate> endOfDayReportProvider {
    "endOfDayReportProvider",
    [](Ref &ref, const QDate &day) {
        auto repository = ref.watch(endOfDayRepositoryProvider);
        auto report = std::make_shared<AsyncNotifier<EndOfDayReport>>();
        report->load(repository->getReport(QDateTime(day, QTime(0, 0))));
        return report;
    }
};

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

inline const Provider<EndOfDayActions> endOfDayActionsProvider {
    "endOfDayActionsProvider",
    [](Ref &ref) { return std::make_shared<EndOfDayActions>(ref.container()); }
};

} // namespace korvane
