/*
 * Drives PrinterService::sendBytes against real sockets and a private cupsd to fix when a job is
 * tried again, when it moves on to a spooler queue and when it must do neither. The fixture's
 * timers are manual, so a limit or a pause passes only when a test advances it, and the list of
 * started timers shows which steps the service took. Failures come back as text through
 * DirectSend, and the sinks and lpstat show where the bytes went. The PrinterServiceRules tests at
 * the end use neither sockets nor cupsd: they call the static functions that choose backends,
 * settings and labels.
 */
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/spooler/print_spooler.h"

#include "infrastructure/print_direct/direct_print_support.h"
#include "support/await_task.h"
#include "support/private_cupsd.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// A printer that refuses every connection, a second one behind the private cupsd's raw queues
// (the default queue and two more named as the settings name them), and the direct service
// between them on manual timers.
class PrinterFailoverTest : public ::testing::Test
{
protected:
    // The order matters: the queues are given the port of m_spooled, so that sink must be running
    // before cupsd is set up. After a failed assertion or a skip here gtest does not run the test
    // body, so the tests can use m_service without a null check.
    void SetUp() override
    {
        ASSERT_TRUE(m_refusing.isRunning()) << m_refusing.errorString().toStdString();
        ASSERT_TRUE(m_spooled.isRunning()) << m_spooled.errorString().toStdString();
        if (!QFile::exists(u"/usr/sbin/cupsd"_s))
            GTEST_SKIP() << "cupsd is not installed (package cups)";
        m_cupsd = std::make_unique<PrivateCupsd>(m_spooled.port());
        if (!m_cupsd->isReady())
            GTEST_SKIP() << "a private cupsd could not be started: " << m_cupsd->errorString().toStdString();
        // Both queues lead to the same sink as the private cupsd's own queue. They are raw, so the
        // document passes through unchanged and can be compared byte for byte.
        for (const QString &queue : { u"POS-58"_s, u"network"_s })
            m_cupsd->run(u"/usr/sbin/lpadmin"_s, { u"-p"_s, queue, u"-E"_s, u"-v"_s,
                                                   u"socket://127.0.0.1:%1"_s.arg(m_spooled.port()), u"-m"_s, u"raw"_s });
        PrinterService::Options options;
        options.bridge = std::make_shared<NativePrinterBridge>(makeSystemPrintSpooler());
        // The service gets a plain pointer to the timers, so m_timers has to outlive it.
        options.timers = &m_timers;
        m_service = std::make_unique<PrinterService>(options);
    }

    Settings receiptSettings(std::optional<QString> name, std::optional<QString> address) const
    {
        Settings settings = directSettingsAt(m_refusing.port());
        settings.printerName = std::move(name);
        settings.printerIp = std::move(address);
        return settings;
    }

    // Runs one send to its end and answers its failure message, or no value when it succeeded.
    // Time moves only in steps of 400, the retry pause, so a send held up by another limit, such
    // as the 5000 flush limit, has to be driven by finishDirectSend directly.
    std::optional<QString> send(const QByteArray &bytes, const Settings &settings,
                                PrintJobKind kind = PrintJobKind::receipt)
    {
        const auto sending = startDirectSend(m_service->sendBytes(bytes, settings, kind));
        finishDirectSend(sending, m_timers, 400);
        return sending->failure;
    }

    // The network entry of a joined failure message. It ends with the socket's own error text, so
    // the comparison depends on that wording too.
    QString refusedEntry() const
    {
        return u"network: Yazıcıya ulaşılamadı (127.0.0.1:%1). Lütfen yazıcının açık ve aynı ağa bağlı "
               "olduğunu kontrol edin. (Detay: Connection refused)"_s.arg(m_refusing.port());
    }

    PrinterSinkProcess m_refusing { { u"--mode"_s, u"refuse"_s } };
    PrinterSinkProcess m_spooled;
    // Declared after the sink it prints to, and therefore destroyed before it.
    std::unique_ptr<PrivateCupsd> m_cupsd;
    RecordingTimers m_timers;
    // Last of the members, so it is destroyed first, while the timers it points to still exist.
    std::unique_ptr<PrinterService> m_service;
};

TEST_F(PrinterFailoverTest, RefusingPrinterIsTriedTwice400msApartThenTheQueueOfTheSameNamePrints)
{
    const QByteArray receipt("\x1b@Korvane\n\x1dV\x41\x08", 14);
    // The blanks around the address must be trimmed, or the host would not be reached as
    // 127.0.0.1.
    EXPECT_EQ(send(receipt, receiptSettings(PrivateCupsd::queue(), u" 127.0.0.1 "_s)), std::nullopt);
    // Connect limit, the pause between the attempts, connect limit: nothing after the queue took it.
    EXPECT_EQ(m_timers.started, (QList<int> { 4000, 400, 4000 }));
    // Of the three timers only the pause ran out. Both refusals came back at once, so neither
    // connect limit of 4000 had to pass.
    EXPECT_EQ(m_timers.manual.elapsedMs(), 400);
    EXPECT_EQ(m_spooled.nextJob(60000), receipt);
}

// Blanks and a leading "usb:" are stripped from the name, and a missing name ends at POS-58. The
// empty timer list at the end shows that no connection was tried in any of the cases.
TEST_F(PrinterFailoverTest, NamesWithoutAnAddressGoStraightToTheirQueue)
{
    struct Case
    {
        std::optional<QString> name;
        QString queue;
    };
    // "network" names no queue only beside an address; alone it is a queue's name like any other.
    for (const Case &c : { Case { u"usb:POS-58"_s, u"POS-58"_s }, Case { u"network"_s, u"network"_s },
                           Case { u"  KorvaneRaw "_s, PrivateCupsd::queue() }, Case { std::nullopt, u"POS-58"_s } }) {
        SCOPED_TRACE(c.name.value_or(u"(none)"_s).toStdString());
        const QByteArray bytes = "to " + c.queue.toUtf8() + "\n";
        EXPECT_EQ(send(bytes, receiptSettings(c.name, std::nullopt)), std::nullopt);
        EXPECT_EQ(m_spooled.nextJob(60000), bytes);
        // All queues feed one sink, so the bytes alone cannot tell which queue took the job.
        // lpstat names jobs as queue and number joined by a hyphen, and "-W all" includes those
        // already finished.
        const QByteArray jobs = m_cupsd->run(u"/usr/bin/lpstat"_s, { u"-W"_s, u"all"_s, u"-o"_s, c.queue });
        EXPECT_TRUE(jobs.startsWith(QByteArray(c.queue.toUtf8() + '-'))) << jobs.toStdString();
    }
    EXPECT_TRUE(m_timers.started.isEmpty());
}

TEST_F(PrinterFailoverTest, EveryBackendFailingGivesOneMessageListingEachFailure)
{
    // The unknown queue makes the spooler fail as well. The entries stand in the order the
    // backends were tried, joined by " | ".
    const std::optional<QString> failure = send("x", receiptSettings(u"NoSuchQueue"_s, u"127.0.0.1"_s));
    EXPECT_EQ(failure.value_or(QString()).toStdString(),
              QString(u"Fiş yazdırılamadı. Kuyruğa alınamadı. "_s + refusedEntry() + u" | usb: USB print failed"_s).toStdString());

    // A label with only an address has a single backend, so the message has one entry and opens
    // with the label wording. The receipt address is left empty, so the refused address can only
    // have come from the label fields.
    Settings label = receiptSettings(std::nullopt, std::nullopt);
    label.labelPrinterIp = u"127.0.0.1"_s;
    label.labelPrinterPort = m_refusing.port();
    EXPECT_EQ(send("x", label, PrintJobKind::orderLabel).value_or(QString()).toStdString(),
              QString(u"Etiket yazdırılamadı. Kuyruğa alınamadı. "_s + refusedEntry()).toStdString());
}

TEST_F(PrinterFailoverTest, PortOutsideTheRangeIsRefusedWithoutConnecting)
{
    // The three ports lie just below, above and well outside 1 to 65535 or are negative. No timer
    // starts, so there is neither a connect limit nor a retry pause; the message keeps the usual
    // wording and only its detail differs.
    for (const int port : { 0, 70000, -1 }) {
        Settings settings = receiptSettings(std::nullopt, u"127.0.0.1"_s);
        settings.printerPort = port;
        EXPECT_EQ(send("x", settings).value_or(QString()).toStdString(),
                  u"Fiş yazdırılamadı. Kuyruğa alınamadı. network: Yazıcıya ulaşılamadı (127.0.0.1:%1). Lütfen "
                  "yazıcının açık ve aynı ağa bağlı olduğunu kontrol edin. (Detay: Geçersiz port numarası)"_s
                          .arg(port).toStdString());
    }
    EXPECT_TRUE(m_timers.started.isEmpty());
}

// A label port of 0 is replaced by 9100, whereas the same value as a receipt port is refused in
// the test above.
TEST_F(PrinterFailoverTest, LabelPortBelowOneConnectsTo9100)
{
    QTcpServer printer;
    if (!printer.listen(QHostAddress(u"127.0.0.77"_s), 9100))
        GTEST_SKIP() << "127.0.0.77:9100 is taken: " << printer.errorString().toStdString();
    Settings settings = receiptSettings(std::nullopt, std::nullopt);
    settings.labelPrinterIp = u"127.0.0.77"_s;
    settings.labelPrinterPort = 0;
    const auto sending = startDirectSend(m_service->sendBytes("SIZE 50 mm,30 mm\r\n", settings, PrintJobKind::orderLabel));
    // The wait also ends when the send does, so a send that never connects fails the assertion
    // below with its message.
    waitForState([&] { return printer.hasPendingConnections() || sending->done; });
    ASSERT_TRUE(printer.hasPendingConnections()) << sending->failure.value_or(QString()).toStdString();
    QTcpSocket *connection = printer.nextPendingConnection();
    QByteArray arrived;
    // Reading goes on until the send is done and the connection has closed, because the document
    // may arrive in several pieces. The read after the loop takes whatever came in since the last
    // one.
    waitForState([&] {
        arrived += connection->readAll();
        return sending->done && connection->state() != QAbstractSocket::ConnectedState;
    });
    arrived += connection->readAll();
    EXPECT_EQ(sending->failure, std::nullopt);
    EXPECT_EQ(arrived, QByteArray("SIZE 50 mm,30 mm\r\n"));
}

// Bytes large enough that the printer sees them while they are still being written.
QByteArray failoverLargeDocument()
{
    QByteArray bytes(32 * 1024 * 1024, 'R');
    bytes.prepend("\x1b@");
    return bytes;
}

// Once bytes have been handed over, part of the document may already be on paper, and a second
// attempt or another printer could print it twice. Each case breaks off at a different point, and
// the message must say that nothing was tried again.
TEST_F(PrinterFailoverTest, PrinterFailingAfterBytesWereHandedOverIsNeitherRetriedNorFailedOver)
{
    struct Case
    {
        QStringList mode;
        // Looked for anywhere in the message and without regard to case.
        QString detail;
        // Only a printer that never takes the bytes needs the flush limit to pass.
        bool passFlushLimit;
        // The first two cases keep this default; the third replaces it with 4002 bytes, small
        // enough to be written whole before the printer hangs up.
        QByteArray document = failoverLargeDocument();
        // The connect and flush limits, and the wait for the printer's end when all was written.
        QList<int> limits = { 4000, 5000 };
    };
    const QList<Case> cases {
        // Stops reading: the flush limit ends the wait.
        { { u"--mode"_s, u"stop-reading"_s }, u"zaman aşımı"_s, true },
        // Dies part way: the connection is reset under the write.
        { { u"--mode"_s, u"close-after"_s, u"--bytes"_s, u"1000"_s }, u"closed"_s, false },
        // Dies part way through a receipt the system took whole: the end is answered by a reset.
        { { u"--mode"_s, u"close-after"_s, u"--bytes"_s, u"1000"_s },
          u"yazıcı bağlantıyı kesti"_s,
          false,
          QByteArray(4000, 'r').prepend("\x1b@"),
          { 4000, 5000, 2000 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.join(u' ').toStdString());
        PrinterSinkProcess printer(c.mode);
        ASSERT_TRUE(printer.isRunning());
        // The fixture is shared by all cases of this test, so the timers of the previous case must
        // be cleared before they are counted.
        m_timers.started.clear();
        // A working queue is named on purpose: the chain has a second backend, so its absence from
        // the message and from lpstat shows that the failover was held back.
        Settings settings = receiptSettings(PrivateCupsd::queue(), u"127.0.0.1"_s);
        settings.printerPort = printer.port();
        const auto sending = startDirectSend(m_service->sendBytes(c.document, settings));
        // Only the printer that stops reading needs time to be moved, by 5000. In the other cases
        // the closed connection ends the send by itself.
        if (c.passFlushLimit)
            finishDirectSend(sending, m_timers, 5000);
        else
            waitForState([&] { return sending->done; });
        const QString failure = sending->failure.value_or(QString());
        EXPECT_TRUE(failure.startsWith(u"Fiş yazdırılamadı. Kuyruğa alınamadı. network: Yazıcıya veri "
                                       "gönderildi ancak tamamlanamadı (127.0.0.1:%1). Belge kısmen "
                                       "yazdırılmış olabilir; tekrar denenmedi ve başka yazıcıya "
                                       "gönderilmedi. (Detay: "_s.arg(printer.port())))
                << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.detail, Qt::CaseInsensitive)) << failure.toStdString();
        EXPECT_FALSE(failure.contains(u"usb:"_s));
        // One connect: no second attempt. A printer that hung up before our end answers it
        // without the wait for its end, which a loaded machine shows.
        ASSERT_GE(m_timers.started.size(), 2);
        ASSERT_LE(m_timers.started.size(), c.limits.size());
        // Compares only as many limits as were started, so the third case may end with { 4000,
        // 5000 } or with 2000 added. A retry would put 400 after the limits and fail.
        EXPECT_EQ(m_timers.started, c.limits.first(m_timers.started.size()));
        // Nothing went to the spooler.
        EXPECT_TRUE(m_cupsd->run(u"/usr/bin/lpstat"_s, { u"-W"_s, u"all"_s, u"-o"_s }).trimmed().isEmpty());
    }
}

TEST(PrinterServiceRules, ChainsFollowTheAddressAndTheName)
{
    struct Case
    {
        std::optional<QString> address;
        std::optional<QString> name;
        QList<PrinterBackend> chain;
    };
    using B = PrinterBackend;
    // An address puts network first, and a name adds usb behind it unless it is blank or
    // "network". Without an address the chain is usb alone, even when there is no name.
    const QList<Case> cases {
        { u"192.168.1.50"_s, u"POS80"_s, { B::network, B::usb } },
        { u"192.168.1.50"_s, std::nullopt, { B::network } },
        { u"192.168.1.50"_s, u"  "_s, { B::network } },
        { u" 192.168.1.50 "_s, u" network "_s, { B::network } },
        { std::nullopt, u"network"_s, { B::usb } },
        { u"   "_s, u"usb:POS-58"_s, { B::usb } },
        { std::nullopt, std::nullopt, { B::usb } },
    };
    for (const Case &c : cases) {
        Settings settings = directSettingsAt(9100);
        settings.printerIp = c.address;
        settings.printerName = c.name;
        EXPECT_EQ(PrinterService::buildFailoverChain(settings), c.chain)
                << c.address.value_or(u"-"_s).toStdString() << " / " << c.name.value_or(u"-"_s).toStdString();
    }
}

TEST(PrinterServiceRules, LabelSettingsStandInTheReceiptPrinterFields)
{
    Settings settings = directSettingsAt(9101);
    settings.printerName = u"POS80"_s;
    settings.labelPrinterIp = u"10.0.0.7"_s;
    // Ports below one become 9100, while 9102 is kept as it is.
    for (const auto &[port, expected] : { std::pair { 0, 9100 }, std::pair { -4, 9100 }, std::pair { 9102, 9102 } }) {
        settings.labelPrinterPort = port;
        const Settings label = PrinterService::getSettingsForPurpose(settings, PrinterPurpose::label);
        EXPECT_EQ(label.printerPort, expected);
        EXPECT_EQ(label.printerIp, u"10.0.0.7"_s);
        // The name must be present and empty, since an optional without a value would not equal a
        // QString. If the receipt's POS80 stayed here, labels would gain usb as a second backend.
        EXPECT_EQ(label.printerName, QString());
        EXPECT_EQ(label.businessName, settings.businessName);
    }
    EXPECT_EQ(PrinterService::getSettingsForPurpose(settings, PrinterPurpose::receipt).printerPort, 9101);
}

// Either a name or an address is enough, and an empty address counts as none. Each purpose looks
// at its own fields.
TEST(PrinterServiceRules, MissingPrinterIsNamedBeforeAnythingIsBuilt)
{
    Settings settings = directSettingsAt(9100);
    settings.printerIp = std::nullopt;
    settings.labelPrinterName = u"Zebra"_s;
    // Turns a StateError into its text, and a call that throws nothing into "no failure", so both
    // outcomes can be compared in one line.
    const auto messageOf = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const StateError &error) {
            return error.message().toStdString();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(messageOf([&] { PrinterService::requirePrinter(settings, PrinterPurpose::receipt); }),
              "Fiş yazıcısı tanımlı değil.");
    EXPECT_EQ(messageOf([&] { PrinterService::requirePrinter(settings, PrinterPurpose::label); }), "no failure");
    settings.labelPrinterName = std::nullopt;
    settings.labelPrinterIp = u""_s;
    // The receipt printer now has an address, which must not satisfy the check for labels.
    settings.printerIp = u"10.0.0.5"_s;
    EXPECT_EQ(messageOf([&] { PrinterService::requirePrinter(settings, PrinterPurpose::label); }),
              "Etiket yazıcısı tanımlı değil.");
    // A name of blanks is still a name here: the chain then trims it away.
    settings.printerIp = std::nullopt;
    settings.printerName = u" "_s;
    EXPECT_TRUE(PrinterService::hasPrinter(settings));
}

// Known statuses match in any case. An unknown one comes back exactly as given, capitals included,
// and an empty one stays empty.
TEST(PrinterServiceRules, StatusLabels)
{
    const QList<std::pair<QString, QString>> cases {
        { u"created"_s, u"Beklemede"_s },      { u"preparing"_s, u"Hazirlaniyor"_s },
        { u"ready"_s, u"Hazir"_s },            { u"DELIVERED"_s, u"Teslim Edildi"_s },
        { u"Cancelled"_s, u"Iptal Edildi"_s }, { u"returned"_s, u"returned"_s },
        { u"ReTurned"_s, u"ReTurned"_s },      { u""_s, u""_s },
    };
    for (const auto &[status, label] : cases)
        EXPECT_EQ(PrinterService::statusLabel(status), label) << status.toStdString();
}

} // namespace
} // namespace korvane::test
