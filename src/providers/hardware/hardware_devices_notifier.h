#pragma once

#include "domain/hardware/hardware_config.h"
#include "domain/hardware/hardware_device.h"
#include "domain/printing/printing_models.h"
#include "infrastructure/printing/physical_print_test_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

class HardwareDeviceRepository;
class PrintingRepository;
struct SharedHardwareDevice;

// The workstation's one device list: the print queue's printers (with the document kinds routed
// to each in `activeFor`) followed by the other devices of the preference registry. The first
// load moves printers left in the preference registry into the print queue, restores the list
// from the cloud copy on an empty workstation, or else imports the older device settings once.
// Every change sets the new list before the cloud copy is refreshed, so listeners see it even
// when the backup is slow or fails; a failing store step reaches the caller and leaves the list
// as it was.
class HardwareDevicesNotifier : public AsyncNotifier<QList<HardwareDevice>>
{
public:
    explicit HardwareDevicesNotifier(Ref ref);

    // Takes the registry store (watched) and starts the first load. The provider runs it once.
    void build();

    // The list once the running load has ended; the load's error is rethrown.
    QCoro::Task<QList<HardwareDevice>> loaded();

    // Parameters by value: the calls outlive the caller's frame.
    QCoro::Task<> save(HardwareDevice device);
    QCoro::Task<> remove(HardwareDevice device);
    QCoro::Task<> activate(HardwareDevice device);
    // Takes a printer another workstation shares into use: a cloud-relay printer "shared:<id>"
    // with every kind of its type routed to it. Fails for a device that is no printer
    // ("Bu ortak donanım henüz uzaktan kullanılamaz.") and for an offline owner ("Ortak
    // yazıcının sahibi olan cihaz çevrimdışı."), storing nothing.
    QCoro::Task<> activateSharedPrinter(SharedHardwareDevice device);

    // Checks that the device answers as configured, storing nothing; never fails.
    QCoro::Task<HardwareTestResult> verify(HardwareDevice device);
    // A printer gets a physical test print (`printKind` chooses a label printer's sample) and
    // waits, unverified, for the user's confirmation; any other device is checked. The outcome
    // is stored on the device.
    QCoro::Task<HardwareTestResult> test(HardwareDevice device,
                                         std::optional<PrintDocumentKind> printKind = std::nullopt);
    // The user saw the test print come out right: the printer becomes ready. Fails with
    // "Fiziksel doğrulama bilgisi eksik." for a result that waits for no confirmation.
    QCoro::Task<> confirmPhysicalPrintTest(HardwareTestResult result);
    // Checks every device but scanners and shared printers, one after another. A reachable
    // printer keeps `ready` only when it was ready; it never becomes ready without a confirmed
    // test print.
    QCoro::Task<> refreshConnections();

    // The document kinds a printer of this type serves.
    static QList<PrintDocumentKind> printKinds(HardwareDeviceType type);
    // The conversions between a registry printer and the print queue's device.
    static PrinterDeviceProfile toPrinterProfile(const HardwareDevice &device,
                                                 const QDateTime &now);
    static HardwareDevice fromPrinterProfile(const PrinterDeviceProfile &printer,
                                             const QStringList &activeFor);

    static QString migratedPreferenceKey();

private:
    QCoro::Task<QList<HardwareDevice>> loadFirst();
    QList<HardwareDevice> loadAll();
    void movePrintersOutOfRegistry();
    void migrate();
    void savePrinter(const HardwareDevice &device, bool createRouteWhenMissing = false);
    void savePrinterRoute(PrintDocumentKind kind, const QString &printerId);
    void routePrinterKinds(const HardwareDevice &printer);
    void syncLegacy(const HardwareDevice &device);
    void disableLegacy(const HardwareDevice &device);
    // Nothing for a device type the older settings do not hold.
    void writeLegacy(const std::optional<HardwareConfig> &next);
    // Ends a change: the new list as the state, then the cloud copy and this workstation's
    // presence (their failures are only logged).
    QCoro::Task<> publish();
    // A success text, or the failure of the check.
    QCoro::Task<QString> probe(HardwareDevice device);
    QCoro::Task<> probePrinterConnection(HardwareDevice device);
    QCoro::Task<> verifyWindowsPrinter(HardwareDevice device);
    // The current listing as the state, with no backup.
    void showListing();
    QCoro::Task<> confirmDispatch(PhysicalPrintTestDispatch dispatched);

    Ref m_ref;
    std::shared_ptr<HardwareDeviceRepository> m_registry;
};

} // namespace korvane
