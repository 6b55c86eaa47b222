#include "domain/printing/print_queue_coordinator.h"

#include "platform/async/async.h"
#include "platform/errors/format_error.h"
#include "platform/json/json.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

namespace korvane {

struct PrintQueueCoordinator::State
{
    std::vector<std::shared_ptr<PrintRenderer>> renderers;
    std::shared_ptr<PrintingRepository> repository;
    std::vector<std::shared_ptr<PrintTransport>> transports;
    TimerSource *timers = nullptr;
    PrintBroadcast<PrintCoordinatorEvent> events;
    QSet<QString> running;
    // Set when the owner goes away: the store may be gone with it, so no attempt touches it
    // again and a job caught half way is left for the start-up recovery.
    bool disposed = false;

    void announce(PrintCoordinatorEventType type, const QString &message, const QString &jobId)
    {
        events.add(PrintCoordinatorEvent { type, message, jobId });
    }
};

namespace {

using CoordinatorState = PrintQueueCoordinator::State;

// Keeps the device marked as handled until the call ends, however it ends.
class CoordinatorRunningDevice
{
public:
    CoordinatorRunningDevice(std::shared_ptr<CoordinatorState> state, QString deviceId)
        : m_state(std::move(state))
        , m_deviceId(std::move(deviceId))
    {
        m_state->running.insert(m_deviceId);
    }
    ~CoordinatorRunningDevice() { m_state->running.remove(m_deviceId); }
    CoordinatorRunningDevice(const CoordinatorRunningDevice &) = delete;
    CoordinatorRunningDevice &operator=(const CoordinatorRunningDevice &) = delete;

private:
    std::shared_ptr<CoordinatorState> m_state;
    QString m_deviceId;
};

PrinterTransportKind coordinatorSnapshotKind(const PrintJobRecord &job, Json &config)
{
    const auto snapshot = json::parse(job.transportSnapshotJson.toUtf8());
    if (!snapshot || !snapshot->is_object())
        throw FormatError(QStringLiteral("Transport snapshot is not a JSON object"),
                          job.transportSnapshotJson);
    const auto kindValue = snapshot->find("kind");
    const auto kind = kindValue != snapshot->end() && kindValue->is_string()
            ? parsePrinterTransportKind(kindValue->get<QString>())
            : std::nullopt;
    if (!kind)
        throw FormatError(QStringLiteral("Transport snapshot names no transport kind"),
                          job.transportSnapshotJson);
    const auto configValue = snapshot->find("config");
    if (configValue == snapshot->end() || configValue->is_null())
        config = Json::object();
    else if (configValue->is_object())
        config = *configValue;
    else
        throw FormatError(QStringLiteral("Transport snapshot config is not an object"),
                          job.transportSnapshotJson);
    return *kind;
}

// Exactly one registered part must accept; two would make the choice depend on registration
// order, which the wiring never allows.
template<typename Part, typename Accepts>
std::shared_ptr<Part> coordinatorSinglePart(const std::vector<std::shared_ptr<Part>> &parts,
                                            Accepts accepts,
                                            const QString &what)
{
    std::shared_ptr<Part> found;
    for (const auto &part : parts) {
        if (!accepts(*part))
            continue;
        if (found)
            throw StateError(QStringLiteral("More than one ") + what
                             + QStringLiteral(" accepts the job"));
        found = part;
    }
    return found;
}

// Ends the attempt after a failure and announces it. The announced type follows what became of
// the job, so a fifth retryable failure, which ends the job, is announced as failed.
void coordinatorEndInFailure(CoordinatorState &state,
                             const PrintJobRecord &job,
                             const QString &code,
                             const QString &message,
                             bool retryable)
{
    state.repository->markAttemptFailed(job.id, code, message, retryable);
    const auto after = state.repository->getJob(job.id);
    const bool waiting = after && after->state == PrintJobState::retryWait;
    state.announce(waiting ? PrintCoordinatorEventType::retryScheduled
                           : PrintCoordinatorEventType::failed,
                   message,
                   job.id);
}

QCoro::Task<bool> coordinatorProcess(std::shared_ptr<CoordinatorState> state, QString deviceId)
{
    if (state->disposed || state->running.contains(deviceId))
        co_return false;
    CoordinatorRunningDevice running(state, deviceId);

    const auto claimed = state->repository->claimNext(deviceId);
    if (!claimed)
        co_return false;
    const PrintJobRecord job = *claimed;
    state->announce(PrintCoordinatorEventType::claimed, QStringLiteral("İş işleniyor."), job.id);

    std::exception_ptr failure;
    try {
        const auto renderer = coordinatorSinglePart(
                state->renderers,
                [&](const PrintRenderer &r) { return r.supports(job.kind, job.rendererVersion); },
                QStringLiteral("renderer"));
        if (!renderer) {
            state->repository->markAttemptFailed(job.id,
                                                 QStringLiteral("renderer_not_found"),
                                                 job.rendererVersion
                                                         + QStringLiteral(" renderer bulunamadı."),
                                                 false);
            state->announce(PrintCoordinatorEventType::failed,
                            QStringLiteral("Renderer bulunamadı."),
                            job.id);
            co_return true;
        }
        const RenderedPrintDocument document = co_await renderer->renderAsync(job);
        if (state->disposed)
            co_return true;
        const QString checksum = QString::fromLatin1(
                QCryptographicHash::hash(document.bytes(), QCryptographicHash::Sha256).toHex());
        state->repository->markRendered(job.id, checksum);
        state->announce(PrintCoordinatorEventType::rendered, QStringLiteral("Belge oluşturuldu."), job.id);

        Json config;
        const PrinterTransportKind kind = coordinatorSnapshotKind(job, config);
        const auto transport = coordinatorSinglePart(
                state->transports,
                [&](const PrintTransport &t) { return t.supports(kind); },
                QStringLiteral("transport"));
        if (!transport)
            throw PrintTransportException(QStringLiteral("transport_not_found"),
                                          toName(kind) + QStringLiteral(" transport bulunamadı."));

        auto control = std::make_shared<PrintSendControl>();
        TimerSource &timers = state->timers ? *state->timers : TimerSource::system();
        const auto observation = co_await withTimeout(
                transport->send(document.bytes(), config, job.copies, control),
                PrintQueueCoordinator::kSendLimitMs,
                timers);
        if (state->disposed)
            co_return true;
        if (!observation) {
            const QString message = QStringLiteral("Yazıcı yanıt vermedi (15 saniye zaman aşımı).");
            // A send that never started is withdrawn and retried; one that may have put bytes
            // on paper is left for a person, since sending again could print twice.
            if (control->withdraw())
                throw PrintTransportException(QStringLiteral("transport_timeout"), message, true);
            throw PrintTransportException(
                    QStringLiteral("transport_timeout"), message, false, true);
        }
        state->repository->markDelivered(job.id, observation->toJson());
        state->announce(PrintCoordinatorEventType::delivered,
                        QStringLiteral("İş yazıcıya teslim edildi."),
                        job.id);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (state->disposed)
        co_return true;
    // Ending the attempt may fail too (the job moved on); that failure goes to the caller.
    try {
        std::rethrow_exception(failure);
    } catch (const PrintTransportException &error) {
        if (error.deliveryUncertain()) {
            state->repository->markDeliveryUncertain(job.id, error.message());
            state->announce(
                    PrintCoordinatorEventType::awaitingUserCheck, error.message(), job.id);
        } else {
            coordinatorEndInFailure(
                    *state, job, error.errorCode(), error.message(), error.retryable());
        }
    } catch (const std::exception &error) {
        // Only a transport says a failure is worth retrying, through its own exception type;
        // any other error is the job's data or setup, whatever its message says (a product
        // named "network down" is no network fault).
        coordinatorEndInFailure(*state,
                                job,
                                QStringLiteral("render_failed"),
                                QString::fromUtf8(error.what()),
                                false);
    } catch (...) {
        coordinatorEndInFailure(*state,
                                job,
                                QStringLiteral("render_failed"),
                                QStringLiteral("Unknown error"),
                                false);
    }
    co_return true;
}

} // namespace

PrintQueueCoordinator::PrintQueueCoordinator(
        std::vector<std::shared_ptr<PrintRenderer>> renderers,
        std::shared_ptr<PrintingRepository> repository,
        std::vector<std::shared_ptr<PrintTransport>> transports,
        TimerSource *timers)
    : m_state(std::make_shared<State>())
{
    m_state->renderers = std::move(renderers);
    m_state->repository = std::move(repository);
    m_state->transports = std::move(transports);
    m_state->timers = timers;
}

PrintQueueCoordinator::~PrintQueueCoordinator()
{
    dispose();
}

QCoro::Task<bool> PrintQueueCoordinator::processNext(QString deviceId)
{
    return coordinatorProcess(m_state, std::move(deviceId));
}

bool PrintQueueCoordinator::supportsRenderer(PrintDocumentKind kind,
                                             const QString &rendererVersion) const
{
    return std::any_of(
            m_state->renderers.begin(), m_state->renderers.end(), [&](const auto &renderer) {
                return renderer->supports(kind, rendererVersion);
            });
}

PrintRecoverySummary PrintQueueCoordinator::recoverOnStartup()
{
    return m_state->repository->recoverInterruptedJobs();
}

PrintSubscription
PrintQueueCoordinator::listen(std::function<void(const PrintCoordinatorEvent &)> listener)
{
    return m_state->events.listen(std::move(listener));
}

void PrintQueueCoordinator::dispose()
{
    m_state->disposed = true;
    m_state->events.close();
}

} // namespace korvane
