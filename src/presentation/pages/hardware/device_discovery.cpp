#include "presentation/pages/hardware/device_discovery.h"

#include "platform/serial/serial_port.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace korvane {

DeviceDiscovery::DeviceDiscovery(Options options)
    : m_options(std::move(options))
{ }

PrinterDiscoveryService DeviceDiscovery::service() const
{
    return PrinterDiscoveryService(m_options.service);
}

QCoro::Task<QList<DiscoveredPrinter>> DeviceDiscovery::listWindowsPrinters()
{
    auto discovery = service();
    auto reading = discovery.listWindowsPrinters();
    co_return co_await reading;
}

QCoro::Task<QStringList> DeviceDiscovery::localIpv4Subnets()
{
    if (m_options.subnets) {
        QStringList given = m_options.subnets();
        given.sort();
        co_return given;
    }
    auto discovery = service();
    auto subnets = discovery.localIpv4Subnets();
    co_return co_await subnets;
}

QCoro::Task<QList<DiscoveredPrinter>> DeviceDiscovery::scanSubnet(QString prefix, QList<int> ports)
{
    auto discovery = service();
    auto scanning = discovery.scanSubnet(prefix, ports);
    co_return co_await scanning;
}

QCoro::Task<QList<DiscoveredSerialDevice>> DeviceDiscovery::listSerialDevices()
{
    const QStringList names = m_options.serialPortNames ? m_options.serialPortNames()
                                                        : SerialPortLister::system().listPorts();
    auto discovery = service();
    auto listing = discovery.listSerialDevices(names);
    co_return co_await listing;
}

QCoro::Task<QList<SharedHardwareDevice>>
sharedHardwareLoaded(std::shared_ptr<AsyncNotifier<QList<SharedHardwareDevice>>> devices)
{
    while (devices->state().isLoading())
        co_await qCoro(devices.get(), &StateNotifierBase::changed);
    co_return devices->state().value();
}

const Provider<DeviceDiscovery> deviceDiscoveryProvider {
    "deviceDiscoveryProvider", [](Ref &) { return std::make_shared<DeviceDiscovery>(); }
};

} // namespace korvane
