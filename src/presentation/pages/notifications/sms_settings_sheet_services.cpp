#include "presentation/pages/notifications/sms_settings_sheet_services.h"

#include "platform/prefs/preferences.h"
#include "platform/serial/serial_port.h"
#include "platform/sms/at_modem_sms_platform.h"
#include "providers/notifications/debt_reminder_providers.h"

namespace korvane {

QCoro::Task<bool> smsSheetHasSimPermissions(Container &container)
{
    co_return container.read(smsControllerProvider)->hasSimPermissions();
}

QCoro::Task<> smsSheetRequestSimPermissions(Container &container)
{
    QCoro::Task<> asking = container.read(smsControllerProvider)->requestSimPermissions();
    co_await std::move(asking);
}

QCoro::Task<std::optional<QList<SmsSettingsSheet::SimCard>>> smsSheetSimCards(Container &container)
{
    QCoro::Task<std::optional<QList<SmsSimCard>>> listing
            = container.read(smsControllerProvider)->getSimCards();
    const std::optional<QList<SmsSimCard>> cards = co_await std::move(listing);
    if (!cards)
        co_return std::nullopt;
    QList<SmsSettingsSheet::SimCard> shown;
    for (const SmsSimCard &card : *cards)
        shown.append({ .subscriptionId = card.subscriptionId,
                       .simSlotIndex = card.simSlotIndex,
                       .displayName = card.displayName.isEmpty()
                               ? std::nullopt
                               : std::optional<QString>(card.displayName) });
    co_return shown;
}

bool smsSheetHostIsAndroid(Container &container)
{
    return container.read(smsControllerProvider)->isAndroid();
}

QString smsSheetModemPort()
{
    return AtModemSmsPlatform::chosenPort();
}

QStringList smsSheetModemPorts()
{
    return SerialPortLister::system().listPorts();
}

void smsSheetSetModemPort(const QString &port)
{
    Preferences::instance().setString(AtModemSmsPlatform::kModemPortKey, port);
}

QCoro::Task<QList<SmsLogEntry>> smsSheetLoadInterruptedLogs(Container &container)
{
    QCoro::Task<QList<SmsLogEntry>> loading
            = container.read(smsControllerProvider)->loadInterruptedLogs();
    co_return co_await std::move(loading);
}

QCoro::Task<SmsResendCounts> smsSheetResendInterruptedLogs(Container &container,
                                                           QList<SmsLogEntry> entries)
{
    QCoro::Task<SmsResendResult> resending
            = container.read(smsControllerProvider)->resendInterruptedLogs(std::move(entries));
    const SmsResendResult result = co_await std::move(resending);
    co_return SmsResendCounts { .failedCount = result.failedCount, .sentCount = result.sentCount };
}

QCoro::Task<> smsSheetDiscardInterruptedLogs(Container &container, QList<SmsLogEntry> entries)
{
    QCoro::Task<> discarding
            = container.read(smsControllerProvider)->discardInterruptedLogs(std::move(entries));
    co_await std::move(discarding);
}

} // namespace korvane
