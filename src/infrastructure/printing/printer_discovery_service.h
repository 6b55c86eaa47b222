#pragma once

// Finds printer candidates for the device setup: the spooler's queues with the default marked,
// serial ports with their friendly names, and hosts of a local /24 network that accept a TCP
// connection on a given port. It only finds; it stores and prints nothing.

#include "platform/shell/system_shell.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class NativePrinterBridge;

enum class DiscoveredPrinterKind { windows, network };

struct DiscoveredPrinter
{
    // "windows:" and the queue name, or "network:" with address, ":" and port.
    QString id;
    QString name;
    DiscoveredPrinterKind kind = DiscoveredPrinterKind::windows;
    // A network candidate's address; for a queue found by the shell query, its port name.
    std::optional<QString> address;
    std::optional<int> port;
    bool isDefault = false;

    bool operator==(const DiscoveredPrinter &) const = default;
};

struct DiscoveredSerialDevice
{
    QString port;
    // The friendly name, or the port itself when none is known.
    QString name;

    bool operator==(const DiscoveredSerialDevice &) const = default;
};

class PrinterDiscoveryService
{
public:
    static constexpr int kProbeTimeoutMs = 220;
    static constexpr int kScanWorkers = 16;
    static constexpr int kPrinterQueryTimeoutMs = 10000;
    static constexpr int kSerialQueryTimeoutMs = 8000;

    // True when a TCP connection to address:port opened within the time limit; closes it again.
    using TcpConnector = std::function<QCoro::Task<bool>(QString address, int port, int timeoutMs)>;

    struct Options
    {
        // A plain TCP socket unless given.
        TcpConnector connect;
        // The spooler's queues; the process-wide bridge unless given.
        std::shared_ptr<NativePrinterBridge> bridge;
        // The system's shell unless given.
        std::shared_ptr<SystemShell> shell;
        // Every address of the workstation's network interfaces; QNetworkInterface's unless given.
        std::function<QList<QHostAddress>()> interfaceAddresses;
    };

    PrinterDiscoveryService();
    explicit PrinterDiscoveryService(Options options);

    // Fails only in the shell query: it could not start, ran out of time, reported an error or
    // answered text that is not JSON.
    QCoro::Task<QList<DiscoveredPrinter>> listWindowsPrinters();
    // One entry per given port, in the given order; never fails.
    QCoro::Task<QList<DiscoveredSerialDevice>> listSerialDevices(QStringList ports);
    // Probes hosts 1 to 254 of the prefix on every port; an ArgumentError on a malformed prefix,
    // before any connection.
    QCoro::Task<QList<DiscoveredPrinter>> scanSubnet(QString prefix, QList<int> ports);
    // The /24 prefixes of the workstation's own IPv4 addresses (loopback and link-local left
    // out), sorted as text.
    QCoro::Task<QStringList> localIpv4Subnets();

    static QCoro::Task<bool> openTcpConnection(QString address, int port, int timeoutMs);

private:
    std::optional<QList<DiscoveredPrinter>> spoolerPrinters();
    QCoro::Task<QList<DiscoveredPrinter>> shellPrinters();

    Options m_options;
};

} // namespace korvane
