#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <optional>

namespace korvane {

// Runs asynchronous actions strictly one after another, in the order they were handed over.
// A failed action fails only its own caller; the next one still starts.
class AsyncLock
{
public:
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        co_await acquire();
        Release release { this };
        co_return co_await action();
    }

private:
    struct Release
    {
        AsyncLock *lock;
        ~Release() { lock->release(); }
    };

    QCoro::Task<void> acquire();
    void release();

    bool m_busy = false;
    std::deque<std::function<void()>> m_waiters;
};

} // namespace korvane
