#pragma once

#include "domain/printing/print_broadcast.h"
#include "domain/printing/print_queue_coordinator.h"
#include "domain/printing/printing_repository.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class TimerSource;

// What the runtime is doing, for whoever watches it.
struct PrintingRuntimeSnapshot
{
    bool started = false;
    bool processing = false;
    std::optional<PrintRecoverySummary> recovery;
    std::optional<PrintCoordinatorEvent> lastEvent;
    QString lastError;
};

// Keeps the print queue moving: on start it checks the routes, recovers the jobs the previous
// run left half done and drains every enabled printer; then it drains again every 2 s and
// whenever asked. One pass at a time; a request during a pass makes it run once more.
class PrintingRuntime
{
public:
    static constexpr int kTickMs = 2000;
    static constexpr int kJobsPerDevicePerPass = 20;
    static constexpr int kJobLimitMs = 20000;

    // `timers` runs the tick and the per-job limit (the event loop's timers unless given) and
    // must outlive the runtime.
    PrintingRuntime(std::shared_ptr<PrintingRepository> repository,
                    std::shared_ptr<PrintQueueCoordinator> coordinator,
                    TimerSource *timers = nullptr);
    ~PrintingRuntime();

    QCoro::Task<PrintRecoverySummary> start();
    // One drain pass, repeated while requests arrive during it; during a pass it only asks for
    // the repeat and completes at once. Never fails.
    QCoro::Task<> processNow();
    void stop();
    // Stops and closes the snapshot stream.
    void dispose();

    bool isStarted() const;
    PrintingRuntimeSnapshot snapshot() const;
    PrintSubscription listen(std::function<void(const PrintingRuntimeSnapshot &)> listener);

    struct State;

private:
    // Shared with running passes, which may outlive a disposed runtime.
    std::shared_ptr<State> m_state;
};

} // namespace korvane
