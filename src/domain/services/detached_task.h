#pragma once

#include "domain/services/error_boundary.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace korvane {

// Lets a task run on without anyone awaiting it ("started, not awaited"). A failure that reaches
// its top is reported by the error boundary under `where` instead of vanishing with the task.
template<typename T>
void runDetached(QCoro::Task<T> task, QString where)
{
    // Parameters by value and no captures: the coroutine owns everything it touches.
    auto guarded = [](QCoro::Task<T> running, QString place) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            ErrorBoundary::reportUnhandledError(
                    ErrorInfo::from(std::current_exception()), QString(), place);
        }
    };
    // Dropping the returned task does not stop the coroutine; it ends by itself.
    guarded(std::move(task), std::move(where));
}

} // namespace korvane
