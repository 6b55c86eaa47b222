#include "providers/reports/end_of_day_providers.h"

#include "providers/reports/dashboard_providers.h"

#include <QCoro/QCoroTask>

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

const Provider<EndOfDayRepository> endOfDayRepositoryProvider {
    "endOfDayRepositoryProvider",
    [](Ref &ref) {
        auto gateway = ref.watch(dbGatewayProvider);
        // The repository borrows the gateway; holding it here keeps it alive as long.
        return std::shared_ptr<EndOfDayRepository>(
                new EndOfDayRepository(*gateway, ref.watch(reportReadConnectionProvider)),
                [gateway](EndOfDayRepository *repository) { delete repository; });
    }
};

const ProviderFamily<AsyncNotifier<EndOfDayReport>, QDate> endOfDayReportProvider {
    "endOfDayReportProvider",
    [](Ref &ref, const QDate &day) {
        auto repository = ref.watch(endOfDayRepositoryProvider);
        auto report = std::make_shared<AsyncNotifier<EndOfDayReport>>();
        report->load(repository->getReport(QDateTime(day, QTime(0, 0))));
        return report;
    }
};

const Provider<EndOfDayActions> endOfDayActionsProvider {
    "endOfDayActionsProvider",
    [](Ref &ref) {
        return std::make_shared<EndOfDayActions>(ref.container());
    }
};

} // namespace korvane
