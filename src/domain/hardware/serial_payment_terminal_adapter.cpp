/*
 * Drives card sales over a serial line and checks whether the port can be used at all. sale()
 * opens the port, lets saleOnPort() run the exchange, and closes the port after a result as well
 * as after a failure. saleOnPort() writes one framed JSON request, then waits on a single
 * completer that the reply, a read error and the time limit all report to. Failures that already
 * carry a POS_ code pass through sale() as they are, and other standard exceptions from the
 * exchange are wrapped there.
 */
#include "domain/hardware/serial_payment_terminal_adapter.h"

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/pax_frame.h"
#include "domain/hardware/terminal_messages.h"
#include "platform/async/completer.h"

#include <optional>

namespace korvane {

namespace {

// How long one blocking read waits before the reader checks whether it should stop.
constexpr int kPaxReadSliceMs = 100;

// Substitutes a fixed text when the library gives none, since callers append the result after a
// colon or inside a sentence.
QString paxLibraryMessage(const SerialPortError &error)
{
    return error.message().isEmpty() ? QStringLiteral("Port açılamadı") : error.message();
}

// Raised by the sale's time limit. As a HardwareFailure it keeps its code on the way out of
// sale(), unlike a SerialPortError from the reader, which is wrapped there.
HardwareFailure paxTimeout()
{
    return HardwareFailure(QStringLiteral("POS_TIMEOUT"),
                           QStringLiteral("POS işlem zaman aşımına uğradı (Kart okutulmadı veya "
                                          "yanıt alınamadı)."));
}

} // namespace

// The timer source and the port lister are borrowed: only their addresses are kept, so both must
// outlive the adapter.
SerialPaymentTerminalAdapter::SerialPaymentTerminalAdapter(Settings settings,
                                                           TimerSource &timers,
                                                           const SerialPortLister &lister)
    : m_settings(std::move(settings))
    , m_timers(&timers)
    , m_lister(&lister)
{ }

SerialPortSettings SerialPaymentTerminalAdapter::lineSettings() const
{
    return SerialPortSettings { m_settings.baudRate, 8, 1, SerialParity::none };
}

QCoro::Task<TerminalCapabilities> SerialPaymentTerminalAdapter::probe()
{
    const QString name = m_settings.serialPort;
    // Looked up in the system's list before opening, so that an absent port and a busy one end in
    // different codes.
    if (!m_lister->listPorts().contains(name))
        throw HardwareFailure(QStringLiteral("POS_PORT_NOT_FOUND"),
                              name
                                      + QStringLiteral(" seri portu sistemde bulunamadı. Aygıt "
                                                       "Yöneticisi'ni kontrol edin."));
    {
        // A listed port the library does not know (unplugged since the listing) is as unusable
        // as a busy one.
        std::optional<SerialPort> port;
        try {
            port.emplace(name);
            port->openReadWrite();
        } catch (const SerialPortError &error) {
            throw HardwareFailure(QStringLiteral("POS_PORT_BUSY"),
                                  name + QStringLiteral(" açılamadı (Port meşgul veya sürücü "
                                                        "hatası): ")
                                          + paxLibraryMessage(error));
        }
        port->configure(lineSettings());
        port->close();
    }
    const QString vendor = m_settings.vendor;
    TerminalCapabilities capabilities;
    // An empty vendor or exactly "generic" is shown as "PAX"; other names are upper-cased. The
    // comparison is case-sensitive, so "Generic" comes out as "GENERIC".
    capabilities.vendor = vendor.isEmpty() || vendor == QLatin1String("generic")
            ? QStringLiteral("PAX")
            : vendor.toUpper();
    capabilities.model = QStringLiteral("D230 (") + name + QStringLiteral(")");
    // Fixed values, not answers from the device: getting here means only that the port was opened,
    // configured and closed.
    capabilities.paired = true;
    capabilities.saleSupported = true;
    co_return capabilities;
}

QCoro::Task<TerminalPaymentResult> SerialPaymentTerminalAdapter::sale(PaymentRequest request)
{
    const QString name = m_settings.serialPort;
    // Shared because saleOnPort() passes the same port on to its reader, while this coroutine
    // keeps its own reference to close it afterwards.
    std::shared_ptr<SerialPort> port;
    try {
        port = std::make_shared<SerialPort>(name);
        port->openReadWrite();
    } catch (const SerialPortError &error) {
        throw HardwareFailure(QStringLiteral("POS_SERIAL_ERROR"),
                              name + QStringLiteral(" açılamadı: ") + paxLibraryMessage(error)
                                      + QStringLiteral(". Cihazın bağlı olduğundan ve başka bir "
                                                       "program tarafından kullanılmadığından "
                                                       "emin olun."));
    }
    try {
        QCoro::Task<TerminalPaymentResult> selling = saleOnPort(port, std::move(request));
        TerminalPaymentResult result = co_await std::move(selling);
        port->close();
        co_return result;
    } catch (const HardwareFailure &) {
        // Failures such as POS_TIMEOUT and POS_WRITE_FAILED keep their code here. This handler
        // must stay ahead of the general one, which would turn them into POS_SERIAL_EXCEPTION.
        port->close();
        throw;
    } catch (const std::exception &error) {
        port->close();
        throw HardwareFailure(QStringLiteral("POS_SERIAL_EXCEPTION"),
                              QStringLiteral("POS iletişim hatası: ")
                                      + QString::fromUtf8(error.what()));
    }
}

// Expects an open port and leaves closing it to sale(), on failure too. What it throws decides the
// code the caller sees.
QCoro::Task<TerminalPaymentResult>
SerialPaymentTerminalAdapter::saleOnPort(std::shared_ptr<SerialPort> port, PaymentRequest request)
{
    port->configure(lineSettings());
    const QByteArray frame = pax_frame::frame(QByteArray::fromStdString(json::dump(
            terminal_messages::saleRequest(request, m_settings.vendor, m_settings.protocol, true))));
    if (port->writeNonBlocking(frame) < 1)
        throw HardwareFailure(QStringLiteral("POS_WRITE_FAILED"),
                              QStringLiteral("POS cihazına satış komutu gönderilemedi."));

    // The reader's callbacks borrow `answered` and `replies` by reference. That holds because the
    // reader is declared after them and so is destroyed before them, and because it is
    // disconnected and closed before the coroutine ends.
    Completer<TerminalPaymentResult> answered;
    pax_frame::ReplyReader replies(request.transactionId);
    auto reader = std::make_unique<SerialPortReader>(port, kPaxReadSliceMs);
    QObject::connect(reader.get(),
                     &SerialPortReader::chunkReceived,
                     reader.get(),
                     [&answered, &replies](const QByteArray &chunk) {
                         // Once an outcome is set, later chunks are not parsed. Until then, a
                         // chunk that yields no result yet simply leaves the sale waiting for the
                         // next one.
                         if (answered.isCompleted())
                             return;
                         if (std::optional<TerminalPaymentResult> result = replies.append(chunk))
                             answered.complete(*result);
                     });
    QObject::connect(reader.get(),
                     &SerialPortReader::readFailed,
                     reader.get(),
                     [&answered](const QString &message) {
                         answered.completeError(std::make_exception_ptr(SerialPortError(message)));
                     });
    // The 90 seconds run from the written request, not from the call to sale(). The callback holds
    // its own copy of the completer, so it does not refer to this coroutine's locals.
    const auto limit = m_timers->startSingleShot(kSaleReplyLimitMs, [answered]() mutable {
        answered.completeError(std::make_exception_ptr(paxTimeout()));
    });

    // A catch block may not contain co_await, yet the reader has to be closed asynchronously after
    // a failure too. So the exception is parked here and rethrown once the reader has stopped.
    std::exception_ptr failure;
    std::optional<TerminalPaymentResult> result;
    try {
        QCoro::Task<TerminalPaymentResult> waiting = answered.future();
        result.emplace(co_await std::move(waiting));
    } catch (...) {
        failure = std::current_exception();
    }
    // Late chunks change nothing: the reader is stopped before the port is released.
    reader->disconnect();
    QCoro::Task<> closing = reader->close();
    co_await std::move(closing);
    if (failure)
        std::rethrow_exception(failure);
    // With no failure stored, the try block has filled `result`, so it can be dereferenced.
    co_return *result;
}

} // namespace korvane
