#pragma once

#include "infrastructure/notifications/debt_reminder_service.h"
#include "platform/container/ref.h"
#include "platform/sms/sms_platform.h"

#include <QList>

namespace korvane {

struct SmsResendResult
{
    int failedCount = 0;
    int sentCount = 0;

    bool operator==(const SmsResendResult &) const = default;
};

// The SMS actions of the screens: SIM permissions and cards, the queue, balance reminders and
// the delivery-log rows a stopped program left interrupted. Holds no state; it reads the
// providers at each call.
class SmsController
{
public:
    explicit SmsController(Ref ref);

    bool hasSimPermissions() const;
    QCoro::Task<> requestSimPermissions();
    QCoro::Task<std::optional<QList<SmsSimCard>>> getSimCards();
    bool isAndroid() const;
    QCoro::Task<> queueSms(QString phone, QString message);

    // `statementLink` none: the reminder goes out without the link line.
    QCoro::Task<DebtReminderResult> sendCustomerDebtReminder(QString channel,
                                                             CustomerEntity customer,
                                                             Settings settings,
                                                             std::optional<QString> statementLink
                                                             = std::nullopt);

    // Rows left `sending` become `interrupted`; then the interrupted rows, oldest first.
    QCoro::Task<QList<SmsLogEntry>> loadInterruptedLogs();
    QCoro::Task<> discardInterruptedLogs(QList<SmsLogEntry> entries);
    // Sends each again, one after another, updating its own row.
    QCoro::Task<SmsResendResult> resendInterruptedLogs(QList<SmsLogEntry> entries);

private:
    Ref m_ref;
};

} // namespace korvane
