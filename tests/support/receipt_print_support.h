#pragma once

#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "presentation/widgets/app_notification_host.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QStringList>

namespace korvane::test {

// Every notice `host` shows or keeps waiting, in order.
inline QStringList notificationTexts(const AppNotificationHost &host)
{
    QStringList texts;
    if (host.shown())
        texts << host.shown()->text;
    for (const AppNotification &waiting : host.waiting())
        texts << waiting.text;
    return texts;
}

// Whether `host` shows or keeps `text` within ten seconds.
inline bool noticedOn(const AppNotificationHost &host, const QString &text)
{
    return waitUntil([&] { return notificationTexts(host).contains(text); }, 10000);
}

// Sends the shop's receipts to the raw printer at `port` on this workstation.
inline void routeReceiptsToPort(SqlitePrintingRepository &printers, quint16 port, const QDateTime &now)
{
    PrinterDeviceProfile device;
    device.id = QStringLiteral("counter");
    device.name = device.id;
    device.language = PrinterLanguage::escPos;
    device.transport = PrinterTransportKind::tcp;
    device.transportConfig = Json { { "host", "127.0.0.1" }, { "port", int(port) } };
    device.enabled = true;
    device.createdAt = now;
    device.updatedAt = now;
    printers.saveDevice(device);
    printers.saveRoute(PrinterRoute { PrintDocumentKind::receipt, device.id,
                                      QStringLiteral("receipt-default-v1"), now });
}

} // namespace korvane::test
