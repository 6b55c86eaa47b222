#pragma once

#include "infrastructure/services/debt_reminder_service.h"
#include "platform/container/ref.h"

namespace korvane {

// The notification screens' state holder; the balance reminder dialog reaches the reminder
// service through it.
class SmsController
{
public:
    explicit SmsController(Ref ref);

    QCoro::Task<DebtReminderResult> sendCustomerDebtReminder(QString channel,
                                                             CustomerEntity customer,
                                                             Settings settings,
                                                             std::optional<QString> statementLink);

private:
    Ref m_ref;
};

} // namespace korvane
