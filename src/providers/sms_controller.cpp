/*
 * Passes a customer's debt reminder on to the reminder service and returns that service's result
 * unchanged.
 */
#include "providers/sms_controller.h"

#include "providers/debt_reminder_providers.h"

namespace korvane {

SmsController::SmsController(Ref ref)
    : m_ref(std::move(ref))
{ }

QCoro::Task<DebtReminderResult>
SmsController::sendCustomerDebtReminder(QString channel,
                                        CustomerEntity customer,
                                        Settings settings,
                                        std::optional<QString> statementLink)
{
    // The service is looked up on every call, and this local pointer keeps it alive until the send
    // has finished.
    const std::shared_ptr<DebtReminderService> service = m_ref.read(debtReminderServiceProvider);
    co_return co_await service->sendReminderToCustomer(
            std::move(channel), std::move(customer), std::move(settings), std::move(statementLink));
}

} // namespace korvane
