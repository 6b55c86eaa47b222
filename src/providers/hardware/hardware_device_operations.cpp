// The registry's checks, test prints and shared printers.

#include "providers/hardware/hardware_devices_notifier.h"

#include "domain/hardware/serial_payment_terminal_adapter.h"
#include "domain/hardware/serial_scale_adapter.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "domain/hardware/tcp_scale_adapter.h"
#include "domain/printing/printing_repository.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "infrastructure/printing/printing_transports.h"
#include "platform/async/async.h"
#include "platform/async/completer.h"
#include "platform/clock/clock.h"
#include "platform/errors/diagnostics.h"
#include "providers/hardware/hardware_probe_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/scanner_providers.h"
#include "providers/printing/printing_providers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

namespace korvane {

QCoro::Task<> HardwareDevicesNotifier::activateSharedPrinter(SharedHardwareDevice device)
{
    if (!device.isPrinter())
        throw StateError(QStringLiteral("Bu ortak donanım henüz uzaktan kullanılamaz."));
    if (!device.online)
        throw StateError(QStringLiteral("Ortak yazıcının sahibi olan cihaz çevrimdışı."));
    const bool label = device.type == HardwareDeviceType::labelPrinter;
    const QDateTime now = Clock::instance().now();
    PrinterDeviceProfile printer;
    printer.id = QStringLiteral("shared:") + device.id;
    printer.name = device.name;
    printer.language = label ? PrinterLanguage::tspl : PrinterLanguage::escPos;
    printer.transport = PrinterTransportKind::cloudRelay;
    printer.transportConfig
            = Json { { "hardwareId", device.id }, { "ownerConnection", device.connectionType } };
    if (device.capabilities.is_object() && !device.capabilities.empty())
        printer.capabilities = device.capabilities;
    else if (label)
        printer.capabilities = Json { { "dpi", 203 },
                                      { "mediaWidthMm", 50 },
                                      { "mediaHeightMm", 30 },
                                      { "gapMm", 2 },
                                      { "printableWidthDots", 384 } };
    else
        printer.capabilities = Json { { "paperWidthMm", 58 }, { "printableWidthDots", 384 } };
    printer.enabled = true;
    printer.createdAt = now;
    printer.updatedAt = now;
    printer.lastTestedAt = device.lastSeenAt;
    printer.lastTestSucceeded = device.online;
    printer.lastTestMessage = QStringLiteral("Sahip cihaz üzerinden ortak kullanılıyor.");
    m_ref.read(printingRepositoryProvider)->saveDevice(printer);
    for (const PrintDocumentKind kind : printKinds(device.type))
        savePrinterRoute(kind, printer.id);
    auto publishing = publish();
    co_await publishing;
}

namespace {

// A check that failed; its message is the text the device keeps.
class HardwareProbeFailure : public AppError
{
public:
    using AppError::AppError;
};

QString hardwareProbeErrorText(const std::exception_ptr &error)
{
    return ErrorInfo::from(error).text;
}

QCoro::Task<TerminalCapabilities>
hardwareProbeTerminal(std::shared_ptr<IPaymentTerminalAdapter> adapter)
{
    auto probing = adapter->probe();
    co_return co_await probing;
}

// Waits for the next scan of `scanner`; nullopt when `ms` pass first.
QCoro::Task<std::optional<QString>>
hardwareFirstScan(std::shared_ptr<IScannerService> scanner, TimerSource *timers, int ms)
{
    Completer<std::optional<QString>> scanned;
    QObject context;
    scanner->listen(&context,
                    [scanned](const ScanEvent &event) mutable { scanned.complete(event.code); });
    const auto limit
            = timers->startSingleShot(ms, [scanned]() mutable { scanned.complete(std::nullopt); });
    auto waiting = scanned.future();
    co_return co_await waiting;
}

QCoro::Task<> hardwareFailedTask(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

constexpr int kHardwareTcpPrinterLimitMs = 5000;
constexpr int kHardwareTerminalLimitMs = 8000;
constexpr int kHardwareScanLimitMs = 10000;

} // namespace

QCoro::Task<> HardwareDevicesNotifier::verifyWindowsPrinter(HardwareDevice device)
{
    const QString name = hardwareConfigText(device.configuration, "printerName").trimmed();
    if (name.isEmpty())
        throw HardwareProbeFailure(QStringLiteral("Windows yazıcı adı boş bırakılamaz."));
    const QStringList queues = (*m_ref.read(hardwarePrintQueuesProvider))();
    // Locale-independent: "VARSAYILAN" written with a capital I does not become "varsayılan".
    const QString lowered = name.toLower();
    const bool alias = lowered == QStringLiteral("varsayılan windows yazıcısı")
            || lowered == QStringLiteral("varsayılan yazıcı")
            || lowered == QLatin1String("default");
    if (alias && !queues.isEmpty())
        co_return;
    for (const QString &queue : queues) {
        if (queue.toLower() == lowered)
            co_return;
    }
    if (queues.isEmpty())
        throw HardwareProbeFailure(
                QStringLiteral("Windows yazıcı listesi okunamadı. Yazıcı sürücüsünü ve Print "
                               "Spooler hizmetini kontrol edin."));
    throw HardwareProbeFailure(
            QLatin1Char('"') + name
            + QStringLiteral("\" Windows yazıcı listesinde bulunamadı. Mevcut yazıcılar: ")
            + queues.join(QStringLiteral(", ")));
}

QCoro::Task<> HardwareDevicesNotifier::probePrinterConnection(HardwareDevice device)
{
    switch (device.connectionType) {
    case HardwareConnectionType::windows:
    case HardwareConnectionType::bluetooth: {
        auto verifying = verifyWindowsPrinter(device);
        co_await verifying;
        co_return;
    }
    case HardwareConnectionType::tcp: {
        const QString host = hardwareConfigText(device.configuration, "host").trimmed();
        const qint64 port = hardwareConfigInt(device.configuration, "port", 9100);
        if (host.isEmpty())
            throw HardwareProbeFailure(QStringLiteral("Yazıcı IP adresi boş."));
        TimerSource *timers = m_ref.read(hardwareProbeTimersProvider).get();
        QTcpSocket socket;
        socket.connectToHost(host, quint16(port));
        auto connecting = waitForSocket(&socket, timers, kHardwareTcpPrinterLimitMs, [&socket] {
            return socket.state() == QAbstractSocket::ConnectedState;
        });
        const bool connected = co_await connecting;
        const QString failure = socket.errorString();
        socket.abort();
        if (!connected)
            throw HardwareProbeFailure(
                    socket.error() == QAbstractSocket::UnknownSocketError
                            ? QStringLiteral("Yazıcıya bağlanırken zaman aşımı (5 sn).")
                            : failure);
        co_return;
    }
    case HardwareConnectionType::embedded: {
        const auto bridge = NativePrinterBridge::defaultInstance();
        auto asking = bridge->hasSunmiPrinter();
        const bool present = co_await asking;
        if (!present)
            throw HardwareProbeFailure(QStringLiteral("Gömülü yazıcı bulunamadı."));
        co_return;
    }
    case HardwareConnectionType::cloud:
        throw HardwareProbeFailure(
                QStringLiteral("Ortak yazıcı sahibi cihaz üzerinden test edilmelidir."));
    default:
        throw HardwareProbeFailure(QStringLiteral("Bu bağlantı türü yazıcı için desteklenmiyor."));
    }
}

QCoro::Task<QString> HardwareDevicesNotifier::probe(HardwareDevice device)
{
    const Json &c = device.configuration;
    TimerSource *timers = m_ref.read(hardwareProbeTimersProvider).get();
    switch (device.type) {
    case HardwareDeviceType::receiptPrinter: {
        auto checking = probePrinterConnection(device);
        co_await checking;
    }
        co_return QStringLiteral("Fiş yazıcısı erişilebilir; fiziksel çıktı testi bekleniyor");
    case HardwareDeviceType::labelPrinter: {
        auto checking = probePrinterConnection(device);
        co_await checking;
    }
        co_return QStringLiteral("Etiket yazıcısı erişilebilir; fiziksel ölçü testi bekleniyor");
    case HardwareDeviceType::scale: {
        const QString unit = hardwareConfigText(c, "defaultUnit", QStringLiteral("kg"));
        std::shared_ptr<IScaleAdapter> adapter;
        if (device.connectionType == HardwareConnectionType::serial)
            adapter = std::make_shared<SerialScaleAdapter>(
                    hardwareConfigText(c, "serialPort"),
                    int(hardwareConfigInt(c, "baudRate", 9600)),
                    int(hardwareConfigInt(c, "dataBits", 8)),
                    int(hardwareConfigInt(c, "stopBits", 1)),
                    hardwareConfigText(c, "parity", QStringLiteral("none")),
                    unit);
        else
            adapter = std::make_shared<TcpScaleAdapter>(hardwareConfigText(c, "host"),
                                                        int(hardwareConfigInt(c, "port", 4001)),
                                                        unit,
                                                        timers);
        // The adapters bound their own connect by the scale's 5 seconds.
        std::exception_ptr failure;
        try {
            auto connecting = adapter->connect();
            co_await connecting;
        } catch (...) {
            failure = std::current_exception();
        }
        auto disconnecting = adapter->disconnect();
        co_await disconnecting;
        if (failure)
            std::rethrow_exception(failure);
        co_return QStringLiteral("Terazi bağlantısı hazır");
    }
    case HardwareDeviceType::paymentTerminal: {
        std::shared_ptr<IPaymentTerminalAdapter> adapter;
        if (device.connectionType == HardwareConnectionType::serial) {
            SerialPaymentTerminalAdapter::Settings settings;
            settings.serialPort = hardwareConfigText(c, "serialPort");
            settings.baudRate = int(hardwareConfigInt(c, "baudRate", 9600));
            settings.vendor = hardwareConfigText(c, "vendor", QStringLiteral("pax"));
            settings.protocol = hardwareConfigText(c, "protocol", QStringLiteral("pax_d230"));
            adapter = std::make_shared<SerialPaymentTerminalAdapter>(settings, *timers);
        } else {
            adapter = std::make_shared<TcpPaymentTerminalAdapter>(
                    hardwareConfigText(c, "host"),
                    int(hardwareConfigInt(c, "port", 4100)),
                    hardwareConfigText(c, "vendor", QStringLiteral("generic")),
                    hardwareConfigText(c, "protocol", QStringLiteral("vendor_sdk")),
                    *timers);
        }
        auto probing
                = withTimeout(hardwareProbeTerminal(adapter), kHardwareTerminalLimitMs, *timers);
        const std::optional<TerminalCapabilities> answer = co_await probing;
        if (!answer)
            throw HardwareProbeFailure(QStringLiteral("Terminal 8 sn içinde yanıt vermedi."));
        if (!answer->paired || !answer->saleSupported)
            throw HardwareProbeFailure(
                    QStringLiteral("Terminal yanıt verdi ancak satışa hazır değil."));
        co_return answer->vendor + QLatin1Char(' ') + answer->model
                + QStringLiteral(" satışa hazır");
    }
    case HardwareDeviceType::barcodeScanner: {
        const auto scanner = m_ref.read(scannerServiceProvider);
        auto initializing = scanner->initialize();
        co_await initializing;
        auto scanning = hardwareFirstScan(scanner, timers, kHardwareScanLimitMs);
        const std::optional<QString> code = co_await scanning;
        if (!code)
            throw HardwareProbeFailure(QStringLiteral("10 sn içinde barkod okunmadı."));
        co_return QStringLiteral("Barkod okundu: ") + *code;
    }
    }
    co_return QString();
}

QCoro::Task<HardwareTestResult> HardwareDevicesNotifier::verify(HardwareDevice device)
{
    QElapsedTimer elapsed;
    elapsed.start();
    HardwareTestResult result;
    std::exception_ptr failure;
    try {
        auto probing = probe(device);
        result.message = co_await probing;
        result.success = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        result.message = QStringLiteral("Cihaz doğrulanamadı");
        result.error = hardwareProbeErrorText(failure);
    }
    result.latency = std::chrono::milliseconds(elapsed.elapsed());
    result.testedAt = Clock::instance().now();
    co_return result;
}

void HardwareDevicesNotifier::showListing()
{
    dropRunningLoads();
    setState(Value::data(loadAll()));
}

QCoro::Task<HardwareTestResult>
HardwareDevicesNotifier::test(HardwareDevice device, std::optional<PrintDocumentKind> printKind)
{
    const QPointer<HardwareDevicesNotifier> alive(this);
    if (!device.isPrinter()) {
        m_registry->save(device.copyWith({ .status = HardwareDeviceStatus::testing }));
        showListing();
        auto verifying = verify(device);
        const HardwareTestResult result = co_await verifying;
        if (!alive)
            co_return result;
        m_registry->save(device.copyWith({ .status = result.success ? HardwareDeviceStatus::ready
                                                                    : HardwareDeviceStatus::error,
                                           .lastTestedAt = result.testedAt,
                                           .lastMessage = result.message,
                                           .lastError = result.error,
                                           .clearLastError = result.success }));
        auto publishing = publish();
        co_await publishing;
        co_return result;
    }
    savePrinter(device.copyWith({ .status = HardwareDeviceStatus::testing }));
    showListing();
    QElapsedTimer elapsed;
    elapsed.start();
    const PrintDocumentKind kind = device.type == HardwareDeviceType::receiptPrinter
            ? PrintDocumentKind::receipt
            : printKind.value_or(PrintDocumentKind::productLabel);
    HardwareTestResult result;
    std::exception_ptr failure;
    try {
        if (device.type == HardwareDeviceType::labelPrinter
            && kind != PrintDocumentKind::productLabel && kind != PrintDocumentKind::orderLabel)
            throw ArgumentError(QStringLiteral("Etiket türü geçersiz."));
        const auto tests = m_ref.read(physicalPrintTestServiceProvider);
        auto dispatching = tests->dispatch(device.id, kind);
        const PhysicalPrintTestDispatch dispatched = co_await dispatching;
        result.success = true;
        result.message = QStringLiteral(
                "Test işi yazıcıya teslim edildi. Kâğıt üzerindeki sonucu doğrulayın.");
        result.needsPhysicalConfirmation = true;
        result.jobId = dispatched.jobId;
        result.deviceId = dispatched.deviceId;
        result.printKind = toName(dispatched.kind);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        result.message = QStringLiteral("Test çıktısı yazıcıya teslim edilemedi.");
        result.error = hardwareProbeErrorText(failure);
    }
    result.latency = std::chrono::milliseconds(elapsed.elapsed());
    result.testedAt = Clock::instance().now();
    if (!alive)
        co_return result;
    savePrinter(device.copyWith({ .status = result.success ? HardwareDeviceStatus::unverified
                                                           : HardwareDeviceStatus::error,
                                  .lastTestedAt = result.testedAt,
                                  .lastMessage = result.success
                                          ? QStringLiteral("Fiziksel çıktı doğrulaması bekleniyor.")
                                          : result.message,
                                  .lastError = result.error,
                                  .clearLastError = result.success }));
    auto publishing = publish();
    co_await publishing;
    co_return result;
}

QCoro::Task<> HardwareDevicesNotifier::confirmPhysicalPrintTest(HardwareTestResult result)
{
    // Checked outside the coroutine: g++ 12 destroys a by-value parameter of this type twice
    // when the coroutine fails before its first suspension.
    if (!result.needsPhysicalConfirmation || !result.jobId || !result.deviceId || !result.printKind)
        return hardwareFailedTask(std::make_exception_ptr(
                StateError(QStringLiteral("Fiziksel doğrulama bilgisi eksik."))));
    const std::optional<PrintDocumentKind> kind = parsePrintDocumentKind(*result.printKind);
    if (!kind)
        return hardwareFailedTask(std::make_exception_ptr(
                ArgumentError(QStringLiteral("Bilinmeyen belge türü: ") + *result.printKind)));
    return confirmDispatch(PhysicalPrintTestDispatch { *result.jobId, *result.deviceId, *kind });
}

QCoro::Task<> HardwareDevicesNotifier::confirmDispatch(PhysicalPrintTestDispatch dispatched)
{
    const QPointer<HardwareDevicesNotifier> alive(this);
    const auto tests = m_ref.read(physicalPrintTestServiceProvider);
    auto confirming = tests->confirm(dispatched);
    co_await confirming;
    if (alive)
        showListing();
}

QCoro::Task<> HardwareDevicesNotifier::refreshConnections()
{
    const QPointer<HardwareDevicesNotifier> alive(this);
    const QList<HardwareDevice> devices = loadAll();
    for (const HardwareDevice &device : devices) {
        if (device.type == HardwareDeviceType::barcodeScanner
            || device.connectionType == HardwareConnectionType::cloud)
            continue;
        auto verifying = verify(device);
        const HardwareTestResult result = co_await verifying;
        if (!alive)
            co_return;
        const std::optional<QString> lastError
                = result.success ? std::nullopt : (result.error ? result.error : device.lastError);
        if (device.isPrinter()) {
            // Reachable is not printed right: only a confirmed test print makes a printer ready.
            const HardwareDeviceStatus status = !result.success ? HardwareDeviceStatus::offline
                    : device.status == HardwareDeviceStatus::ready
                    ? HardwareDeviceStatus::ready
                    : HardwareDeviceStatus::unverified;
            savePrinter(device.copyWith(
                    { .status = status,
                      .lastMessage
                      = result.success ? QStringLiteral(
                                "Bağlantı erişilebilir. Fiziksel çıktı doğrulaması korunuyor.")
                                       : result.message,
                      .lastError = lastError,
                      .clearLastError = result.success }));
        } else {
            m_registry->save(
                    device.copyWith({ .status = result.success ? HardwareDeviceStatus::ready
                                                               : HardwareDeviceStatus::offline,
                                      .lastTestedAt = result.testedAt,
                                      .lastMessage = result.message,
                                      .lastError = lastError,
                                      .clearLastError = result.success }));
        }
    }
    auto publishing = publish();
    co_await publishing;
}

} // namespace korvane
