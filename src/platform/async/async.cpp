#include "platform/async/async.h"
#include "platform/logging/log_categories.h"

#include <QCoro/QCoroTimer>
#include <QDebug>

#include <chrono>

namespace korvane {

QCoro::Task<> delay(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

QCoro::Task<> postedEventsDelivered()
{
    Completer<void> turn;
    // Posted behind what is already waiting for this thread, which is delivered in order.
    QObject here;
    QMetaObject::invokeMethod(
            &here, [turn]() mutable { turn.complete(); }, Qt::QueuedConnection);
    co_await turn.future();
}

QCoro::Task<bool> withTimeout(QCoro::Task<> task, int ms, TimerSource &timers)
{
    Completer<bool> result;
    detail::settleInto(std::move(task), result);
    const auto timer = timers.startSingleShot(ms, [result]() mutable { result.complete(false); });
    co_return co_await result.future();
}

namespace detail {

void TimerDeleter::operator()(QTimer *timer) const
{
    // The timer may be the one whose signal is running now, so it goes on the next turn.
    timer->stop();
    timer->deleteLater();
}

TimeoutTimer startTimeout(int ms, std::function<void()> onTimeout)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(onTimeout));
    timer->start(std::max(ms, 0));
    return TimeoutTimer(timer);
}

void reportLateFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCWarning(lcPlatform).noquote() << "Task failed after its time limit:" << e.what();
    } catch (...) {
        qCWarning(lcPlatform).noquote() << "Task failed after its time limit";
    }
}

} // namespace detail
} // namespace korvane
