#pragma once

#include "domain/notifications/notification_services.h"
#include "presentation/pages/notifications/sms_settings_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace korvane {

class Container;

// What the notification sheet asks of the SMS side: the SIM permissions and cards of the host
// device, whether it is an Android host, and the log rows whose delivery stayed unclear.
struct SmsResendCounts
{
    int failedCount = 0;
    int sentCount = 0;
};

QCoro::Task<bool> smsSheetHasSimPermissions(Container &container);
QCoro::Task<> smsSheetRequestSimPermissions(Container &container);
// The device's SIM cards, none when the channel answers nothing; fails when the channel does.
QCoro::Task<std::optional<QList<SmsSettingsSheet::SimCard>>> smsSheetSimCards(Container &container);
bool smsSheetHostIsAndroid(Container &container);
// The modem chosen for SMS on this workstation (empty for none), the serial ports to choose
// from, and storing a choice, which the SIM sender uses from its next call.
QString smsSheetModemPort();
QStringList smsSheetModemPorts();
void smsSheetSetModemPort(const QString &port);
QCoro::Task<QList<SmsLogEntry>> smsSheetLoadInterruptedLogs(Container &container);
QCoro::Task<SmsResendCounts> smsSheetResendInterruptedLogs(Container &container,
                                                           QList<SmsLogEntry> entries);
QCoro::Task<> smsSheetDiscardInterruptedLogs(Container &container, QList<SmsLogEntry> entries);

} // namespace korvane
