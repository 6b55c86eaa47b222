#pragma once

#include "domain/hardware/hardware_failure.h"
#include "support/await_task.h"

#include <QString>

namespace korvane::test {

// The text form ("CODE: message") of the HardwareFailure a task ends with; "no failure" when it
// succeeds and the type's name for any other error, so a table shows what went wrong.
template<typename T>
QString hardwareFailureOf(QCoro::Task<T> task, int timeoutMs = 5000)
{
    try {
        awaitTask(std::move(task), timeoutMs);
    } catch (const HardwareFailure &failure) {
        return failure.message();
    } catch (const std::exception &other) {
        return QStringLiteral("other error: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no failure");
}

} // namespace korvane::test
