#include "infrastructure/support/async_lock.h"

#include <QTimer>

namespace korvane {
namespace {

// Resumes the awaiting coroutine when its turn comes.
struct Turn
{
    std::deque<std::function<void()>> &waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiters.push_back([handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<void> AsyncLock::acquire()
{
    if (!m_busy) {
        m_busy = true;
        co_return;
    }
    co_await Turn { m_waiters };
}

void AsyncLock::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes on the next turn of the event
    // loop, never inside the finishing action's frame.
    auto next = std::move(m_waiters.front());
    m_waiters.pop_front();
    QTimer::singleShot(0, [next = std::move(next)] { next(); });
}

} // namespace korvane
