// The device editor's find buttons: each fills one candidate list and reports an empty or failed
// search in the editor's error box. Nothing is stored.

#include "presentation/pages/hardware/device_editor.h"

#include "platform/async/alive_guard.h"
#include "platform/container/async_value.h"
#include "presentation/pages/hardware/device_discovery.h"
#include "presentation/pages/hardware/device_labels.h"
#include "providers/hardware/shared_hardware_providers.h"

#include <algorithm>

namespace korvane {

namespace {

// `kept` entries of the other kind first, then the new ones.
QList<DiscoveredPrinter> discoveryMerged(const QList<DiscoveredPrinter> &existing, DiscoveredPrinterKind keep,
                                         const QList<DiscoveredPrinter> &found)
{
    QList<DiscoveredPrinter> merged;
    for (const DiscoveredPrinter &printer : existing)
        if (printer.kind == keep)
            merged << printer;
    merged << found;
    return merged;
}

} // namespace

QCoro::Task<> DeviceEditor::discoverWindowsPrinters()
{
    if (m_readingWindowsPrinters)
        co_return;
    m_readingWindowsPrinters = true;
    m_error.reset();
    render();
    AliveGuard alive(this);
    const auto discovery = m_container.read(deviceDiscoveryProvider);
    std::optional<QList<DiscoveredPrinter>> queues;
    std::exception_ptr failure;
    try {
        auto reading = discovery->listWindowsPrinters();
        queues = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_readingWindowsPrinters = false;
    if (failure) {
        m_error = QString::fromUtf8("Windows yazıcıları okunamadı: ") + exceptionMessage(failure);
    } else {
        m_discoveredPrinters = discoveryMerged(m_discoveredPrinters, DiscoveredPrinterKind::network, *queues);
        if (queues->isEmpty()) {
            m_error = QString::fromUtf8("Windows yazıcısı bulunamadı. Yazıcı sürücüsünü ve Print Spooler "
                                     "hizmetini kontrol edin.");
        } else if (m_draft.printerName.isEmpty()) {
            const auto it = std::find_if(queues->begin(), queues->end(),
                                         [](const DiscoveredPrinter &q) { return q.isDefault; });
            m_draft.printerName = it != queues->end() ? it->name : queues->first().name;
        }
    }
    render();
}

QCoro::Task<> DeviceEditor::discoverNetworkPrinters()
{
    if (m_scanningNetwork)
        co_return;
    m_scanningNetwork = true;
    m_error.reset();
    render();
    AliveGuard alive(this);
    const auto discovery = m_container.read(deviceDiscoveryProvider);
    const HardwareDeviceType type = m_draft.type;
    const int port = DeviceLabels::defaultPort(type);
    QList<int> ports;
    ports << port;
    QList<DiscoveredPrinter> found;
    std::exception_ptr failure;
    try {
        auto subnets = discovery->localIpv4Subnets();
        const QStringList prefixes = (co_await subnets).mid(0, 2);
        for (const QString &prefix : prefixes) {
            auto scanning = discovery->scanSubnet(prefix, ports);
            found << co_await scanning;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_scanningNetwork = false;
    if (failure) {
        m_error = QString::fromUtf8("Ağ taraması tamamlanamadı: ") + exceptionMessage(failure);
    } else {
        m_discoveredPrinters = discoveryMerged(m_discoveredPrinters, DiscoveredPrinterKind::windows, found);
        if (found.isEmpty())
            m_error = QString::fromUtf8("Aynı ağda ") + QString::number(port) + QString::fromUtf8(" portunu kullanan ")
                    + DeviceLabels::networkCandidateLabel(type).toLower()
                    + QString::fromUtf8(" bulunamadı. Cihaz farklı VLAN üzerindeyse IP adresini manuel girin.");
    }
    render();
}

QCoro::Task<> DeviceEditor::discoverSerialPorts()
{
    AliveGuard alive(this);
    const auto discovery = m_container.read(deviceDiscoveryProvider);
    std::optional<QList<DiscoveredSerialDevice>> devices;
    std::exception_ptr failure;
    try {
        auto listing = discovery->listSerialDevices();
        devices = co_await listing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        m_error = QString::fromUtf8("Seri portlar okunamadı: ") + exceptionMessage(failure);
    } else {
        m_serialDevices = *devices;
        if (devices->isEmpty())
            m_error = QString::fromUtf8("USB / COM aygıtı bulunamadı. Sürücünün kurulu olduğunu kontrol edin.");
        else
            m_error.reset();
        if (m_draft.serialPort.isEmpty() && !devices->isEmpty())
            m_draft.serialPort = devices->first().port;
    }
    render();
}

QCoro::Task<> DeviceEditor::discoverSharedDevices()
{
    if (m_loadingShared)
        co_return;
    m_loadingShared = true;
    m_error.reset();
    render();
    AliveGuard alive(this);
    // Every press asks the cloud service again.
    m_container.invalidate(sharedHardwareDevicesProvider);
    const auto shared = m_container.read(sharedHardwareDevicesProvider);
    std::optional<QList<SharedHardwareDevice>> listed;
    std::exception_ptr failure;
    try {
        auto loading = sharedHardwareLoaded(shared);
        listed = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_loadingShared = false;
    if (failure) {
        m_error = QString::fromUtf8("Ortak cihazlar alınamadı. Bağlantınızı kontrol edin: ") + exceptionMessage(failure);
    } else {
        QList<SharedHardwareDevice> others;
        for (const SharedHardwareDevice &device : *listed)
            if (!device.isLocal && device.type == m_draft.type)
                others << device;
        m_sharedDevices = others;
        if (others.isEmpty())
            m_error = QString::fromUtf8("Başka bir açık cihaz tarafından paylaşılan ")
                    + DeviceLabels::typeLabel(m_draft.type).toLower() + QString::fromUtf8(" bulunamadı.");
    }
    render();
}

} // namespace korvane
