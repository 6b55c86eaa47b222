#pragma once

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/physical_card_payment_service.h"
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

// The cashier looking at the terminal's display when asked about an undecided attempt: answers
// as the test says and remembers what was asked.
class CashierAtTheTerminal final : public ICardChargeQuestion
{
public:
    explicit CashierAtTheTerminal(std::optional<bool> says = std::nullopt)
        : answer(says)
    { }

    std::optional<bool> answer;
    std::vector<UndecidedCardPayment> asked;

    QCoro::Task<std::optional<bool>> ask(UndecidedCardPayment payment) override
    {
        asked.push_back(payment);
        co_return answer;
    }
};

} // namespace korvane::test
