#pragma once

#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/clock/clock.h"

#include <functional>

namespace korvane {

// Counts the writes in flight so the lock can report them; refuses a write whose permission
// test fails before anything of it runs.
class InFlightTransactionDrainer
{
public:
    int activeCount() const { return m_active; }

    template<typename Write>
    auto runTrackedWrite(Write &&write,
                         const std::function<bool()> &isPermitted,
                         const std::function<CutoffMaintenancePhase()> &currentPhase,
                         const QString &source,
                         const QString &target) -> decltype(write())
    {
        if (!isPermitted()) {
            throw CutoffMaintenanceActiveException(
                    CutoffMaintenanceActiveException::kWriteRefusedMessage,
                    currentPhase(),
                    source + QLatin1Char(':') + target,
                    Clock::instance().now());
        }
        ++m_active;
        struct Lower
        {
            int &count;
            ~Lower() { count = count - 1 < 1 ? 0 : count - 1; }
        } lower { m_active };
        return write();
    }

private:
    int m_active = 0;
};

} // namespace korvane
