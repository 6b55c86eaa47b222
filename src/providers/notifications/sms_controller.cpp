#include "providers/notifications/sms_controller.h"

#include "infrastructure/notifications/sms_log_repository.h"
#include "infrastructure/notifications/sms_service.h"
#include "platform/clock/clock.h"
#include "providers/notifications/debt_reminder_providers.h"

namespace korvane {
namespace {

std::shared_ptr<SmsService> smsControllerSender(const Ref &ref)
{
    return std::dynamic_pointer_cast<SmsService>(ref.read(smsServiceProvider));
}

} // namespace

SmsController::SmsController(Ref ref)
    : m_ref(std::move(ref))
{ }

bool SmsController::hasSimPermissions() const
{
    const std::shared_ptr<SmsService> sender = smsControllerSender(m_ref);
    return sender && sender->hasSimPermissions();
}

QCoro::Task<> SmsController::requestSimPermissions()
{
    if (const std::shared_ptr<SmsService> sender = smsControllerSender(m_ref))
        co_await sender->requestSimPermissions();
}

QCoro::Task<std::optional<QList<SmsSimCard>>> SmsController::getSimCards()
{
    const std::shared_ptr<SmsService> sender = smsControllerSender(m_ref);
    if (!sender)
        co_return std::nullopt;
    co_return co_await sender->getSimCards();
}

bool SmsController::isAndroid() const
{
    const std::shared_ptr<SmsService> sender = smsControllerSender(m_ref);
    return sender && sender->isAndroid();
}

QCoro::Task<> SmsController::queueSms(QString phone, QString message)
{
    m_ref.read(smsServiceProvider)->queueSms(phone, message);
    co_return;
}

QCoro::Task<DebtReminderResult>
SmsController::sendCustomerDebtReminder(QString channel,
                                        CustomerEntity customer,
                                        Settings settings,
                                        std::optional<QString> statementLink)
{
    const std::shared_ptr<DebtReminderService> service = m_ref.read(debtReminderServiceProvider);
    co_return co_await service->sendReminderToCustomer(
            std::move(channel), std::move(customer), std::move(settings), std::move(statementLink));
}

QCoro::Task<QList<SmsLogEntry>> SmsController::loadInterruptedLogs()
{
    const auto logs
            = std::dynamic_pointer_cast<SmsLogRepository>(m_ref.read(smsLogRepositoryProvider));
    if (!logs)
        co_return QList<SmsLogEntry>();
    logs->resetStuckJobs();
    co_return logs->getUnknownLogs();
}

QCoro::Task<> SmsController::discardInterruptedLogs(QList<SmsLogEntry> entries)
{
    const std::shared_ptr<ISmsLogRepository> logs = m_ref.read(smsLogRepositoryProvider);
    for (const SmsLogEntry &entry : entries)
        logs->updateStatus(entry.id, SmsLogStatus::cancelled);
    co_return;
}

QCoro::Task<SmsResendResult> SmsController::resendInterruptedLogs(QList<SmsLogEntry> entries)
{
    SmsResendResult result;
    if (entries.isEmpty())
        co_return result;
    const std::shared_ptr<ISmsLogRepository> logs = m_ref.read(smsLogRepositoryProvider);
    const std::shared_ptr<ISmsService> sms = m_ref.read(smsServiceProvider);
    for (const SmsLogEntry &entry : entries) {
        logs->updateStatus(entry.id, SmsLogStatus::sending);
        if (co_await sms->sendSms(entry.phone, entry.message)) {
            logs->updateStatus(entry.id, SmsLogStatus::sent, Clock::instance().now());
            ++result.sentCount;
        } else {
            logs->updateStatus(
                    entry.id, SmsLogStatus::failed, std::nullopt, QStringLiteral("Resend failed"));
            ++result.failedCount;
        }
    }
    co_return result;
}

} // namespace korvane
