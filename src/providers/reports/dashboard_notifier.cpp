#include "providers/reports/dashboard_notifier.h"

#include "domain/services/detached_task.h"
#include "providers/reports/dashboard_providers.h"

namespace korvane {

namespace {

QCoro::Task<> runDashboardLoad(DashboardNotifier *holder,
                               std::shared_ptr<DashboardService> service,
                               std::shared_ptr<DashboardLastValue> last)
{
    const bool kept = co_await holder->load(service->getDashboardData());
    // Only a kept load proves the holder is alive and newest; a failed one keeps the old figures.
    if (kept && holder->state().status() == AsyncValue<DashboardData>::Status::Data)
        last->data = holder->state().value();
}

} // namespace

DashboardNotifier::DashboardNotifier(Ref ref)
    : m_ref(std::move(ref))
{
    if (const auto &previous = m_ref.read(dashboardLastValueProvider)->data)
        setState(Value::loading().copyWithPrevious(Value::data(*previous)));
}

void DashboardNotifier::build()
{
    auto service = m_ref.watch(dashboardServiceProvider);
    auto last = m_ref.read(dashboardLastValueProvider);
    m_ref.onDispose([this] { dropRunningLoads(); });
    runDetached(runDashboardLoad(this, std::move(service), std::move(last)),
                QStringLiteral("dashboardProvider"));
}

} // namespace korvane
