#pragma once

#include "domain/printing/print_broadcast.h"
#include "domain/printing/printing_engine.h"
#include "domain/printing/printing_repository.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace korvane {

class TimerSource;

// Takes one printer's next due job from the store, renders it, sends the bytes through the
// transport its snapshot names, writes the outcome back and announces each step. At most one job
// per device is handled at a time.
class PrintQueueCoordinator
{
public:
    static constexpr int kSendLimitMs = 15000;

    // `timers` measures the send limit (the event loop's timers unless given) and must outlive
    // the coordinator.
    PrintQueueCoordinator(std::vector<std::shared_ptr<PrintRenderer>> renderers,
                          std::shared_ptr<PrintingRepository> repository,
                          std::vector<std::shared_ptr<PrintTransport>> transports,
                          TimerSource *timers = nullptr);
    ~PrintQueueCoordinator();

    // True when a job of the device was claimed and handled (whatever became of it); false when
    // the device is being handled already or has no due job.
    QCoro::Task<bool> processNext(QString deviceId);
    bool supportsRenderer(PrintDocumentKind kind, const QString &rendererVersion) const;
    PrintRecoverySummary recoverOnStartup();

    PrintSubscription listen(std::function<void(const PrintCoordinatorEvent &)> listener);
    // Closes the event stream; later events are dropped. No job is claimed afterwards, and an
    // attempt still running writes nothing more: its job is left for `recoverOnStartup`.
    void dispose();

    struct State;

private:
    // Shared with running calls, which may outlive a disposed coordinator.
    std::shared_ptr<State> m_state;
};

} // namespace korvane
