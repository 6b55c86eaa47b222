/*
 * Hands print bytes to a printer by one of five routes and answers with an observation of what was
 * accepted, or throws an exception whose flags steer the retry. A send reads its target from the
 * JSON config, asks the shared PrintSendControl before bytes leave, then hands over copy by copy;
 * the relay instead passes the copy count on. TCP drives its own socket through waitForSocket and
 * ends it with endTakenWhole. Spooler and Bluetooth sends run as turns of one static
 * PrintSendChain per kind, which keeps them in order and bounds their time. The embedded and relay
 * sends await their injected function directly, with no limit of their own.
 */
#include "infrastructure/printing/printing_transports.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/net/stream_close.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// A configuration value as text: strings as they are, numbers and flags in their JSON form.
QString transportConfigText(const Json &config, const char *key)
{
    // A config that is no object, a missing key and a null value all give an empty string, so
    // callers need just one isEmpty() check.
    if (!config.is_object() || !config.contains(key) || config[key].is_null())
        return {};
    const Json &value = config[key];
    if (value.is_string())
        return value.get<QString>();
    // Anything that is not a string is written as JSON: 9100 gives "9100", true gives "true".
    return QString::fromStdString(value.dump());
}

// A key holding null counts as present here, although transportConfigText then reads it as empty.
bool transportConfigHas(const Json &config, const char *key)
{
    return config.is_object() && config.contains(key);
}

// Numbers are truncated, text is read as a decimal integer; anything else means the default.
int transportPort(const Json &config)
{
    constexpr int kDefaultPort = 9100;
    if (!transportConfigHas(config, "port") || config["port"].is_null())
        return kDefaultPort;
    const Json &value = config["port"];
    // The clamp keeps a bad port bad when it is narrowed to int: 4294976396 would otherwise wrap
    // to 9100, while here it becomes 70000, which send() refuses as above 65535.
    if (value.is_number_integer())
        return int(std::clamp<qint64>(value.get<qint64>(), -1, 70000));
    if (value.is_number()) {
        // 9100.9 becomes 9100 and 0.5 becomes 0, which send() refuses. The finite check comes
        // before the cast because converting an infinite double to int is undefined.
        const double number = std::trunc(value.get<double>());
        return std::isfinite(number) ? int(qBound(-1.0, number, 70000.0)) : kDefaultPort;
    }
    bool ok = false;
    // "9100" is read as 9100 and "70001" is held at 70000, while "abc" or a flag such as true does
    // not parse and gives the default port.
    const qint64 parsed = transportConfigText(config, "port").toLongLong(&ok);
    return ok ? int(std::clamp<qint64>(parsed, -1, 70000)) : kDefaultPort;
}

// Retry may help and no paper is expected: send() throws this when connecting fails and when the
// control refuses the hand-over.
PrintTransportException tcpConnectFailed()
{
    return PrintTransportException(
            QStringLiteral("tcp_connect_failed"),
            QStringLiteral("Yazıcıya bağlanılamadı. IP adresini ve ağ bağlantısını kontrol edin."),
            true, false);
}

// Both flags are set because the printer may hold part of the job or all of it. It is used from
// the first write on: for a short write, a flush that did not finish and a connection dropped at
// the end.
PrintTransportException tcpDeliveryUncertain()
{
    return PrintTransportException(
            QStringLiteral("tcp_delivery_uncertain"),
            QStringLiteral("Yazıcıya veri gönderildi ancak onay alınamadı. Fiş çıkmış olabilir; "
                           "yeniden yazdırmadan önce kontrol edin."),
            true, true);
}

// Stamps the acceptance with the clock's time at this call, so call it when the bytes have just
// been accepted. `confirm` stays false except for the relay, whose acceptance says nothing about
// paper.
PrintTransportObservation transportObservation(PrinterTransportKind kind, Json details, bool confirm = false)
{
    PrintTransportObservation observation;
    observation.transport = toName(kind);
    observation.acceptedAt = Clock::instance().now();
    observation.details = std::move(details);
    observation.physicalConfirmationRequired = confirm;
    return observation;
}

// Callers may pass no control. A fresh one lets the rest of a send use it without null checks, and
// the turn and its timeout must share that same object.
std::shared_ptr<PrintSendControl> transportControl(std::shared_ptr<PrintSendControl> control)
{
    return control ? std::move(control) : std::make_shared<PrintSendControl>();
}

// Called with false by a turn that was refused before it spooled, and by the chain with what the
// control reports at the limit. The text names 15 s, so it must change together with kTurnLimitMs.
PrintTransportException spoolerTimeout(bool mayHaveHandedOver)
{
    // Past the limit a spool call may still be under way: if it started, paper may come out.
    return PrintTransportException(
            QStringLiteral("windows_spooler_timeout"),
            QStringLiteral("Windows yazdırma kuyruğu zaman aşımına uğradı (15s). Yazıcıyı ve "
                           "Print Spooler servisini kontrol edin."),
            true, mayHaveHandedOver);
}

// Used in the same two ways as spoolerTimeout, and its text repeats the 15 s of kTurnLimitMs too.
PrintTransportException bluetoothTimeout(bool mayHaveHandedOver)
{
    return PrintTransportException(
            QStringLiteral("bluetooth_print_timeout"),
            QStringLiteral("Bluetooth yazdırma işlemi zaman aşımına uğradı (15s). Cihaz "
                           "bağlantısını kontrol edin."),
            true, mayHaveHandedOver);
}

// A chained turn may outlive the send that started it (its time limit passed), so it holds
// everything it uses by value.
QCoro::Task<PrintTransportObservation> spoolerTurn(WindowsSpoolerPrintTransport::RawPrint print,
                                                   QByteArray bytes,
                                                   Json config,
                                                   int copies,
                                                   std::shared_ptr<PrintSendControl> control)
{
    const QString printerName = transportConfigText(config, "printerName").trimmed();
    // Checked before beginHandOver(), so a missing name never marks the job as possibly printed.
    if (printerName.isEmpty())
        throw PrintTransportException(QStringLiteral("printer_name_missing"),
                                      QStringLiteral("Windows/USB yazıcı adı tanımlı değil."));
    for (int copy = 0; copy < copies; ++copy) {
        // Withdrawn while it waited for its turn: nothing was spooled, so it may be retried.
        if (!control->beginHandOver())
            throw spoolerTimeout(false);
        // Tasks are named, never temporaries inside a co_await: g++ 12 destroys those twice.
        auto spooled = print(printerName, bytes);
        const RawPrintOutcome outcome = co_await std::move(spooled);
        // Keeps its own code so that a printer that is not set up can be told from one that
        // refused the job.
        if (outcome == RawPrintOutcome::noPrinter)
            throw PrintTransportException(kPrinterNotSetUpCode, kPrinterNotSetUpMessage, true);
        // A rejected copy counts as possibly printed once an earlier one went through. With three
        // copies and the second rejected, copy is 1 and the flag is true; for the first copy it is
        // true only when the outcome is uncertain.
        if (outcome != RawPrintOutcome::accepted)
            throw PrintTransportException(QStringLiteral("native_spool_rejected"),
                                          printerName + QStringLiteral(" ham yazdırma işini kabul etmedi."),
                                          true, copy > 0 || outcome == RawPrintOutcome::uncertain);
    }
    Json details = Json::object();
    details["printerName"] = printerName;
    // Total over all copies: 3 copies of 2000 bytes report 6000.
    details["bytesAccepted"] = qint64(copies) * bytes.size();
    details["copies"] = copies;
    co_return transportObservation(PrinterTransportKind::windowsSpooler, std::move(details));
}

// Like spoolerTurn it holds its arguments by value, because it may run on after the chain stopped
// waiting. It connects once and prints every copy over that connection.
QCoro::Task<PrintTransportObservation> bluetoothTurn(BluetoothPrintTransport::Connect connectDevice,
                                                     BluetoothPrintTransport::Print print,
                                                     QByteArray bytes,
                                                     Json config,
                                                     int copies,
                                                     std::shared_ptr<PrintSendControl> control)
{
    // The "printerName" entry is used only when there is no "address" key at all; an empty or null
    // "address" does not fall back to it.
    const QString address = transportConfigText(
            config, transportConfigHas(config, "address") ? "address" : "printerName").trimmed();
    bool connected = false;
    // Without an address the device is not tried, and the turn ends as a failed connection.
    if (!address.isEmpty()) {
        auto connecting = connectDevice(address);
        connected = co_await std::move(connecting);
    }
    // Nothing has been handed over yet at this point, so a retry cannot print the job twice.
    if (!connected)
        throw PrintTransportException(QStringLiteral("bluetooth_connect_failed"),
                                      QStringLiteral("Bluetooth yazıcıya bağlanılamadı."), true, false);
    for (int copy = 0; copy < copies; ++copy) {
        if (!control->beginHandOver())
            throw bluetoothTimeout(false);
        auto printing = print(bytes);
        // A false answer after the hand-over began does not tell whether paper came out, so the
        // job is flagged as possibly printed even for the first copy.
        if (!co_await std::move(printing))
            throw PrintTransportException(QStringLiteral("bluetooth_delivery_uncertain"),
                                          QStringLiteral("Bluetooth yazdırma sonucu doğrulanamadı."),
                                          true, true);
    }
    Json details = Json::object();
    details["address"] = address;
    details["copies"] = copies;
    co_return transportObservation(PrinterTransportKind::bluetooth, std::move(details));
}

} // namespace

// Signals and the timer all complete one shared result, and the coroutine wakes on it. `done` is
// asked again on each progress signal, because bytesWritten also reports partial writes. The
// socket must stay alive until the wait returns.
QCoro::Task<bool> waitForSocket(QTcpSocket *socket, TimerSource *timers, int ms, std::function<bool()> done)
{
    // The condition may hold already, for example when the write buffer is empty. No further
    // signal need come then, and the wait would run into its limit and report a failure.
    if (done())
        co_return true;
    Completer<bool> result;
    // Context object of the connections. When this frame ends its destructor disconnects them and
    // drops queued calls still pending, so no handler runs for a finished wait.
    QObject guard;
    const auto check = [result, done]() mutable {
        if (done())
            result.complete(true);
    };
    // Queued: the waiting send may drop the socket, which must not happen inside its own signal.
    const auto queued = Qt::QueuedConnection;
    QObject::connect(socket, &QTcpSocket::connected, &guard, check, queued);
    QObject::connect(socket, &QTcpSocket::bytesWritten, &guard, check, queued);
    // An error or a disconnect ends the wait with false without asking `done` again, and so does
    // the timer below.
    const auto fail = [result]() mutable { result.complete(false); };
    QObject::connect(socket, &QTcpSocket::errorOccurred, &guard, fail, queued);
    QObject::connect(socket, &QTcpSocket::disconnected, &guard, fail, queued);
    TimerSource &source = timers ? *timers : TimerSource::system();
    const auto limit = source.startSingleShot(ms, [result]() mutable { result.complete(false); });
    co_return co_await result.future();
}

QCoro::Task<bool> endTakenWhole(QTcpSocket *socket, TimerSource *timers)
{
    TimerSource &source = timers ? *timers : TimerSource::system();
    auto ending = StreamClose::finish(socket, source, TcpPrintTransport::kEndAnswerMs);
    // Only a dropped connection counts as a loss; a printer that leaves the connection open past
    // kEndAnswerMs gives true.
    co_return co_await std::move(ending) != StreamClose::Outcome::Dropped;
}

// --- raw TCP ---------------------------------------------------------------------------------

TcpPrintTransport::TcpPrintTransport(TimerSource *timers, int connectTimeoutMs, int flushTimeoutMs)
    : m_timers(timers)
    , m_connectTimeoutMs(connectTimeoutMs)
    , m_flushTimeoutMs(flushTimeoutMs)
{ }

bool TcpPrintTransport::supports(PrinterTransportKind kind) const
{
    return kind == PrinterTransportKind::tcp;
}

// Uses one connection for all copies. The point reached decides the exception: before the write it
// is tcpConnectFailed, afterwards tcpDeliveryUncertain, because a blind retry could then print the
// receipt twice.
QCoro::Task<PrintTransportObservation>
TcpPrintTransport::send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control)
{
    control = transportControl(std::move(control));
    const QString host = transportConfigText(config, "host").trimmed();
    const int port = transportPort(config);
    // Catches the clamped values of transportPort (-1 and 70000) as well as 0, before a socket
    // exists. The range also makes the quint16 cast below lossless.
    if (host.isEmpty() || port < 1 || port > 65535)
        throw PrintTransportException(QStringLiteral("invalid_tcp_configuration"),
                                      QStringLiteral("Yazıcı IP adresi veya portu geçersiz."));

    // Owned by the coroutine frame, so each exit, thrown or returned, destroys the socket. The raw
    // pointer in the lambdas is used only by waits that finish within this frame.
    const std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QTcpSocket *raw = socket.get();
    // Returns at once; whether the connection came up is learned from the wait that follows.
    raw->connectToHost(host, quint16(port));
    auto connecting = waitForSocket(raw, m_timers, m_connectTimeoutMs,
                                 [raw] { return raw->state() == QAbstractSocket::ConnectedState; });
    if (!co_await std::move(connecting)) {
        raw->abort();
        throw tcpConnectFailed();
    }
    for (int copy = 0; copy < copies; ++copy) {
        // The coordinator gave up on this send before any byte left: stop, nothing to check.
        if (!control->beginHandOver()) {
            raw->abort();
            throw tcpConnectFailed();
        }
        // From here on the printer may have bytes of this job. Flushed means the socket handed
        // everything to the system, which is all a raw printer ever confirms.
        if (raw->write(bytes) != bytes.size()) {
            raw->abort();
            throw tcpDeliveryUncertain();
        }
        // Waiting for the buffer to empty after each copy ties a failure to that copy and keeps
        // the copies from piling up in memory.
        auto flushing = waitForSocket(raw, m_timers, m_flushTimeoutMs, [raw] { return raw->bytesToWrite() == 0; });
        if (!co_await std::move(flushing)) {
            raw->abort();
            throw tcpDeliveryUncertain();
        }
    }
    Json details = Json::object();
    details["host"] = host;
    details["port"] = port;
    details["bytesAccepted"] = qint64(copies) * bytes.size();
    details["copies"] = copies;
    // Built before the closing wait, so acceptedAt is the time of the last flush and not up to 2 s
    // later.
    PrintTransportObservation observation = transportObservation(PrinterTransportKind::tcp, std::move(details));
    auto ending = endTakenWhole(raw, m_timers);
    // Although every byte was flushed, a connection dropped now may have lost the tail of the
    // document, so the prepared observation is discarded.
    if (!co_await std::move(ending))
        throw tcpDeliveryUncertain();
    co_return observation;
}

// --- the process-wide chains -----------------------------------------------------------------

struct PrintSendChain::Link
{
    // Completed when the send owning this link gives up its place; the next send waits on it.
    Completer<> done;
};

PrintSendChain::PrintSendChain()
    : m_last(std::make_shared<Link>())
{
    // The first link starts out completed, so the first send has nothing to wait for.
    m_last->done.complete();
}

// Each call hangs its own link behind the last one and waits for that one. A QCoro task runs at
// once up to its first suspension, so sends queue in the order of the calls. m_last is swapped
// without a lock, which means the calls must come from one thread, and that thread needs a running
// event loop for moveOn.
QCoro::Task<PrintTransportObservation>
PrintSendChain::run(std::function<QCoro::Task<PrintTransportObservation>()> turn,
                    int limitMs,
                    TimerSource *timers,
                    std::shared_ptr<PrintSendControl> control,
                    std::function<PrintTransportException(bool)> onTimeout)
{
    // Read and replaced before the first co_await. With a suspension in between, two sends could
    // wait on the same predecessor and overlap.
    const std::shared_ptr<Link> previous = m_last;
    const auto mine = std::make_shared<Link>();
    m_last = mine;
    co_await previous->done.future();

    // The next send starts on a later turn of the event loop, never inside this frame.
    const auto moveOn = [mine] { QTimer::singleShot(0, [mine] { mine->done.complete(); }); };
    std::optional<PrintTransportObservation> observation;
    try {
        TimerSource &source = timers ? *timers : TimerSource::system();
        // The turn is started here, after the wait for the predecessor, so time spent in the queue
        // does not count against limitMs.
        auto limited = withTimeout(turn(), limitMs, source);
        observation = co_await std::move(limited);
    } catch (...) {
        // A failed turn must release its link too, or each later send of this kind would wait
        // forever.
        moveOn();
        throw;
    }
    // Also reached when the limit passed and the turn is still running, so one stuck device call
    // does not block the queue.
    moveOn();
    // An empty result means the limit passed. The control is asked only now, so a turn that had
    // not begun its hand-over by then, say a Bluetooth device still connecting, is not reported as
    // possibly printed.
    if (!observation)
        throw onTimeout(control->mayHaveHandedOver());
    co_return std::move(*observation);
}

// --- print spooler ---------------------------------------------------------------------------

WindowsSpoolerPrintTransport::WindowsSpoolerPrintTransport(TimerSource *timers)
    : WindowsSpoolerPrintTransport(
            [](QString printerName, QByteArray bytes) {
                // The bridge is looked up for each print, not when the transport is built.
                return NativePrinterBridge::defaultInstance()->printRaw(std::move(printerName), std::move(bytes));
            },
            timers)
{ }

WindowsSpoolerPrintTransport::WindowsSpoolerPrintTransport(RawPrint print, TimerSource *timers)
    : m_print(std::move(print))
    , m_timers(timers)
{ }

// USB printers are served here as well, because they are addressed by their Windows printer name.
bool WindowsSpoolerPrintTransport::supports(PrinterTransportKind kind) const
{
    return kind == PrinterTransportKind::windowsSpooler || kind == PrinterTransportKind::usb;
}

// The static is created on first use and shared by all instances, so two transports built
// separately still queue behind each other.
PrintSendChain &WindowsSpoolerPrintTransport::spoolerChain()
{
    static PrintSendChain chain;
    return chain;
}

QCoro::Task<PrintTransportObservation>
WindowsSpoolerPrintTransport::send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control)
{
    control = transportControl(std::move(control));
    // The turn works on copies and does not capture `this`, since it may outlive both this call
    // and the transport.
    RawPrint print = m_print;
    auto turn = [print, bytes, config, copies, control] {
        return spoolerTurn(print, bytes, config, copies, control);
    };
    // The same control goes to the turn, which marks the hand-over, and to the chain, which reads
    // that mark at the limit.
    auto chained = spoolerChain().run(std::move(turn), kTurnLimitMs, m_timers, control, spoolerTimeout);
    co_return co_await std::move(chained);
}

// --- Bluetooth -------------------------------------------------------------------------------

BluetoothPrintTransport::BluetoothPrintTransport(TimerSource *timers)
    : BluetoothPrintTransport(
            [](QString address) { return NativePrinterBridge::defaultInstance()->connectBluetoothDevice(std::move(address)); },
            [](QByteArray bytes) { return NativePrinterBridge::defaultInstance()->printBluetoothRaw(std::move(bytes)); },
            timers)
{ }

BluetoothPrintTransport::BluetoothPrintTransport(Connect connect, Print print, TimerSource *timers)
    : m_connect(std::move(connect))
    , m_print(std::move(print))
    , m_timers(timers)
{ }

bool BluetoothPrintTransport::supports(PrinterTransportKind kind) const
{
    return kind == PrinterTransportKind::bluetooth;
}

PrintSendChain &BluetoothPrintTransport::bluetoothChain()
{
    // Separate from the spooler's chain, so a slow Bluetooth device does not hold up spooled jobs.
    static PrintSendChain chain;
    return chain;
}

QCoro::Task<PrintTransportObservation>
BluetoothPrintTransport::send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control)
{
    control = transportControl(std::move(control));
    // Copied for the same reason as in the spooler's send: the turn may still run when this object
    // is gone.
    Connect connectDevice = m_connect;
    Print print = m_print;
    auto turn = [connectDevice, print, bytes, config, copies, control] {
        return bluetoothTurn(connectDevice, print, bytes, config, copies, control);
    };
    auto chained = bluetoothChain().run(std::move(turn), kTurnLimitMs, m_timers, control, bluetoothTimeout);
    co_return co_await std::move(chained);
}

// --- built-in printer ------------------------------------------------------------------------

EmbeddedPrintTransport::EmbeddedPrintTransport()
    : EmbeddedPrintTransport(
            [](QByteArray bytes) { return NativePrinterBridge::defaultInstance()->printSunmiRaw(std::move(bytes)); })
{ }

EmbeddedPrintTransport::EmbeddedPrintTransport(Print print)
    : m_print(std::move(print))
{ }

bool EmbeddedPrintTransport::supports(PrinterTransportKind kind) const
{
    return kind == PrinterTransportKind::embedded;
}

// Ignores the config, since the device has one built-in printer to address, and awaits each copy
// before starting the next.
QCoro::Task<PrintTransportObservation>
EmbeddedPrintTransport::send(QByteArray bytes, Json, int copies, std::shared_ptr<PrintSendControl> control)
{
    control = transportControl(std::move(control));
    for (int copy = 0; copy < copies; ++copy) {
        bool printed = false;
        if (control->beginHandOver()) {
            auto printing = m_print(bytes);
            printed = co_await std::move(printing);
        }
        // A refused hand-over and a print answered with false end in the same exception; the
        // control's mark decides whether paper may have come out.
        if (!printed)
            throw PrintTransportException(QStringLiteral("embedded_delivery_uncertain"),
                                          QStringLiteral("Gömülü yazıcı çıktısı doğrulanamadı."),
                                          true, control->mayHaveHandedOver());
    }
    Json details = Json::object();
    details["copies"] = copies;
    co_return transportObservation(PrinterTransportKind::embedded, std::move(details));
}

// --- cloud relay -----------------------------------------------------------------------------

CloudRelayPrintTransport::CloudRelayPrintTransport(QueuePrint queuePrint)
    : m_queuePrint(std::move(queuePrint))
{ }

bool CloudRelayPrintTransport::supports(PrinterTransportKind kind) const
{
    return kind == PrinterTransportKind::cloudRelay;
}

// Queues one remote job carrying the copy count, so there is no loop over copies here.
QCoro::Task<PrintTransportObservation>
CloudRelayPrintTransport::send(QByteArray bytes, Json config, int copies, std::shared_ptr<PrintSendControl> control)
{
    control = transportControl(std::move(control));
    // "hardwareId" wins; otherwise the id is taken from a shared device id, where "shared:abc"
    // gives "abc" (the prefix is 7 characters). A device id without that prefix is not used.
    QString hardwareId = transportConfigText(config, "hardwareId").trimmed();
    if (hardwareId.isEmpty()) {
        const QString deviceId = transportConfigText(config, "deviceId").trimmed();
        if (deviceId.startsWith(QLatin1StringView("shared:")))
            hardwareId = deviceId.mid(7);
    }
    if (hardwareId.isEmpty())
        throw PrintTransportException(QStringLiteral("invalid_cloud_relay_configuration"),
                                      QStringLiteral("Ortak yazıcı kimliği eksik."));
    // Sends with a configured job id repeat the same idempotency key on a retry. Without one a new
    // UUID is made here, so two such sends count as two jobs.
    QString jobId = transportConfigText(config, "jobId").trimmed();
    if (jobId.isEmpty())
        jobId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString documentKind = transportConfigText(config, "documentKind");
    // A missing or unknown document kind is sent as a test print.
    const QString operation = documentKind == QStringLiteral("receipt") ? QStringLiteral("printReceipt")
            : documentKind == QStringLiteral("productLabel")         ? QStringLiteral("printProductLabel")
            : documentKind == QStringLiteral("orderLabel")           ? QStringLiteral("printOrderLabel")
                                                                     : QStringLiteral("testPrint");
    const auto unavailable = [](const QString &reason) {
        return PrintTransportException(QStringLiteral("cloud_relay_unavailable"),
                                       QStringLiteral("Ortak yazdırma kuyruğuna ulaşılamadı: ") + reason, true, false);
    };
    // Asked before the remote call, so a withdrawn send creates no remote job.
    if (!control->beginHandOver())
        throw unavailable(QStringLiteral("gönderim iptal edildi"));
    QString remoteJobId;
    std::exception_ptr failure;
    try {
        auto queued = m_queuePrint(hardwareId, operation, bytes, copies, jobId);
        remoteJobId = co_await std::move(queued);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the callback threw becomes the same cloud_relay_unavailable exception, so the queue
    // has one code to handle; only the reason text differs by type.
    if (failure) {
        QString reason;
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &error) {
            reason = error.message();
        } catch (const std::exception &error) {
            reason = QString::fromUtf8(error.what());
        } catch (...) {
            reason = QStringLiteral("bilinmeyen hata");
        }
        throw unavailable(reason);
    }
    Json details = Json::object();
    details["remoteJobId"] = remoteJobId;
    details["hardwareId"] = hardwareId;
    // The relay's answer proves only that a remote job exists, so the observation asks for a look
    // at the paper.
    co_return transportObservation(PrinterTransportKind::cloudRelay, std::move(details), true);
}

} // namespace korvane
