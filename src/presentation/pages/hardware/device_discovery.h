#pragma once

// Where the device editor's find buttons look: the spooler's queues, the workstation's /24
// networks and a scan of one of them, and the serial ports with their friendly names. Tests
// give their own networks and port names, so a scan never reaches the host's own networks and
// a pseudo-terminal can stand for a COM port.

#include "infrastructure/hardware/shared_hardware_service.h"
#include "infrastructure/printing/printer_discovery_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <functional>

namespace korvane {

class DeviceDiscovery
{
public:
    struct Options
    {
        // The discovery service's own sources (spooler, shell, interfaces, connector).
        PrinterDiscoveryService::Options service {};
        // The /24 prefixes to scan; the service's own answer unless given.
        std::function<QStringList()> subnets {};
        // The serial port names; the serial-port library's list unless given.
        std::function<QStringList()> serialPortNames {};
    };

    DeviceDiscovery() = default;
    explicit DeviceDiscovery(Options options);

    QCoro::Task<QList<DiscoveredPrinter>> listWindowsPrinters();
    QCoro::Task<QStringList> localIpv4Subnets();
    QCoro::Task<QList<DiscoveredPrinter>> scanSubnet(QString prefix, QList<int> ports);
    QCoro::Task<QList<DiscoveredSerialDevice>> listSerialDevices();

private:
    // A discovery service made anew for each search, as the editor asks.
    PrinterDiscoveryService service() const;

    Options m_options;
};

// The shared device list once `devices` has ended its load; its failure is rethrown.
QCoro::Task<QList<SharedHardwareDevice>>
sharedHardwareLoaded(std::shared_ptr<AsyncNotifier<QList<SharedHardwareDevice>>> devices);

extern const Provider<DeviceDiscovery> deviceDiscoveryProvider;

} // namespace korvane
