#pragma once

// Prints without the print queue: the bytes of a document are built in memory from the shop's
// settings row and sent at once through a short chain of backends (the network printer, then
// the print queue of the same name). Nothing is stored and nothing is retried once the call
// returns. The order screens use it when queueing a document failed.

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/settings.h"
#include "domain/printing/printing_models.h"
#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

// The ways of sending, in this order; the chain only ever picks `network` and `usb`.
enum class PrinterBackend { builtIn, network, bluetooth, usb, none };

QString toName(PrinterBackend value);

// A network printer took bytes of the document and then failed: part of it may be on paper, so
// sending it again, or to another printer, could print it twice.
class DirectPrintHandedOverError : public AppError
{
public:
    using AppError::AppError;
};

class PrinterService
{
public:
    struct Options
    {
        // The bridge to the system's print queues; the process-wide one when null.
        std::shared_ptr<NativePrinterBridge> bridge;
        // Where the connect, flush and retry waits get their timers; the event loop's when null.
        TimerSource *timers = nullptr;
        int connectTimeoutMs = 4000;
        // A printer that stops taking bytes must not hold the call forever.
        int flushTimeoutMs = 5000;
        int retryDelayMs = 400;
    };

    PrinterService();
    explicit PrinterService(Options options);

    QCoro::Task<> printOrderReceipt(OrderEntity order,
                                    QList<Json> items,
                                    std::optional<CustomerEntity> customer,
                                    Settings settings,
                                    std::optional<QString> notes = std::nullopt,
                                    std::optional<double> paidAmount = std::nullopt) const;
    QCoro::Task<> printCollectionReceipt(CustomerEntity customer,
                                         QString paymentMethod,
                                         QString note,
                                         Settings settings,
                                         double amount) const;
    QCoro::Task<> printOrderLabels(OrderEntity order,
                                   QList<Json> items,
                                   Settings settings,
                                   std::optional<CustomerEntity> customer = std::nullopt) const;

    // The settings as the printer of `purpose` sees them: for labels the label printer's name,
    // address and port (9100 below 1) stand in the receipt printer's fields.
    static Settings getSettingsForPurpose(const Settings &settings, PrinterPurpose purpose);
    static bool hasPrinter(const Settings &settings);
    // Throws StateError naming the missing printer; called before any byte is built.
    static void requirePrinter(const Settings &settings, PrinterPurpose purpose);
    static QList<PrinterBackend> buildFailoverChain(const Settings &settings);
    // The ASCII label an order's status prints with; any other status as it is.
    static QString statusLabel(const QString &status);

    // Sends once through the chain of the kind's printer; fails with every backend's failure.
    QCoro::Task<> sendBytes(QByteArray bytes,
                            Settings settings,
                            PrintJobKind jobKind = PrintJobKind::receipt) const;
    QCoro::Task<> sendViaBackend(QByteArray bytes, PrinterBackend backend, Settings settings) const;
    QCoro::Task<> sendViaTcp(QByteArray bytes, QString host, int port) const;

    NativePrinterBridge &bridge() const;

private:
    QCoro::Task<> pause(int ms) const;

    Options m_options;
};

} // namespace korvane
