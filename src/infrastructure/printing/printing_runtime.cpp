#include "infrastructure/printing/printing_runtime.h"

#include "platform/async/async.h"
#include "platform/logging/log_categories.h"

#include <array>

namespace korvane {

struct PrintingRuntime::State
{
    std::shared_ptr<PrintingRepository> repository;
    std::shared_ptr<PrintQueueCoordinator> coordinator;
    TimerSource *timers = nullptr;
    bool started = false;
    bool processing = false;
    bool rerunRequested = false;
    // A disposed runtime's store may be gone: passes still running end without another look.
    bool disposed = false;
    std::optional<PrintRecoverySummary> recovery;
    std::optional<PrintCoordinatorEvent> lastEvent;
    QString lastError;
    std::unique_ptr<TimerSource::Handle> tick;
    PrintSubscription eventSubscription;
    PrintBroadcast<PrintingRuntimeSnapshot> snapshots;

    TimerSource &timerSource() { return timers ? *timers : TimerSource::system(); }

    PrintingRuntimeSnapshot snapshot() const
    {
        return PrintingRuntimeSnapshot { started, processing, recovery, lastEvent, lastError };
    }
    void publish() { snapshots.add(snapshot()); }
};

namespace {

using RuntimeState = PrintingRuntime::State;

QString runtimeErrorText()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Points the route to another profile; a route that cannot be saved so (its device disabled or
// of the other language) is logged and its kind left as it is, so one bad route does not stop
// printing for the other kinds.
void runtimeRepoint(RuntimeState &state, const PrinterRoute &route, const QString &profileId)
{
    try {
        state.repository->saveRoute(route.copyWith(std::nullopt, profileId));
    } catch (const PrintingConfigurationException &error) {
        qCWarning(lcPrint).noquote()
                << "Print route of" << toName(route.kind) << "left unchanged:" << error.message();
        state.lastError = error.message();
    }
}

void runtimeCheckRoute(RuntimeState &state, PrintDocumentKind kind)
{
    const auto route = state.repository->getRoute(kind);
    if (!route)
        return;
    const auto profiles = state.repository->getDesignProfiles(kind);
    const auto current = std::find_if(profiles.begin(), profiles.end(), [&](const auto &profile) {
        return profile.id == route->designProfileId;
    });
    if (current == profiles.end()) {
        if (profiles.isEmpty())
            throw PrintingConfigurationException(
                    toName(kind) + QStringLiteral(" rotasının tasarım profili bulunamadı."));
        runtimeRepoint(state, *route, profiles.front().id);
        return;
    }
    if (state.coordinator->supportsRenderer(kind, current->rendererVersion))
        return;
    const auto supported = std::find_if(profiles.begin(), profiles.end(), [&](const auto &profile) {
        return state.coordinator->supportsRenderer(kind, profile.rendererVersion);
    });
    if (supported == profiles.end())
        throw PrintingConfigurationException(toName(kind) + QStringLiteral(" rotası için ")
                                             + current->rendererVersion
                                             + QStringLiteral(" renderer kayıtlı değil."));
    runtimeRepoint(state, *route, supported->id);
}

void runtimeCheckRoutes(RuntimeState &state)
{
    constexpr std::array kKinds { PrintDocumentKind::receipt,
                                  PrintDocumentKind::productLabel,
                                  PrintDocumentKind::orderLabel };
    for (const PrintDocumentKind kind : kKinds)
        runtimeCheckRoute(state, kind);
}

QCoro::Task<> runtimeDrainDevice(std::shared_ptr<RuntimeState> state, QString deviceId)
{
    for (int handled = 0; handled < PrintingRuntime::kJobsPerDevicePerPass; ++handled) {
        if (state->disposed)
            co_return;
        try {
            // A call that outlives its limit goes on and keeps the device marked as running in
            // the coordinator, so the next pass skips the device until it ends.
            const auto answered = co_await withTimeout(state->coordinator->processNext(deviceId),
                                                       PrintingRuntime::kJobLimitMs,
                                                       state->timerSource());
            if (!answered || !*answered)
                co_return;
        } catch (...) {
            qCWarning(lcPrint).noquote()
                    << "Print job of" << deviceId << "failed:" << runtimeErrorText();
            co_return;
        }
    }
}

QCoro::Task<> runtimeProcessNow(std::shared_ptr<RuntimeState> state)
{
    if (state->disposed)
        co_return;
    if (state->processing) {
        state->rerunRequested = true;
        co_return;
    }
    state->processing = true;
    state->publish();
    try {
        do {
            state->rerunRequested = false;
            std::vector<QCoro::Task<>> drains;
            for (const PrinterDeviceProfile &device : state->repository->getDevices()) {
                if (device.enabled)
                    drains.push_back(runtimeDrainDevice(state, device.id));
            }
            // The drains started when they were made; this only waits for each to end.
            for (auto &drain : drains)
                co_await drain;
        } while (state->rerunRequested && !state->disposed);
    } catch (...) {
        state->lastError = runtimeErrorText();
    }
    state->processing = false;
    state->publish();
}

void runtimeArmTick(const std::shared_ptr<RuntimeState> &state)
{
    std::weak_ptr<RuntimeState> weak = state;
    state->tick = state->timerSource().startSingleShot(PrintingRuntime::kTickMs, [weak] {
        const auto alive = weak.lock();
        if (!alive || !alive->started)
            return;
        runtimeArmTick(alive);
        runtimeProcessNow(alive);
    });
}

void runtimeStop(RuntimeState &state)
{
    state.started = false;
    state.tick.reset();
    state.eventSubscription.cancel();
    state.publish();
}

QCoro::Task<PrintRecoverySummary> runtimeStart(std::shared_ptr<RuntimeState> state)
{
    if (state->started)
        co_return state->recovery.value_or(PrintRecoverySummary {});
    state->lastError.clear();
    state->started = true;
    state->recovery.reset();
    std::weak_ptr<RuntimeState> weak = state;
    state->eventSubscription
            = state->coordinator->listen([weak](const PrintCoordinatorEvent &event) {
                  if (const auto alive = weak.lock()) {
                      alive->lastEvent = event;
                      alive->publish();
                  }
              });
    std::optional<PrintRecoverySummary> summary;
    std::exception_ptr failure;
    try {
        runtimeCheckRoutes(*state);
        summary = state->coordinator->recoverOnStartup();
        state->recovery = summary;
        state->publish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (summary) {
        co_await runtimeProcessNow(state);
        if (state->started)
            runtimeArmTick(state);
        co_return *summary;
    }
    runtimeStop(*state);
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        state->lastError = runtimeErrorText();
        state->publish();
        throw;
    }
}

} // namespace

PrintingRuntime::PrintingRuntime(std::shared_ptr<PrintingRepository> repository,
                                 std::shared_ptr<PrintQueueCoordinator> coordinator,
                                 TimerSource *timers)
    : m_state(std::make_shared<State>())
{
    m_state->repository = std::move(repository);
    m_state->coordinator = std::move(coordinator);
    m_state->timers = timers;
}

PrintingRuntime::~PrintingRuntime()
{
    dispose();
}

QCoro::Task<PrintRecoverySummary> PrintingRuntime::start()
{
    return runtimeStart(m_state);
}

QCoro::Task<> PrintingRuntime::processNow()
{
    return runtimeProcessNow(m_state);
}

void PrintingRuntime::stop()
{
    runtimeStop(*m_state);
}

void PrintingRuntime::dispose()
{
    if (m_state->snapshots.isClosed())
        return;
    m_state->disposed = true;
    stop();
    m_state->snapshots.close();
}

bool PrintingRuntime::isStarted() const
{
    return m_state->started;
}

PrintingRuntimeSnapshot PrintingRuntime::snapshot() const
{
    return m_state->snapshot();
}

PrintSubscription
PrintingRuntime::listen(std::function<void(const PrintingRuntimeSnapshot &)> listener)
{
    return m_state->snapshots.listen(std::move(listener));
}

} // namespace korvane
