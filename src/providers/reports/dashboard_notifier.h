#pragma once

#include "domain/models/dashboard_models.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <memory>
#include <optional>

namespace korvane {

// The figures of the last finished dashboard load. It outlives each dashboard holder, so a
// holder made after an invalidation starts from them and the home screen keeps showing them
// until the new ones arrive.
struct DashboardLastValue
{
    std::optional<DashboardData> data;
};

// The home dashboard: loaded once and kept until something invalidates it. A holder disposed
// while it loads (a later invalidation) drops its result, so the newest load alone is kept.
class DashboardNotifier : public AsyncNotifier<DashboardData>
{
public:
    explicit DashboardNotifier(Ref ref);

    // Takes the service (watched) and starts the load. The provider runs it once.
    void build();

private:
    Ref m_ref;
};

} // namespace korvane
