/*
 * Finds printers in the Windows queues and on the local network, and puts names to serial ports.
 * The Windows list comes from the native bridge, with a shell query as the second choice; the
 * network scan probes hosts 1 to 254 of a prefix, such as one from localIpv4Subnets, with several
 * coroutines drawing on one shared DiscoveryScan. The constructor fills in each missing
 * dependency, which the methods then use without checking.
 */
#include "infrastructure/printing/printer_discovery_service.h"

#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/errors/format_error.h"
#include "platform/json/json.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace korvane {
namespace {

QString discoveryNetworkId(const QString &address, int port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

// What the shell printed as a list: a single object stands for a list of one.
std::optional<Json> discoveryJsonList(const QString &output)
{
    auto decoded = json::parse(output.toUtf8());
    if (!decoded)
        return std::nullopt;
    // Any other single value is wrapped as well, so callers must check each entry's type; nullopt
    // means only that the text was not JSON.
    if (!decoded->is_array())
        return Json::array({ std::move(*decoded) });
    return decoded;
}

// The state the workers of one scan share. `nextHost` is the work queue and `found` collects hits
// in order of arrival, so scanSubnet has to sort them.
struct DiscoveryScan
{
    QString prefix;
    QList<int> ports;
    PrinterDiscoveryService::TcpConnector connect;
    int nextHost = 1;
    QList<DiscoveredPrinter> found;
};

// Takes hosts until none are left. The pointer comes by value, so the scan lives as long as any
// worker's frame.
QCoro::Task<> discoveryScanWorker(std::shared_ptr<DiscoveryScan> scan)
{
    // 0 and 255 are left out: in a /24 network they are the network and broadcast addresses.
    while (scan->nextHost <= 254) {
        // The host number is claimed before the first suspension, so workers interleaving on one
        // thread cannot probe the same host twice.
        const QString address = scan->prefix + QLatin1Char('.') + QString::number(scan->nextHost++);
        for (const int port : scan->ports) {
            bool open = false;
            try {
                auto connecting
                        = scan->connect(address, port, PrinterDiscoveryService::kProbeTimeoutMs);
                // Ports of one host are tried one after another, so a silent host can hold its
                // worker for the probe timeout times the number of ports.
                open = co_await std::move(connecting);
            } catch (...) {
                // An attempt that fails in any way is no candidate.
            }
            if (!open)
                continue;
            const QString id = discoveryNetworkId(address, port);
            // All that is known is that the port accepted a connection, so the name calls it a
            // candidate. The id is built from address and port, which gives the same endpoint the
            // same id in every scan.
            scan->found.append(DiscoveredPrinter { QStringLiteral("network:") + id,
                                                   QStringLiteral("ESC/POS adayı ") + id,
                                                   DiscoveredPrinterKind::network,
                                                   address,
                                                   port,
                                                   false });
        }
    }
}

} // namespace

PrinterDiscoveryService::PrinterDiscoveryService()
    : PrinterDiscoveryService(Options {})
{ }

// Only what the caller left empty gets the system's own version, so each dependency can be
// replaced separately.
PrinterDiscoveryService::PrinterDiscoveryService(Options options)
    : m_options(std::move(options))
{
    if (!m_options.connect)
        m_options.connect = &PrinterDiscoveryService::openTcpConnection;
    if (!m_options.bridge)
        m_options.bridge = NativePrinterBridge::defaultInstance();
    if (!m_options.shell)
        m_options.shell = SystemShell::system();
    if (!m_options.interfaceAddresses)
        m_options.interfaceAddresses = [] {
            return QNetworkInterface::allAddresses();
        };
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::listWindowsPrinters()
{
    // nullopt means that the bridge had no answer, not that there are no printers, so the slower
    // question to the shell follows.
    if (auto queues = spoolerPrinters())
        co_return std::move(*queues);
    auto query = shellPrinters();
    co_return co_await std::move(query);
}

// An empty name list and an exception both become nullopt, so this never reports an empty list as
// a result.
std::optional<QList<DiscoveredPrinter>> PrinterDiscoveryService::spoolerPrinters()
{
    try {
        const std::optional<QString> defaultName = m_options.bridge->getDefaultWindowsPrinter();
        const QStringList names = m_options.bridge->getWindowsPrinters();
        if (names.isEmpty())
            return std::nullopt;
        QList<DiscoveredPrinter> printers;
        for (const QString &name : names) {
            // Letter case is ignored, so a default name spelled differently from the listed one
            // still marks its printer.
            const bool isDefault
                    = defaultName && name.compare(*defaultName, Qt::CaseInsensitive) == 0;
            // The id has the same form as in shellPrinters, so a printer keeps it whichever way it
            // was found.
            printers.append(DiscoveredPrinter { QStringLiteral("windows:") + name,
                                                name,
                                                DiscoveredPrinterKind::windows,
                                                std::nullopt,
                                                std::nullopt,
                                                isDefault });
        }
        return printers;
    } catch (...) {
        // The shell query is asked instead.
        return std::nullopt;
    }
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::shellPrinters()
{
    auto running = m_options.shell->run(SystemShellQuery::printers, kPrinterQueryTimeoutMs);
    const SystemShellResult result = co_await std::move(running);
    const QString output = result.standardOutput.trimmed();
    const QString error = result.standardError.trimmed();
    // Without usable output the error text decides: if there is none the list is empty, otherwise
    // it is thrown together with the exit code.
    if (result.exitCode != 0 || output.isEmpty()) {
        if (error.isEmpty())
            co_return {};
        throw StateError(
                QStringLiteral("PowerShell hata kodu %1: %2").arg(result.exitCode).arg(error));
    }
    const auto entries = discoveryJsonList(output);
    // Output that cannot be parsed is an error, not an empty list; the message quotes at most 200
    // characters of it.
    if (!entries)
        throw FormatError(QStringLiteral("Yazıcı listesi okunamadı: ") + output.left(200));
    QList<DiscoveredPrinter> printers;
    for (const Json &entry : *entries) {
        const QString name = json::text(entry, "name", QStringLiteral("Windows Yazıcısı"));
        std::optional<QString> port;
        if (entry.is_object() && entry.contains("port") && !entry.at("port").is_null())
            port = json::text(entry, "port");
        // Only the JSON value true marks the default; a missing entry reads as null and does not.
        const bool isDefault = entry.is_object() && entry.value("isDefault", Json()) == Json(true);
        // The Windows port goes into the field that holds the host address for network printers;
        // the numeric port stays empty.
        printers.append(DiscoveredPrinter { QStringLiteral("windows:") + name,
                                            name,
                                            DiscoveredPrinterKind::windows,
                                            port,
                                            std::nullopt,
                                            isDefault });
    }
    co_return printers;
}

// The given ports decide the result and the shell query only adds names, so each port yields one
// device, in the given order and spelling, even when the query fails.
QCoro::Task<QList<DiscoveredSerialDevice>>
PrinterDiscoveryService::listSerialDevices(QStringList ports)
{
    if (ports.isEmpty())
        co_return {};
    QHash<QString, QString> names;
    try {
        auto running
                = m_options.shell->run(SystemShellQuery::serialPortNames, kSerialQueryTimeoutMs);
        const SystemShellResult result = co_await std::move(running);
        const QString output = result.standardOutput.trimmed();
        // A failed or silent query counts as no entries, which leads to the same fallback as an
        // exception.
        const auto entries = result.exitCode == 0 && !output.isEmpty() ? discoveryJsonList(output)
                                                                       : std::nullopt;
        for (const Json &entry : entries.value_or(Json::array())) {
            if (!entry.is_object() || !entry.contains("port") || entry.at("port").is_null())
                continue;
            const QString port = json::text(entry, "port");
            // Keys are upper case, as in the lookup below, so "com3" finds the name listed for
            // "COM3". If a port is listed twice, the later entry wins.
            names.insert(port.toUpper(), json::text(entry, "name", port));
        }
    } catch (...) {
        // Without the query every port is named after itself.
    }
    QList<DiscoveredSerialDevice> devices;
    for (const QString &port : ports)
        devices.append(DiscoveredSerialDevice { port, names.value(port.toUpper(), port) });
    co_return devices;
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::scanSubnet(QString prefix,
                                                                          QList<int> ports)
{
    // The whole text, so a trailing line break is no prefix either.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
    if (!shape.match(prefix).hasMatch())
        throw ArgumentError(QStringLiteral("Geçersiz /24 ağ öneki"));
    auto scan = std::make_shared<DiscoveryScan>();
    scan->prefix = prefix;
    scan->ports = ports;
    scan->connect = m_options.connect;
    std::vector<QCoro::Task<>> workers;
    // A task starts running when it is created, so all workers are already probing before the
    // first one is awaited. Awaiting them in turn below does not serialise them; it makes sure
    // that each has finished before the hits are read.
    for (int i = 0; i < kScanWorkers; ++i)
        workers.push_back(discoveryScanWorker(scan));
    for (auto &worker : workers)
        co_await std::move(worker);
    // One host's ports stay in the order they were tried.
    std::stable_sort(scan->found.begin(),
                     scan->found.end(),
                     [](const DiscoveredPrinter &a, const DiscoveredPrinter &b) {
                         // Addresses compare as text, so host 10 comes before host 2.
                         return a.address.value_or(QString()) < b.address.value_or(QString());
                     });
    co_return scan->found;
}

// The first three parts of each usable IPv4 address, in the form scanSubnet accepts. The
// interface's real mask is not consulted: each address is taken as part of a /24 network.
QCoro::Task<QStringList> PrinterDiscoveryService::localIpv4Subnets()
{
    QStringList prefixes;
    for (const QHostAddress &address : m_options.interfaceAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()
            || address.isLinkLocal())
            continue;
        const QStringList parts = address.toString().split(QLatin1Char('.'));
        if (parts.size() != 4)
            continue;
        const QString prefix = parts.mid(0, 3).join(QLatin1Char('.'));
        // Two interfaces in the same network give one prefix, so it is not scanned twice.
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    std::sort(prefixes.begin(), prefixes.end());
    co_return prefixes;
}

// Whether the port accepts a connection within the limit. Success, a socket error and the timer
// all report to the same outcome, and the coroutine waits for that.
QCoro::Task<bool>
PrinterDiscoveryService::openTcpConnection(QString address, int port, int timeoutMs)
{
    // The port is narrowed to 16 bits below, where 65537 would become 1 and probe the wrong port.
    if (port < 1 || port > 65535)
        co_return false;
    // Deleted on a later turn: the probe may end inside one of the socket's own signals.
    const std::shared_ptr<QTcpSocket> socket(new QTcpSocket,
                                             [](QTcpSocket *s) { s->deleteLater(); });
    QTcpSocket *raw = socket.get();
    Completer<bool> outcome;
    // The handlers are attached before the connection starts, so an early result cannot be missed.
    QObject::connect(
            raw, &QTcpSocket::connected, raw, [outcome]() mutable { outcome.complete(true); });
    QObject::connect(
            raw, &QTcpSocket::errorOccurred, raw, [outcome]() mutable { outcome.complete(false); });
    const auto limit = TimerSource::system().startSingleShot(
            timeoutMs, [outcome]() mutable { outcome.complete(false); });
    raw->connectToHost(address, quint16(port));
    const bool open = co_await outcome.future();
    // Ends an open connection at once and also drops an attempt that is still pending after the
    // time limit.
    raw->abort();
    co_return open;
}

} // namespace korvane
