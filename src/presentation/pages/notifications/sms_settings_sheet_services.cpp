#include "presentation/pages/notifications/sms_settings_sheet_services.h"

#include "platform/errors/app_error.h"

namespace korvane {

// The desktop has no SIM sender: no permissions, no cards, no Android host, and no SMS log rows
// of its own yet.
QCoro::Task<bool> smsSheetHasSimPermissions(Container &)
{
    co_return false;
}

QCoro::Task<> smsSheetRequestSimPermissions(Container &)
{
    co_return;
}

QCoro::Task<std::optional<QList<SmsSettingsSheet::SimCard>>> smsSheetSimCards(Container &)
{
    throw AppError(QStringLiteral("Bu cihazda SIM ile SMS gönderimi yok"));
    co_return std::nullopt;
}

bool smsSheetHostIsAndroid(Container &)
{
    return false;
}

QCoro::Task<QList<SmsLogEntry>> smsSheetLoadInterruptedLogs(Container &)
{
    co_return QList<SmsLogEntry>();
}

QCoro::Task<SmsResendCounts> smsSheetResendInterruptedLogs(Container &, QList<SmsLogEntry> entries)
{
    co_return SmsResendCounts { .failedCount = int(entries.size()), .sentCount = 0 };
}

QCoro::Task<> smsSheetDiscardInterruptedLogs(Container &, QList<SmsLogEntry>)
{
    co_return;
}

} // namespace korvane
