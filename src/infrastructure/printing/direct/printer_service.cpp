/*
 * Carries finished print documents to a physical printer and decides what to try when one route
 * fails. The public print calls delegate to the receipt and label operations, and the receipt ones
 * return through sendBytes with their bytes. sendBytes picks the printer fields for the job,
 * builds an ordered list of backends and tries them through sendViaBackend until one succeeds. The
 * kind of exception steers this: an ordinary failure moves on to the next backend, while
 * DirectPrintHandedOverError ends the attempts because paper may already carry part of the
 * document.
 */
#include "infrastructure/printing/direct/printer_service.h"

#include "infrastructure/printing/direct/printer_label_ops.h"
#include "infrastructure/printing/direct/printer_receipt_ops.h"
#include "infrastructure/printing/printing_transports.h"
#include "platform/async/completer.h"

#include <QTcpSocket>

namespace korvane {
namespace {

// Keeps an absent value absent; a blank one becomes an empty string, which buildFailoverChain
// treats the same way.
std::optional<QString> printerServiceTrimmed(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

// The names prefix each failure in the error text of sendBytes. The switch has no default, so a
// compiler can warn when a new enumerator is left out; the empty result covers values outside the
// enum.
QString toName(PrinterBackend value)
{
    switch (value) {
    case PrinterBackend::builtIn:
        return QStringLiteral("builtIn");
    case PrinterBackend::network:
        return QStringLiteral("network");
    case PrinterBackend::bluetooth:
        return QStringLiteral("bluetooth");
    case PrinterBackend::usb:
        return QStringLiteral("usb");
    case PrinterBackend::none:
        return QStringLiteral("none");
    }
    return {};
}

PrinterService::PrinterService()
    : PrinterService(Options {})
{ }

PrinterService::PrinterService(Options options)
    : m_options(std::move(options))
{ }

// Looked up on each use: the bridge from the options wins, otherwise the shared default, which
// must exist because it is dereferenced unchecked.
NativePrinterBridge &PrinterService::bridge() const
{
    return m_options.bridge ? *m_options.bridge : *NativePrinterBridge::defaultInstance();
}

// The receipt operations get *this by reference and call sendBytes on it later, so the service
// must stay alive until the returned task finishes.
QCoro::Task<> PrinterService::printOrderReceipt(OrderEntity order,
                                                QList<Json> items,
                                                std::optional<CustomerEntity> customer,
                                                Settings settings,
                                                std::optional<QString> notes,
                                                std::optional<double> paidAmount) const
{
    auto printing = PrinterReceiptOps::printOrderReceiptImpl(*this,
                                                             std::move(order),
                                                             std::move(items),
                                                             std::move(customer),
                                                             std::move(settings),
                                                             std::move(notes),
                                                             paidAmount);
    co_await std::move(printing);
}

QCoro::Task<> PrinterService::printCollectionReceipt(CustomerEntity customer,
                                                     QString paymentMethod,
                                                     QString note,
                                                     Settings settings,
                                                     double amount) const
{
    auto printing = PrinterReceiptOps::printCollectionReceiptImpl(*this,
                                                                  std::move(customer),
                                                                  std::move(paymentMethod),
                                                                  std::move(note),
                                                                  std::move(settings),
                                                                  amount);
    co_await std::move(printing);
}

QCoro::Task<> PrinterService::printOrderLabels(OrderEntity order,
                                               QList<Json> items,
                                               Settings settings,
                                               std::optional<CustomerEntity> customer) const
{
    auto printing = PrinterLabelOps::printOrderLabelsImpl(
            *this, std::move(order), std::move(items), std::move(settings), std::move(customer));
    co_await std::move(printing);
}

// Maps the label printer onto the ordinary printer fields of a copy, so the sending code reads the
// same three fields for both purposes. Receipt settings pass through unchanged.
Settings PrinterService::getSettingsForPurpose(const Settings &settings, PrinterPurpose purpose)
{
    if (purpose == PrinterPurpose::receipt)
        return settings;
    Settings label = settings;
    // A missing label printer becomes an empty string instead of keeping the receipt printer's
    // value, so labels never land on the receipt printer by default.
    label.printerName = settings.labelPrinterName.value_or(QString());
    label.printerIp = settings.labelPrinterIp.value_or(QString());
    // An unset port such as 0 becomes 9100, the usual raw printing port. A value that is too large
    // is kept here and refused later by sendViaTcp.
    label.printerPort = settings.labelPrinterPort < 1 ? 9100 : settings.labelPrinterPort;
    return label;
}

// Either an address or a name is enough. Expects settings already mapped by getSettingsForPurpose,
// since it reads only the ordinary fields.
bool PrinterService::hasPrinter(const Settings &settings)
{
    return (settings.printerIp && !settings.printerIp->isEmpty())
            || (settings.printerName && !settings.printerName->isEmpty());
}

// The receipt builders call this before producing any bytes, so a missing printer is reported as a
// StateError, apart from the AppError of a failed print.
void PrinterService::requirePrinter(const Settings &settings, PrinterPurpose purpose)
{
    if (hasPrinter(getSettingsForPurpose(settings, purpose)))
        return;
    throw StateError(purpose == PrinterPurpose::receipt
                             ? QStringLiteral("Fiş yazıcısı tanımlı değil.")
                             : QStringLiteral("Etiket yazıcısı tanımlı değil."));
}

// Orders the backends to try, network first when an address is set. With an address and the name
// "POS-80" the result is network, then usb; with an address and no name, network alone; with
// neither, usb, where sendViaBackend may supply a default queue.
QList<PrinterBackend> PrinterService::buildFailoverChain(const Settings &settings)
{
    const std::optional<QString> name = printerServiceTrimmed(settings.printerName);
    const std::optional<QString> address = printerServiceTrimmed(settings.printerIp);
    QList<PrinterBackend> chain;
    const bool hasAddress = address && !address->isEmpty();
    if (hasAddress)
        chain.append(PrinterBackend::network);
    // The name "network" marks a printer reached by address alone, so it is not tried as a USB
    // queue. Without an address, usb is added whatever the name is.
    if ((name && !name->isEmpty() && *name != QStringLiteral("network")) || !hasAddress)
        chain.append(PrinterBackend::usb);
    if (chain.isEmpty())
        chain.append(PrinterBackend::none);
    return chain;
}

// Ignores case when matching; an unknown status is returned unchanged, in its original spelling.
QString PrinterService::statusLabel(const QString &status)
{
    const QString key = status.toLower();
    if (key == QStringLiteral("created"))
        return QStringLiteral("Beklemede");
    if (key == QStringLiteral("preparing"))
        return QStringLiteral("Hazirlaniyor");
    if (key == QStringLiteral("ready"))
        return QStringLiteral("Hazir");
    if (key == QStringLiteral("delivered"))
        return QStringLiteral("Teslim Edildi");
    if (key == QStringLiteral("cancelled"))
        return QStringLiteral("Iptal Edildi");
    return status;
}

// Returns at the first backend that succeeds and throws one AppError with the collected reasons
// otherwise. `bytes` is passed by value to each attempt, so a second backend gets the whole
// document again.
QCoro::Task<>
PrinterService::sendBytes(QByteArray bytes, Settings settings, PrintJobKind jobKind) const
{
    const PrinterPurpose purpose
            = jobKind == PrintJobKind::receipt ? PrinterPurpose::receipt : PrinterPurpose::label;
    // Mapped once, before the chain is built, so the choice of backends and the sending itself see
    // the same printer.
    const Settings printer = getSettingsForPurpose(settings, purpose);
    QStringList failures;
    bool handedOver = false;
    for (const PrinterBackend backend : buildFailoverChain(printer)) {
        QString failure;
        try {
            auto sending = sendViaBackend(bytes, backend, printer);
            co_await std::move(sending);
            co_return;
        } catch (const DirectPrintHandedOverError &error) {
            // This handler stands ahead of the general one, which could otherwise catch the error
            // first and let the loop go on to another backend.
            handedOver = true;
            failure = error.message();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        failures.append(toName(backend) + QStringLiteral(": ") + failure);
        // Another backend would print what may already be on paper.
        if (handedOver)
            break;
    }
    // The reasons keep the order of the attempts, for example "network: ... | usb: ...", so the
    // message shows which routes were tried.
    throw AppError(
            (purpose == PrinterPurpose::receipt ? QStringLiteral("Fiş") : QStringLiteral("Etiket"))
            + QStringLiteral(" yazdırılamadı. ") + QStringLiteral("Kuyruğa alınamadı.")
            + QLatin1Char(' ') + failures.join(QStringLiteral(" | ")));
}

// Runs one attempt on one backend. The bridge reports failure as false, which is turned into an
// AppError here so that sendBytes handles every route through exceptions.
QCoro::Task<>
PrinterService::sendViaBackend(QByteArray bytes, PrinterBackend backend, Settings settings) const
{
    NativePrinterBridge &printers = bridge();
    switch (backend) {
    case PrinterBackend::builtIn: {
        auto printing = printers.printSunmiRaw(bytes);
        if (!co_await std::move(printing))
            throw AppError(QStringLiteral("Sunmi print failed"));
        co_return;
    }
    case PrinterBackend::network: {
        // Whitespace around a stored address is removed before the check, so a blank address fails
        // here without opening a socket.
        const QString address = settings.printerIp.value_or(QString()).trimmed();
        if (address.isEmpty())
            throw AppError(QStringLiteral("No printer IP configured"));
        auto sending = sendViaTcp(bytes, address, settings.printerPort);
        co_await std::move(sending);
        co_return;
    }
    case PrinterBackend::bluetooth: {
        // The connection must succeed before the raw print call, which names no device itself.
        auto connecting = printers.connectBluetoothDevice(
                settings.printerName.value_or(QString()).trimmed());
        if (!co_await std::move(connecting))
            throw AppError(QStringLiteral("BT connect failed"));
        auto printing = printers.printBluetoothRaw(bytes);
        if (!co_await std::move(printing))
            throw AppError(QStringLiteral("BT print failed"));
        co_return;
    }
    case PrinterBackend::usb: {
        // "POS-58" stands in only when the name is absent; a name that is present but empty stays
        // empty.
        QString queue
                = settings.printerName ? settings.printerName->trimmed() : QStringLiteral("POS-58");
        // The prefix marks the kind of connection and is not part of the queue name: "usb:POS-80"
        // prints to "POS-80".
        if (queue.startsWith(QStringLiteral("usb:")))
            queue = queue.mid(4);
        auto printing = printers.printUsbRaw(queue, bytes);
        if (!co_await std::move(printing))
            throw AppError(QStringLiteral("USB print failed"));
        co_return;
    }
    case PrinterBackend::none:
        break;
    }
    // Reached for `none` only, since the other cases return or throw.
    throw AppError(QStringLiteral("No printer available"));
}

// Suspends the coroutine without blocking the event loop. The lambda holds its own copy of the
// completer, and completing that copy resumes the wait on `done`. Timers come from the options
// when given, so the delay can be driven by another source than the system clock.
QCoro::Task<> PrinterService::pause(int ms) const
{
    Completer<> done;
    TimerSource &timers = m_options.timers ? *m_options.timers : TimerSource::system();
    const auto handle = timers.startSingleShot(ms, [done]() mutable { done.complete(); });
    co_await done.future();
}

// Sends the document over a plain TCP connection. Only connecting is retried, once; after a
// connection is made, a failure throws DirectPrintHandedOverError, because sending again could
// print the document twice.
QCoro::Task<> PrinterService::sendViaTcp(QByteArray bytes, QString host, int port) const
{
    host = host.trimmed();
    if (host.isEmpty())
        throw AppError(QStringLiteral("Yazıcı IP adresi belirtilmemiş."));
    const QString where = host + QLatin1Char(':') + QString::number(port);
    // Ends with an open bracket, so each use must append the detail and the closing one.
    const QString unreachable
            = QStringLiteral("Yazıcıya ulaşılamadı (") + where
            + QStringLiteral(
                      "). Lütfen yazıcının açık ve aynı ağa bağlı olduğunu kontrol edin. (Detay: ");
    // A stored port outside the range would wrap round to some other port of that host.
    if (port < 1 || port > 65535)
        throw AppError(unreachable + QStringLiteral("Geçersiz port numarası)"));
    // The loop has no end condition of its own: it leaves by return or throw, at the latest on the
    // second pass. An unreachable host therefore costs up to two connect timeouts and one retry
    // delay; 3000 ms and 500 ms would make about 6500 ms.
    for (int attempt = 1;; ++attempt) {
        // A new socket for each attempt, so no state or error from the first carries over. It
        // lives in the coroutine frame, which keeps `raw` valid in the lambdas while they are
        // awaited.
        QTcpSocket socket;
        QTcpSocket *raw = &socket;
        raw->connectToHost(host, quint16(port));
        auto connecting = waitForSocket(raw, m_options.timers, m_options.connectTimeoutMs, [raw] {
            return raw->state() == QAbstractSocket::ConnectedState;
        });
        if (co_await std::move(connecting)) {
            // From the first write on the printer may hold part of the document.
            bool delivered = raw->write(bytes) == bytes.size();
            // If write() took fewer bytes than the document holds, waiting for a flush is
            // pointless and the attempt goes straight to the error below.
            if (delivered) {
                auto flushing
                        = waitForSocket(raw, m_options.timers, m_options.flushTimeoutMs, [raw] {
                              // Zero means the data has left Qt's buffer for the operating system,
                              // not that the printer has received it, so the end of the connection
                              // is checked separately next.
                              return raw->bytesToWrite() == 0;
                          });
                delivered = co_await std::move(flushing);
            }
            bool dropped = false;
            if (delivered) {
                // Success is reported only once this confirms the ending; a false result counts as
                // the printer having dropped the connection.
                auto ending = endTakenWhole(raw, m_options.timers);
                if (co_await std::move(ending))
                    co_return;
                dropped = true;
            }
            // UnknownSocketError is the value a socket holds when no error was recorded, so here
            // it means that the wait ran out. The detail is picked before abort() ends the
            // connection.
            const QString detail = dropped ? QStringLiteral("yazıcı bağlantıyı kesti")
                    : raw->error() == QAbstractSocket::UnknownSocketError
                    ? QStringLiteral("zaman aşımı")
                    : raw->errorString();
            raw->abort();
            throw DirectPrintHandedOverError(
                    QStringLiteral("Yazıcıya veri gönderildi ancak tamamlanamadı (") + where
                    + QStringLiteral(
                            "). Belge kısmen yazdırılmış olabilir; tekrar denenmedi ve başka "
                            "yazıcıya gönderilmedi. (Detay: ")
                    + detail + QLatin1Char(')'));
        }
        // Must be evaluated before abort(), which makes the state unconnected. A socket still
        // connecting with no recorded error has timed out; a refused connection is already
        // unconnected and keeps its own error text.
        const bool timedOut = raw->state() != QAbstractSocket::UnconnectedState
                && raw->error() == QAbstractSocket::UnknownSocketError;
        const QString socketError = raw->errorString();
        raw->abort();
        // Only the second failure is reported, and its kind decides the message; the reason for
        // the first is discarded.
        if (attempt == 2) {
            if (timedOut)
                throw AppError(QStringLiteral("Yazıcı yanıt vermedi (") + where
                               + QStringLiteral("). Zaman aşımı oluştu."));
            throw AppError(unreachable + socketError + QLatin1Char(')'));
        }
        // Reached after the first failure only. It gives a printer that is waking up or still busy
        // with another connection a moment before the second try.
        auto waiting = pause(m_options.retryDelayMs);
        co_await std::move(waiting);
    }
}

} // namespace korvane
