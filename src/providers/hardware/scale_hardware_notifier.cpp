/*
 * Turns the signals of a scale adapter into one published state of reading, raw line, error and
 * connection flag. The constructor starts connect without waiting for it; once the adapter has
 * connected, its three signals are subscribed and each publishes a changed copy of the state.
 * Disposal ends the subscriptions and releases the adapter, and m_disposed keeps a connect that is
 * still waiting from publishing afterwards.
 */
#include "providers/hardware/scale_hardware_notifier.h"

#include "domain/services/detached_task.h"

#include <QPointer>

namespace korvane {

ScaleHardwareState ScaleHardwareState::copyWith(std::optional<ScaleReading> reading,
                                                std::optional<QString> rawFrame,
                                                std::exception_ptr error,
                                                std::optional<bool> connected) const
{
    ScaleHardwareState next;
    // An empty optional means keep, so after a failed read the last reading stays beside the error
    // while connected turns false.
    next.reading = reading ? std::move(reading) : this->reading;
    next.rawFrame = rawFrame ? std::move(rawFrame) : this->rawFrame;
    next.error = std::move(error);
    next.connected = connected.value_or(this->connected);
    return next;
}

ScaleHardwareNotifier::ScaleHardwareNotifier(std::shared_ptr<IScaleAdapter> adapter)
    : StateNotifier(ScaleHardwareState {})
    , m_adapter(std::move(adapter))
{
    runDetached(connect(), QStringLiteral("ScaleHardwareNotifier.connect"));
}

ScaleHardwareNotifier::~ScaleHardwareNotifier()
{
    dispose();
}

QCoro::Task<> ScaleHardwareNotifier::connect()
{
    // The holder may be destroyed while the adapter connects, so self is tested before any member
    // is touched again; the local copy keeps the adapter alive through the wait.
    QPointer<ScaleHardwareNotifier> self(this);
    const std::shared_ptr<IScaleAdapter> adapter = m_adapter;
    try {
        co_await adapter->connect();
        if (!self || m_disposed)
            co_return;
        // Dropping the earlier connections first keeps a second connect call from delivering each
        // signal twice.
        QObject::disconnect(m_readings);
        QObject::disconnect(m_readingErrors);
        m_readings = QObject::connect(
                adapter.get(),
                &IScaleAdapter::readingReceived,
                this,
                [this](const ScaleReading &reading) {
                    setState(state().copyWith(reading, std::nullopt, nullptr, true));
                });
        m_readingErrors = QObject::connect(
                adapter.get(),
                &IScaleAdapter::readingFailed,
                this,
                [this](std::exception_ptr error) {
                    setState(state().copyWith(std::nullopt, std::nullopt, std::move(error), false));
                });
        QObject::disconnect(m_rawFrames);
        m_rawFrames = QObject::connect(
                adapter.get(), &IScaleAdapter::rawFrameReceived, this, [this](const QString &line) {
                    setState(state().copyWith(std::nullopt, line));
                });
        setState(state().copyWith(std::nullopt, std::nullopt, nullptr, true));
    } catch (...) {
        if (self && !m_disposed)
            setState(state().copyWith(std::nullopt, std::nullopt, std::current_exception(), false));
    }
}

void ScaleHardwareNotifier::unsubscribe()
{
    QObject::disconnect(m_readings);
    QObject::disconnect(m_readingErrors);
    QObject::disconnect(m_rawFrames);
}

void ScaleHardwareNotifier::dispose()
{
    // The provider's callback and the destructor can both arrive here; the flag lets the adapter
    // be released once.
    if (m_disposed)
        return;
    m_disposed = true;
    unsubscribe();
    releaseScaleAdapter(m_adapter, false);
}

void releaseScaleAdapter(std::shared_ptr<IScaleAdapter> adapter, bool dispose)
{
    if (!adapter)
        return;
    // The adapter is a parameter and not a capture because the coroutine frame keeps its
    // parameters, while captures die with this local lambda when the function returns.
    auto release = [](std::shared_ptr<IScaleAdapter> held, bool ending) -> QCoro::Task<> {
        if (ending)
            co_await held->dispose();
        else
            co_await held->disconnect();
    };
    runDetached(release(std::move(adapter), dispose), QStringLiteral("IScaleAdapter.release"));
}

} // namespace korvane
