#pragma once

// The one place the program talks to the operating system's printing: RAW jobs to a print queue,
// the default queue and the list of queues. Bluetooth and built-in printers do not exist on a
// desktop, so their entry points answer false or an empty list.

#include "platform/async/timer_source.h"
#include "platform/spooler/print_spooler.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

// What became of one RAW job.
enum class RawPrintOutcome {
    accepted,
    // Nothing reached the spooler: sending again cannot print twice.
    refused,
    // Part of the bytes, or all of them without the spooler's confirmation, may be spooled.
    uncertain,
    // The default printer was asked for and the spooler has none, nor any queue.
    noPrinter,
};

class NativePrinterBridge
{
public:
    struct Options
    {
        // The spooler's own command-line client, by its full path so the search path cannot
        // put another program in its place.
        QString fallbackProgram = QStringLiteral("/usr/bin/lp");
        int fallbackTimeoutMs = 10000;
        // Where the fallback's time limit gets its timer; the event loop's when null.
        TimerSource *timers = nullptr;
    };

    explicit NativePrinterBridge(std::shared_ptr<PrintSpooler> spooler);
    NativePrinterBridge(std::shared_ptr<PrintSpooler> spooler, Options options);

    // The process-wide bridge over the system spooler.
    static std::shared_ptr<NativePrinterBridge> defaultInstance();

    // The RAW entry point: true when the spooler accepted the whole job.
    QCoro::Task<bool> printUsbRaw(QString printerName, QByteArray bytes);
    // The same, telling a refusal (nothing spooled) from an uncertain outcome.
    QCoro::Task<RawPrintOutcome> printRaw(QString printerName, QByteArray bytes);

    // The default queue, or none. Asks the spooler directly (a local, short call).
    std::optional<QString> getDefaultWindowsPrinter();
    QStringList getWindowsPrinters();
    // The queue a configured name stands for: the default-printer aliases (and an empty name)
    // become the default queue, else the first queue; other names stay as they are.
    QString resolvePrinterName(const QString &printerName);

    QCoro::Task<bool> hasSunmiPrinter();
    QCoro::Task<QList<QMap<QString, QString>>> scanBluetoothDevices();
    QCoro::Task<bool> connectBluetoothDevice(QString address);
    QCoro::Task<bool> printBluetoothRaw(QByteArray bytes);
    QCoro::Task<bool> printSunmiRaw(QByteArray bytes);

private:
    enum class DirectResult { accepted, notStarted, refused, uncertain, noPrinter };

    // Whether `printerName` stands for the spooler's default printer (empty, or an alias).
    static bool namesDefaultPrinter(const QString &printerName);

    static QString resolveQueue(PrintSpooler &spooler, const QString &printerName);
    // The queue a default-printer alias stands for; nothing when the spooler has no printer.
    static std::optional<QString> foundQueue(PrintSpooler &spooler, const QString &printerName);
    // Runs on a worker thread, default-printer lookup included: the spooler calls block.
    static DirectResult printDirect(PrintSpooler &spooler, QString printerName, QByteArray bytes);
    QCoro::Task<bool> printThroughFallback(QString printerName, QByteArray bytes);

    std::shared_ptr<PrintSpooler> m_spooler;
    Options m_options;
};

} // namespace korvane
