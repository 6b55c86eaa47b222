// The registry's checks, test prints and shared printers.

#include "providers/hardware_devices_notifier.h"

#include "domain/printing/printing_repository.h"
#include "infrastructure/services/shared_hardware_service.h"
#include "platform/clock/clock.h"
#include "providers/hardware_providers.h"
#include "providers/printing_providers.h"

namespace korvane {

// Saves a printer owned by another workstation as a local printer reached through the cloud relay,
// then routes the document kinds of its type to it. Both refusals come before the first write, so
// a refused device leaves nothing behind; being thrown in a coroutine, they reach the caller when
// it awaits the task.
QCoro::Task<> HardwareDevicesNotifier::activateSharedPrinter(SharedHardwareDevice device)
{
    if (!device.isPrinter())
        throw StateError(QStringLiteral("Bu ortak donanım henüz uzaktan kullanılamaz."));
    if (!device.online)
        throw StateError(QStringLiteral("Ortak yazıcının sahibi olan cihaz çevrimdışı."));
    const bool label = device.type == HardwareDeviceType::labelPrinter;
    const QDateTime now = Clock::instance().now();
    PrinterDeviceProfile printer;
    // Derived from the owner's id, so k12 gives shared:k12 at each activation and the routes keep
    // naming the same printer.
    printer.id = QStringLiteral("shared:") + device.id;
    printer.name = device.name;
    printer.language = label ? PrinterLanguage::tspl : PrinterLanguage::escPos;
    printer.transport = PrinterTransportKind::cloudRelay;
    // Keeps the id without the prefix, together with the way the owner itself reaches the device.
    printer.transportConfig
            = Json { { "hardwareId", device.id }, { "ownerConnection", device.connectionType } };
    // Reported capabilities are taken whole and not merged with the defaults. The label default of
    // 384 dots at 203 dpi is 384 / 203 * 25.4, about 48 mm, and so fits the 50 mm media.
    if (device.capabilities.is_object() && !device.capabilities.empty())
        printer.capabilities = device.capabilities;
    else if (label)
        printer.capabilities = Json { { "dpi", 203 },   { "mediaWidthMm", 50 },
                                      { "mediaHeightMm", 30 }, { "gapMm", 2 },
                                      { "printableWidthDots", 384 } };
    else
        printer.capabilities = Json { { "paperWidthMm", 58 }, { "printableWidthDots", 384 } };
    printer.enabled = true;
    printer.createdAt = now;
    printer.updatedAt = now;
    // No test runs here: these values come from the shared device's record, and online is true by
    // now because an offline device was refused above.
    printer.lastTestedAt = device.lastSeenAt;
    printer.lastTestSucceeded = device.online;
    printer.lastTestMessage = QStringLiteral("Sahip cihaz üzerinden ortak kullanılıyor.");
    // The printer is saved before the routes that carry its id, and publish follows once all of
    // them are written.
    m_ref.read(printingRepositoryProvider)->saveDevice(printer);
    for (const PrintDocumentKind kind : printKinds(device.type))
        savePrinterRoute(kind, printer.id);
    co_await publish();
}

QCoro::Task<HardwareTestResult> HardwareDevicesNotifier::verify(HardwareDevice device)
{
    Q_UNUSED(device);
    HardwareTestResult result;
    result.message = QStringLiteral("Cihaz doğrulanamadı");
    result.testedAt = Clock::instance().now();
    co_return result;
}

QCoro::Task<HardwareTestResult> HardwareDevicesNotifier::test(HardwareDevice device,
                                                              std::optional<PrintDocumentKind> printKind)
{
    Q_UNUSED(printKind);
    co_return co_await verify(std::move(device));
}

QCoro::Task<> HardwareDevicesNotifier::confirmPhysicalPrintTest(HardwareTestResult result)
{
    Q_UNUSED(result);
    co_return;
}

QCoro::Task<> HardwareDevicesNotifier::refreshConnections()
{
    co_return;
}

QCoro::Task<QString> HardwareDevicesNotifier::probe(HardwareDevice device)
{
    Q_UNUSED(device);
    co_return QString();
}

QCoro::Task<> HardwareDevicesNotifier::probePrinterConnection(HardwareDevice device)
{
    Q_UNUSED(device);
    co_return;
}

QCoro::Task<> HardwareDevicesNotifier::verifyWindowsPrinter(HardwareDevice device)
{
    Q_UNUSED(device);
    co_return;
}

} // namespace korvane
