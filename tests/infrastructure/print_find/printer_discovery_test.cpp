/*
 * Checks how printers and serial ports are found: by probing a /24 network, by asking the spooler
 * and by asking the system shell. The service takes its connect function, interface addresses,
 * spooler bridge and shell through Options, and a test replaces only the parts it needs. Printer
 * queues come from the bridge first; the shell is asked when the bridge has none. Scripted fakes
 * go through answers and failures one by one, while sink processes, a private cupsd, socat
 * terminals and a network namespace check the same roads against the real system.
 */
#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "infrastructure/printing/printer_discovery_service.h"
#include "platform/errors/format_error.h"
#include "platform/shell/recording_system_shell.h"
#include "platform/spooler/fake_print_spooler.h"
#include "support/await_task.h"
#include "support/printer_sink_process.h"
#include "support/private_cupsd.h"
#include "support/pty/serial_pty.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

namespace korvane::test {
namespace {

using Kind = SystemShellError::Kind;

// The shell's port text goes into the address field, and the numeric port stays empty.
// queue("Ofis", true, "LPT1") has the id "windows:Ofis" and the address "LPT1". Queues of a CUPS
// spooler get the same "windows:" prefix.
DiscoveredPrinter queue(const QString &name, bool isDefault, std::optional<QString> port = std::nullopt)
{
    return DiscoveredPrinter { QStringLiteral("windows:") + name, name, DiscoveredPrinterKind::windows,
                               std::move(port), std::nullopt, isDefault };
}

DiscoveredPrinter candidate(const QString &address, int port)
{
    const QString at = address + QLatin1Char(':') + QString::number(port);
    return DiscoveredPrinter { QStringLiteral("network:") + at, QStringLiteral("ESC/POS adayı ") + at,
                               DiscoveredPrinterKind::network, address, port, false };
}

std::string describe(const QList<DiscoveredPrinter> &printers)
{
    QStringList lines;
    for (const auto &p : printers)
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(p.id, p.name, p.address.value_or(QStringLiteral("-")),
                                                       p.isDefault ? QStringLiteral("default") : QString()));
    return lines.join(QStringLiteral("; ")).toStdString();
}

// A bridge over a scripted spooler with `queues` (the default named as the spooler reports it).
std::shared_ptr<NativePrinterBridge> bridgeWith(QStringList queues, std::optional<QString> defaultName = {})
{
    // With an empty queue list the service goes on to the shell query, so tests of that query pass
    // {} here.
    FakePrintSpooler::Script script;
    script.printers = std::move(queues);
    script.defaultPrinter = std::move(defaultName);
    return std::make_shared<NativePrinterBridge>(std::make_shared<FakePrintSpooler>(script));
}

// Two linked pseudo-terminals made by socat, standing in for two COM ports.
class PrinterFindPtys
{
public:
    PrinterFindPtys()
    {
        // Runs in the child before socat is executed and has the kernel kill it when its parent
        // dies, so a crashed test leaves no socat behind.
        m_socat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_socat.start(QStringLiteral("/usr/bin/socat"),
                      { QStringLiteral("pty,raw,echo=0,link=") + first(),
                        QStringLiteral("pty,raw,echo=0,link=") + second() });
        // A started socat has not necessarily made its links yet, so readiness also waits for both
        // to appear.
        m_ready = m_socat.waitForStarted(5000) && waitUntil([this] {
                      return QFileInfo::exists(first()) && QFileInfo::exists(second());
                  }, 10000);
    }
    // socat is asked to end first and killed only after five seconds. The last wait collects the
    // killed process before the members are destroyed; m_dir is declared first, so the folder with
    // the links goes after the process object.
    ~PrinterFindPtys()
    {
        m_socat.terminate();
        if (!m_socat.waitForFinished(5000))
            m_socat.kill();
        m_socat.waitForFinished(5000);
    }

    bool isReady() const { return m_ready; }
    // Names as the serial-port library takes them.
    QString first() const { return m_dir.filePath(QStringLiteral("com3")); }
    QString second() const { return m_dir.filePath(QStringLiteral("com7")); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ready = false;
};

TEST(PrinterDiscoveryTest, AMalformedPrefixFailsBeforeAnyConnection)
{
    int connections = 0;
    PrinterDiscoveryService::Options options;
    // This connect answers yes to everything, so a prefix that slipped through would show in the
    // count as well as in the lack of an exception.
    options.connect = [&connections](QString, int, int) -> QCoro::Task<bool> {
        ++connections;
        co_return true;
    };
    PrinterDiscoveryService service(options);
    // The prefixes cover a full address, a letter, a four-digit part, too few parts, nothing at
    // all and a stray space or dot. The line break at the end would pass a pattern closed with a
    // plain $, and the Arabic-Indic digits would pass a check that takes any Unicode digit.
    for (const char *prefix : { "192.168.1.0", "192.168.a", "1234.1.1", "192.168", "", " 192.168.1",
                                "192.168.1.", "192.168.1\n", "١٩٢.١٦٨.١" }) {
        SCOPED_TRACE(prefix);
        try {
            awaitTask(service.scanSubnet(QString::fromUtf8(prefix), { 9100 }));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "Geçersiz /24 ağ öneki");
        }
    }
    EXPECT_EQ(connections, 0);
}

TEST(PrinterDiscoveryTest, AScanProbesEveryHostOnceAndAnswersInTextOrderOfTheAddress)
{
    // Three stand-in printers on loopback addresses of one /24: .10 sorts before .5 as text,
    // and the .5 host answers on two ports.
    PrinterSinkProcess tenth({ QStringLiteral("--address"), QStringLiteral("127.0.0.10") });
    PrinterSinkProcess fifth({ QStringLiteral("--address"), QStringLiteral("127.0.0.5") });
    PrinterSinkProcess fifthAgain({ QStringLiteral("--address"), QStringLiteral("127.0.0.5") });
    for (const auto *sink : { &tenth, &fifth, &fifthAgain })
        ASSERT_TRUE(sink->isRunning()) << sink->errorString().toStdString();

    QHash<QString, int> probes;
    PrinterDiscoveryService::Options options;
    options.connect = [&probes](QString address, int port, int timeoutMs) -> QCoro::Task<bool> {
        ++probes[address + QLatin1Char(':') + QString::number(port)];
        // The probe is counted and then really opened, so only ports where a sink listens are
        // reported.
        auto opening = PrinterDiscoveryService::openTcpConnection(address, port, timeoutMs);
        co_return co_await std::move(opening);
    };
    PrinterDiscoveryService service(options);
    const QList<int> ports { fifth.port(), tenth.port(), fifthAgain.port() };
    const auto found = awaitTask(service.scanSubnet(QStringLiteral("127.0.0"), ports), 120000);

    const QList<DiscoveredPrinter> expected { candidate(QStringLiteral("127.0.0.10"), tenth.port()),
                                              candidate(QStringLiteral("127.0.0.5"), fifth.port()),
                                              candidate(QStringLiteral("127.0.0.5"), fifthAgain.port()) };
    EXPECT_EQ(found, expected) << describe(found);
    // Hosts 1 to 254 with three ports give 762 different probes; .0 and .255 are not hosts of a
    // /24 and are left out.
    EXPECT_EQ(probes.size(), 254 * ports.size());
    for (auto it = probes.cbegin(); it != probes.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_FALSE(probes.contains(QStringLiteral("127.0.0.0:%1").arg(fifth.port())));
    EXPECT_FALSE(probes.contains(QStringLiteral("127.0.0.255:%1").arg(fifth.port())));
}

TEST(PrinterDiscoveryTest, LocalSubnetsAreTheDistinctIpv4PrefixesWithoutLoopbackOrLinkLocal)
{
    PrinterDiscoveryService::Options options;
    options.interfaceAddresses = [] {
        QList<QHostAddress> addresses;
        for (const char *text : { "192.168.10.2", "192.168.1.20", "10.0.0.5", "192.168.1.30", "127.0.0.1",
                                  "169.254.12.3", "::1", "fe80::1", "2001:db8::5" })
            addresses.append(QHostAddress(QString::fromLatin1(text)));
        return addresses;
    };
    EXPECT_EQ(awaitTask(PrinterDiscoveryService(options).localIpv4Subnets()),
              (QStringList { "10.0.0", "192.168.1", "192.168.10" }));
}

// Runs inside a network namespace of the test's own (see the next test): the workstation's real
// interface list there holds a veth pair with addresses of the test's choosing and nothing else.
TEST(PrinterDiscoveryTest, LocalSubnetsReadTheInterfacesOfTheMachine)
{
    // The test starts its own binary again inside the namespace with this variable set. That
    // second run does only the check and returns; without the branch it would start yet another
    // copy.
    if (qEnvironmentVariableIsSet("KORVANE_PRINT_FIND_NETNS")) {
        EXPECT_EQ(awaitTask(PrinterDiscoveryService().localIpv4Subnets()),
                  (QStringList { "10.77.1", "10.77.20" }));
        return;
    }
    QProcess probe;
    // Making a namespace needs rights that many machines do not give, so a trial run with
    // /bin/true decides between testing and skipping.
    probe.start(QStringLiteral("/usr/bin/unshare"), { QStringLiteral("--net"), QStringLiteral("/bin/true") });
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "network namespaces cannot be made here (unshare --net: "
                     << probe.readAllStandardError().trimmed().toStdString()
                     << "); the interface list is covered by the injected-address test only";
    // Only addresses inside the namespace; nothing is sent to them.
    const QString script = QStringLiteral(
            "set -e; ip link set lo up; ip link add kvf0 type veth peer name kvf1; "
            "ip addr add 10.77.1.2/24 dev kvf0; ip addr add 10.77.1.9/24 dev kvf0; "
            "ip addr add 10.77.20.3/24 dev kvf1; ip addr add 169.254.7.7/16 dev kvf1; "
            "ip link set kvf0 up; ip link set kvf1 up; "
            "KORVANE_PRINT_FIND_NETNS=1 exec \"$0\" --gtest_filter=PrinterDiscoveryTest.LocalSubnetsReadTheInterfacesOfTheMachine");
    QProcess inside;
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The argument after the script becomes $0 of the shell, which is how the script finds the
    // test binary. Its exec replaces the shell, so the exit code read below is that of the test
    // run.
    inside.start(QStringLiteral("/usr/bin/unshare"),
                 { QStringLiteral("--net"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                   QCoreApplication::applicationFilePath() });
    ASSERT_TRUE(inside.waitForFinished(120000));
    const QString output = QString::fromUtf8(inside.readAll());
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    // A filter that matches no test can also end with exit code 0, so the summary line has to show
    // that one test ran. A renamed test needs the same change in the script's filter.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(PrinterDiscoveryTest, SpoolerQueuesComeFirstWithTheDefaultMarkedIgnoringCase)
{
    // One shell serves all the cases, so the single call counted at the end shows that it was
    // asked only in the case without queues.
    RecordingSystemShell shell;
    shell.answer(SystemShellQuery::printers,
                 { 0, QStringLiteral(R"([{"name":"Ofis","port":"LPT1","isDefault":true}])"), {} });
    const auto shellPtr = std::shared_ptr<SystemShell>(&shell, [](SystemShell *) {});
    const struct
    {
        const char *name;
        QStringList queues;
        std::optional<QString> defaultName;
        QList<DiscoveredPrinter> expected;
    } cases[] = {
        { "default named in other letters", { "Kasa", "Mutfak" }, QStringLiteral("KASA"),
          { queue("Kasa", true), queue("Mutfak", false) } },
        { "no default", { "Kasa" }, std::nullopt, { queue("Kasa", false) } },
        { "no queue: the shell answers", {}, QStringLiteral("Kasa"), { queue("Ofis", true, QStringLiteral("LPT1")) } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrinterDiscoveryService::Options options;
        // "KASA" from the spooler marks the queue "Kasa". In the last case the spooler still names
        // a default but has no queue, so the list and its default mark come from the shell's
        // answer.
        options.bridge = bridgeWith(c.queues, c.defaultName);
        options.shell = shellPtr;
        const auto found = awaitTask(PrinterDiscoveryService(options).listWindowsPrinters());
        EXPECT_EQ(found, c.expected) << describe(found);
    }
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls().first().second, PrinterDiscoveryService::kPrinterQueryTimeoutMs);
}

TEST(PrinterDiscoveryTest, TheShellQuerysAnswersBecomePrintersAnEmptyListOrItsError)
{
    const struct
    {
        const char *name;
        SystemShellResult answer;
        QList<DiscoveredPrinter> expected;
        // Empty means that the call must succeed. An unexpected exception then fails too, because
        // its message is compared with this empty text.
        QString error;
    } cases[] = {
        { "one object, not a list", { 0, QStringLiteral(R"( {"name":"Kasa","port":"USB001","isDefault":true} )"), {} },
          { queue("Kasa", true, QStringLiteral("USB001")) } },
        { "a list; only JSON true marks the default",
          { 0, QStringLiteral(R"([{"port":null,"isDefault":"true"},{"name":"Etiket","port":7,"isDefault":1}])"), {} },
          { queue("Windows Yazıcısı", false), queue("Etiket", false, QStringLiteral("7")) } },
        { "no printers", { 0, QStringLiteral("[]"), {} }, {} },
        { "exit code with an error text", { 1, QString(), QStringLiteral(" Erişim engellendi\n") }, {},
          QStringLiteral("PowerShell hata kodu 1: Erişim engellendi") },
        { "exit code without an error text", { 1, QStringLiteral("[]"), QString() }, {} },
        { "no output", { 0, QStringLiteral("  \n"), QString() }, {} },
        { "output that is no JSON", { 0, QStringLiteral("Kasa, Mutfak"), QString() }, {},
          QStringLiteral("Yazıcı listesi okunamadı: Kasa, Mutfak") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto shell = std::make_shared<RecordingSystemShell>();
        shell->answer(SystemShellQuery::printers, c.answer);
        PrinterDiscoveryService::Options options;
        options.bridge = bridgeWith({});
        options.shell = shell;
        try {
            const auto found = awaitTask(PrinterDiscoveryService(options).listWindowsPrinters());
            EXPECT_TRUE(c.error.isEmpty()) << "no failure";
            EXPECT_EQ(found, c.expected) << describe(found);
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
    // A shell that times out or does not start is not turned into an empty list: its own error
    // reaches the caller with the kind unchanged.
    for (const Kind kind : { Kind::timedOut, Kind::notStarted }) {
        auto shell = std::make_shared<RecordingSystemShell>();
        shell->fail(SystemShellQuery::printers, kind);
        PrinterDiscoveryService::Options options;
        options.bridge = bridgeWith({});
        options.shell = shell;
        try {
            awaitTask(PrinterDiscoveryService(options).listWindowsPrinters());
            ADD_FAILURE() << "no failure";
        } catch (const SystemShellError &error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
}

TEST(PrinterDiscoveryTest, ThePrivateCupsdsQueuesAreFoundWithTheDefaultIgnoringCaseThroughTheSpoolerAndTheLinuxShell)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    PrivateCupsd cupsd(sink.port());
    ASSERT_TRUE(cupsd.isReady()) << cupsd.errorString().toStdString();
    cupsd.run(QStringLiteral("/usr/sbin/lpadmin"),
              { QStringLiteral("-p"), QStringLiteral("Mutfak"), QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("socket://127.0.0.1:%1").arg(sink.port()), QStringLiteral("-m"), QStringLiteral("raw") });

    // The user's own default, named in other letters than the queue's.
    const QByteArray previousDefault = qgetenv("LPDEST");
    // CUPS reads the user's default destination from LPDEST. The lower-case name makes the
    // comparison with the queue "Mutfak" depend on ignoring case.
    qputenv("LPDEST", "mutfak");
    // Restores the variable on each way out of the test, a failed ASSERT included, so later tests
    // in the process see the earlier value.
    const auto restoreDefault = qScopeGuard([&] {
        if (previousDefault.isEmpty())
            qunsetenv("LPDEST");
        else
            qputenv("LPDEST", previousDefault);
    });

    PrinterDiscoveryService::Options options;
    options.bridge = std::make_shared<NativePrinterBridge>(makeSystemPrintSpooler());
    auto spooled = awaitTask(PrinterDiscoveryService(options).listWindowsPrinters(), 30000);
    // Both results are sorted by name, because the order in which the system reports its queues is
    // not part of this check.
    std::sort(spooled.begin(), spooled.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    EXPECT_EQ(spooled, (QList<DiscoveredPrinter> { queue(PrivateCupsd::queue(), false), queue("Mutfak", true) }))
            << describe(spooled);

    // The same queues through the shell query, with the device each forwards to as its port.
    options.bridge = bridgeWith({});
    options.shell = std::make_shared<PosixSystemShell>();
    auto queried = awaitTask(PrinterDiscoveryService(options).listWindowsPrinters(), 30000);
    std::sort(queried.begin(), queried.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    // Both queues forward to the same sink, so they share one device address.
    const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(sink.port());
    EXPECT_EQ(queried, (QList<DiscoveredPrinter> { queue(PrivateCupsd::queue(), false, device),
                                                   queue("Mutfak", true, device) }))
            << describe(queried);

    // A spooler without queues answers an empty list, one that cannot be reached its error.
    for (const QString &name : { QStringLiteral("Mutfak"), PrivateCupsd::queue() })
        cupsd.run(QStringLiteral("/usr/sbin/lpadmin"), { QStringLiteral("-x"), name });
    // The real shell is still set, so an empty spooler leads on to the shell query, which must
    // find no queue either.
    options.bridge = std::make_shared<NativePrinterBridge>(makeSystemPrintSpooler());
    EXPECT_TRUE(awaitTask(PrinterDiscoveryService(options).listWindowsPrinters(), 30000).isEmpty());
    // The temporary folder is gone at the end of this statement, so no socket can exist at that
    // path.
    qputenv("CUPS_SERVER", QTemporaryDir().filePath(QStringLiteral("absent.sock")).toUtf8());
    try {
        awaitTask(PrinterDiscoveryService(options).listWindowsPrinters(), 30000);
        ADD_FAILURE() << "no failure";
    } catch (const StateError &error) {
        // The text comes from the shell query, and what follows the prefix is lpstat's own
        // wording, so only the prefix is compared.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("PowerShell hata kodu 1: lpstat: ")))
                << error.message().toStdString();
    }
}

TEST(PrinterDiscoveryTest, SerialPortsGetTheirFriendlyNamesAndUnknownOnesTheirOwn)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/socat")))
        GTEST_SKIP() << "socat is not installed; the serial ports are socat pty pairs";
    PrinterFindPtys ptys;
    ASSERT_TRUE(ptys.isReady());
    const QString known = ptys.first();
    const QString other = ptys.second();
    // The listed port is upper-cased on purpose, so it is found only when case is ignored. The
    // entry without a port and the bare 5 must be passed over. The raw string needs the x
    // delimiter because (COM3) is followed by a quote, which would end a plain one.
    const QString listed = QStringLiteral(R"x([{"port":"%1","name":"USB-SERIAL CH340 (COM3)"},{"name":"Yalnız ad"},5])x")
                                   .arg(known.toUpper());
    const QList<DiscoveredSerialDevice> asThemselves { { known, known }, { other, other } };
    const struct
    {
        const char *name;
        std::optional<SystemShellResult> answer;
        // A case sets either answer or failure. None of the failures reaches the caller, unlike in
        // listWindowsPrinters: a port without a friendly name is still usable and appears under
        // its own. The exit code case even carries a good list, which is ignored.
        std::optional<Kind> failure;
        QList<DiscoveredSerialDevice> expected;
    } cases[] = {
        { "known by its upper-cased name", SystemShellResult { 0, listed, {} }, {},
          { { known, QStringLiteral("USB-SERIAL CH340 (COM3)") }, { other, other } } },
        { "one object without a name", SystemShellResult { 0, QStringLiteral(R"({"port":"%1"})").arg(other), {} }, {},
          asThemselves },
        { "exit code", SystemShellResult { 1, listed, QStringLiteral("hata") }, {}, asThemselves },
        { "blank output", SystemShellResult { 0, QStringLiteral(" "), {} }, {}, asThemselves },
        { "no JSON", SystemShellResult { 0, QStringLiteral("COM3"), {} }, {}, asThemselves },
        { "time-out", std::nullopt, Kind::timedOut, asThemselves },
        { "no shell at all", std::nullopt, Kind::notStarted, asThemselves },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto shell = std::make_shared<RecordingSystemShell>();
        if (c.answer)
            shell->answer(SystemShellQuery::serialPortNames, *c.answer);
        if (c.failure)
            shell->fail(SystemShellQuery::serialPortNames, *c.failure);
        PrinterDiscoveryService::Options options;
        options.shell = shell;
        PrinterDiscoveryService service(options);
        EXPECT_EQ(awaitTask(service.listSerialDevices({ known, other })), c.expected);
        EXPECT_TRUE(awaitTask(service.listSerialDevices({})).isEmpty());
        // Two listings were made, but the one with no ports did not reach the shell.
        ASSERT_EQ(shell->calls().size(), 1) << "an empty port list asks nothing";
        EXPECT_EQ(shell->calls().first().second, PrinterDiscoveryService::kSerialQueryTimeoutMs);
    }

    // The Linux answer: the serial-port library's description of each port it is told of.
    const QString knownPort = serialPortNameOfPty(known);
    const QString otherPort = serialPortNameOfPty(other);
    PosixSystemShell::Options posix;
    // Only the first port is listed, next to one that does not exist. The other port has no entry
    // in the answer and so must keep its own name.
    posix.listPorts = [knownPort] { return QStringList { knownPort, QStringLiteral("/dev/korvane-absent") }; };
    PrinterDiscoveryService::Options options;
    options.shell = std::make_shared<PosixSystemShell>(posix);
    const auto found = awaitTask(PrinterDiscoveryService(options).listSerialDevices({ knownPort, otherPort }));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].port, knownPort);
    EXPECT_FALSE(found[0].name.isEmpty());
    // The description's wording is left to the serial-port library, so the test asks only that
    // there is one and that it is not the port's name again.
    EXPECT_NE(found[0].name, knownPort);
    EXPECT_EQ(found[1], (DiscoveredSerialDevice { otherPort, otherPort }));
}

} // namespace
} // namespace korvane::test
