/*
 * Runs the TCP and serial scale adapters against a simulator process that plays a script, and
 * compares what they publish with fixed lists. ScaleStreams collects an adapter's signals, and the
 * tests wait on those lists before they let the simulator take its next step, so that writes fall
 * where the script splits them. The serial tests work over a pseudo-terminal pair from socat and
 * are skipped without it; they also look into /proc to see how the port was opened and whether it
 * was closed again. A last test lists the machine's real ports.
 */
#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/serial_scale_adapter.h"
#include "domain/hardware/tcp_scale_adapter.h"
#include "platform/async/timer_source.h"
#include "platform/serial/serial_port.h"

#include "scale_sim_process.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace korvane {
namespace {

using test::PtyPair;
using test::ScaleSimProcess;

// What an adapter published, in order.
struct ScaleStreams
{
    // The connections are tied to `context`, so they end with this object and the adapter may
    // outlive it. The lambdas hold `this`, so the object must stay where it was built.
    explicit ScaleStreams(IScaleAdapter &adapter)
    {
        QObject::connect(&adapter,
                         &IScaleAdapter::rawFrameReceived,
                         &context,
                         [this](const QString &line) { frames.append(line); });
        QObject::connect(&adapter,
                         &IScaleAdapter::readingReceived,
                         &context,
                         [this](const ScaleReading &reading) { readings.append(reading); });
        QObject::connect(&adapter,
                         &IScaleAdapter::readingFailed,
                         &context,
                         [this](std::exception_ptr error) {
                             // The type of the error can be seen only by throwing it again. A
                             // HardwareFailure is kept as "CODE|detail", the same form that
                             // failureText gives, so both can be compared with the same kind of
                             // text.
                             try {
                                 std::rethrow_exception(error);
                             } catch (const HardwareFailure &failure) {
                                 failures.append(failure.code() + u'|' + failure.detail());
                             }
                         });
    }

    QList<qint64> grams() const
    {
        QList<qint64> result;
        for (const ScaleReading &reading : readings)
            result.append(reading.grams);
        return result;
    }
    // Sequence numbers of the readings alone; a gap shows a line that was counted but gave no
    // weight.
    QList<qint64> sequences() const
    {
        QList<qint64> result;
        for (const ScaleReading &reading : readings)
            result.append(reading.sequence);
        return result;
    }

    QObject context;
    QStringList frames;
    QList<ScaleReading> readings;
    QStringList failures;
};

// Line ends, a line and a letter split over writes, garbage, invalid UTF-8 and a line that is
// only a status word.
const char *const mixedScript = R"(ending cr
line ST,GS,+001.250kg
ending lf
line US,GS,0.845 kg
ending crlf
line 1250 g
send ST,GS,+00
await
hex 32 2E 30 30 30 6B 67 0D
hex C4
await
hex 9F 0A
hex FF FE 0A
line OL
close
)";

// What the script must come out as, on both transports. CR and LF each end a line, so a CRLF
// leaves an empty line behind it: that is the fourth entry, after "1250 g", and the last, after
// "OL". The fifth is put together from "ST,GS,+00" and the bytes sent after the first await, the
// sixth from the two halves of one UTF-8 letter, and each invalid byte of the seventh becomes one
// replacement character.
const QStringList mixedFrames { QStringLiteral("ST,GS,+001.250kg"),
                                QStringLiteral("US,GS,0.845 kg"),
                                QStringLiteral("1250 g"),
                                QString(),
                                QStringLiteral("ST,GS,+002.000kg"),
                                QStringLiteral("ğ"),
                                QStringLiteral("\uFFFD\uFFFD"),
                                QStringLiteral("OL"),
                                QString() };

// Returns "CODE|detail" of the HardwareFailure that the call throws, and an empty string when it
// throws nothing. Other exceptions pass through to the test.
QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const HardwareFailure &failure) {
        return failure.code() + u'|' + failure.detail();
    }
    return {};
}

TEST(TcpScaleAdapterTest, FramesParsesAndReconnectsAfterThePeerCloses)
{
    ScaleSimProcess sim(QStringLiteral("tcp"), QString::fromUtf8(mixedScript));
    // The port stays 0 when the simulator did not report that it listens, and going on would only
    // give misleading connect errors.
    ASSERT_NE(sim.port(), 0);
    TcpScaleAdapter adapter(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("kg"));
    EXPECT_EQ(adapter.deviceId(), QStringLiteral("tcp-scale-127.0.0.1:%1").arg(sim.port()));
    ScaleStreams streams(adapter);

    test::awaitTask(adapter.connect());
    test::awaitTask(adapter.connect()); // connected already: no second socket
    ASSERT_TRUE(sim.waitForLine(QStringLiteral("awaiting")));
    // The simulator now stands at its first await with the line "ST,GS,+00" begun. Holding it
    // there until the four finished lines are in makes the rest of that line come in a later
    // write.
    ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 4; }));
    sim.goAhead();
    // The frame count is the signal here: waitForLine also accepts lines printed earlier, so a
    // second wait for "awaiting" would return at once.
    ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 5; }));
    sim.goAhead();
    ASSERT_TRUE(sim.waitForLine(QStringLiteral("closed")));
    ASSERT_TRUE(test::waitUntil([&] { return !adapter.isConnected(); }));

    EXPECT_EQ(streams.frames, mixedFrames);
    EXPECT_EQ(streams.grams(), (QList<qint64> { 1250, 845, 1250, 2000 }));
    // Every line takes a number, also one without a weight. The empty line is number 4, so the
    // fourth reading has number 5.
    EXPECT_EQ(streams.sequences(), (QList<qint64> { 1, 2, 3, 5 }));
    // The second line begins with US, the status of a weight that has not settled.
    EXPECT_FALSE(streams.readings.at(1).stable);
    EXPECT_TRUE(streams.failures.isEmpty()); // the scale closing is no failure

    // The count goes on over a new connection of the same adapter.
    test::awaitTask(adapter.connect());
    // The simulator plays the script from the start for the new connection and stops at the first
    // await, so four lines join the nine from before.
    ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 9 + 4; }));
    // Two connections were accepted in all, which also shows that the doubled connect() at the
    // start opened no socket of its own.
    EXPECT_TRUE(sim.lines().contains(QStringLiteral("accepted 2")));
    EXPECT_FALSE(sim.lines().contains(QStringLiteral("accepted 3")));
    // The first connection used up numbers 1 to 9, so the three new weights are 10, 11 and 12; the
    // empty line after them is 13 and gives no reading.
    EXPECT_EQ(streams.sequences().mid(4), (QList<qint64> { 10, 11, 12 }));
    test::awaitTask(adapter.dispose());
    EXPECT_FALSE(adapter.isConnected());
}

TEST(TcpScaleAdapterTest, ConnectFailuresLeaveNoSocket)
{
    // The system picks a free port for the probe, and the end of the block closes it again, so
    // that nothing listens there when the adapter tries.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    TcpScaleAdapter refused(QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("kg"));
    const QString refusal = failureText([&] { test::awaitTask(refused.connect()); });
    EXPECT_TRUE(refusal.startsWith(
            QStringLiteral("SCALE_CONNECT_FAILED|Teraziye bağlanılamadı (127.0.0.1:%1): ")
                    .arg(closedPort)))
            << refusal;
    // The system's own text must follow the prefix. Only its presence is checked, because its
    // wording is not fixed.
    EXPECT_GT(refusal.size(),
              QStringLiteral("SCALE_CONNECT_FAILED|Teraziye bağlanılamadı (127.0.0.1:%1): ")
                      .arg(closedPort)
                      .size());
    EXPECT_FALSE(refused.isConnected());

    // A scale that never answers: the five seconds pass on a manual timer.
    ScaleSimProcess sim(QStringLiteral("tcp"), QStringLiteral("await\n"));
    ManualTimerSource timers;
    TcpScaleAdapter slow(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("kg"), &timers);
    auto connecting = slow.connect();
    // The task is not awaited yet: the one pending timer shows that connect() sets its time limit
    // in the call itself. The timer is moved on before the wait starts, so no real time has to
    // pass.
    ASSERT_EQ(timers.pendingCount(), 1);
    timers.advanceMs(TcpScaleAdapter::connectTimeoutMs);
    EXPECT_EQ(failureText([&] { test::awaitTask(std::move(connecting)); }),
              QStringLiteral("SCALE_CONNECT_FAILED|Teraziye bağlanılamadı (127.0.0.1:%1): "
                             "Connection timed out")
                      .arg(sim.port()));
    EXPECT_FALSE(slow.isConnected());
    // Tried again, it connects.
    test::awaitTask(slow.connect());
    EXPECT_TRUE(slow.isConnected());
}

// The open mode of this process's descriptor for `path`, or -1 when it has none open.
int openModeOf(const QString &path)
{
    // The descriptor links name the real device, so a path that is itself a link has to be
    // resolved before the comparison.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because Qt otherwise leaves out device files and broken links, and
    // descriptors can look like either.
    for (const QString &fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target)
            continue;
        const QByteArray info = test::readFile(QStringLiteral("/proc/self/fdinfo/") + fd);
        for (const QByteArray &line : info.split('\n')) {
            // The kernel prints the flags in octal, hence base 8, and the mask leaves only the
            // access mode. For example 0100002 gives 2, which is O_RDWR. O_RDONLY is 0, so "not
            // open" has to be -1.
            if (line.startsWith("flags:"))
                return line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE;
        }
    }
    return -1;
}

// Each test gets a new pair, because a test may stop its own. A skip or a failed assertion in
// SetUp keeps the test body from running.
class SerialScaleAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PtyPair::socatAvailable())
            GTEST_SKIP() << "socat is not installed; the serial scale needs a socat pty pair";
        m_pty = std::make_unique<PtyPair>();
        ASSERT_TRUE(m_pty->isReady());
    }

    std::unique_ptr<PtyPair> m_pty;
};

TEST_F(SerialScaleAdapterTest, ReadsLinesUnderEachLineSetting)
{
    // "Odd" with a capital checks that the case of the setting does not matter. The four rounds
    // share one pair, so each has to release the port for the next.
    for (const char *parity : { "none", "odd", "even", "Odd" }) {
        SCOPED_TRACE(parity);
        SerialScaleAdapter adapter(
                m_pty->scalePath(), 9600, 8, 1, QString::fromUtf8(parity), QStringLiteral("kg"));
        EXPECT_EQ(adapter.deviceId(), QStringLiteral("serial-scale-") + m_pty->scalePath());
        ScaleStreams streams(adapter);
        test::awaitTask(adapter.connect());
        test::awaitTask(adapter.connect());
        ASSERT_TRUE(adapter.isConnected());
        // The adapter only listens, so it must not hold the port open for writing.
        EXPECT_EQ(openModeOf(m_pty->scalePath()), O_RDONLY);

        // Started only after the adapter has opened its end, so that the port is already being
        // read when the first line is written. The "close" step is taken out because here the
        // adapter ends the connection; the test waits for the ninth frame instead.
        ScaleSimProcess sim(QStringLiteral("serial"),
                            QString::fromUtf8(mixedScript).remove(QStringLiteral("close\n")),
                            { QStringLiteral("--device"), m_pty->simulatorPath() });
        ASSERT_TRUE(sim.waitForLine(QStringLiteral("awaiting")));
        ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 4; }));
        sim.goAhead();
        ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 5; }));
        sim.goAhead();
        ASSERT_TRUE(test::waitUntil([&] { return streams.frames.size() == 9; }));
        EXPECT_EQ(streams.frames, mixedFrames);
        EXPECT_EQ(streams.grams(), (QList<qint64> { 1250, 845, 1250, 2000 }));
        EXPECT_EQ(streams.sequences(), (QList<qint64> { 1, 2, 3, 5 }));

        test::awaitTask(adapter.disconnect());
        EXPECT_FALSE(adapter.isConnected());
        // Looks at the process itself rather than at the adapter's own state: no descriptor for
        // the port may be left.
        EXPECT_EQ(openModeOf(m_pty->scalePath()), -1);
    }
}

TEST_F(SerialScaleAdapterTest, AHangUpIsAReadFailure)
{
    SerialScaleAdapter adapter(
            m_pty->scalePath(), 9600, 8, 1, QStringLiteral("none"), QStringLiteral("kg"));
    ScaleStreams streams(adapter);
    test::awaitTask(adapter.connect());
    // Ending socat takes away the other side of the terminal while the adapter is reading. Unlike
    // a TCP peer that closes, this is published as a failure.
    m_pty->stop();
    ASSERT_TRUE(test::waitUntil([&] { return !streams.failures.isEmpty(); }, 5000));
    EXPECT_EQ(streams.failures,
              QStringList { QStringLiteral(
                      "SCALE_SERIAL_READ_FAILED|Seri terazi okunamadı: Port bağlantısı kesildi") });
    test::awaitTask(adapter.dispose());
}

TEST_F(SerialScaleAdapterTest, ConnectFailures)
{
    // A port the library does not know fails with the library's own error.
    SerialScaleAdapter unknown(QStringLiteral("/dev/korvane-no-such-port"),
                               9600,
                               8,
                               1,
                               QStringLiteral("none"),
                               QStringLiteral("kg"));
    // This error type is not turned into a HardwareFailure, so callers of connect() have to expect
    // both.
    EXPECT_THROW(test::awaitTask(unknown.connect()), SerialPortError);

    // Settings the port refuses leave no open handle behind.
    SerialScaleAdapter badBits(
            m_pty->scalePath(), 9600, 9, 1, QStringLiteral("none"), QStringLiteral("kg"));
    // Nine data bits are refused. The message begins with the port's path, and the cause after the
    // colon is left unpinned.
    const QString failure = failureText([&] { test::awaitTask(badBits.connect()); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("SCALE_SERIAL_CONNECT_FAILED|")
                                   + m_pty->scalePath()
                                   + QStringLiteral(" seri terazisine bağlanılamadı: ")))
            << failure;
    EXPECT_FALSE(badBits.isConnected());
    EXPECT_EQ(openModeOf(m_pty->scalePath()), -1);
}

TEST_F(SerialScaleAdapterTest, APortOpenedForWritingSendsWithoutWaiting)
{
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    // O_NONBLOCK lets read return at once when nothing has come, which the polling below depends
    // on.
    const int far = ::open(QFile::encodeName(m_pty->simulatorPath()).constData(),
                           O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    // The guard closes the descriptor also when a failed ASSERT leaves the test early. It needs a
    // name, since an unnamed one would run at the end of its own statement.
    const auto closeFar = qScopeGuard([far] { ::close(far); });
    SerialPort port(m_pty->scalePath());
    port.openReadWrite();
    port.configure({ 115200, 8, 1, SerialParity::even });
    EXPECT_EQ(openModeOf(m_pty->scalePath()), O_RDWR);
    // The length is given explicitly, and the control bytes show that the terminal passes data
    // through unchanged.
    const QByteArray frame("\x02{}\x03\x05", 5);
    EXPECT_EQ(port.writeNonBlocking(frame), frame.size());
    QByteArray received;
    // The frame may come in pieces, so they are gathered until all five bytes are there. A read
    // without data returns -1 and is simply tried again.
    ASSERT_TRUE(test::waitUntil([&] {
        char buffer[64];
        const ssize_t count = ::read(far, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, count);
        return received.size() >= frame.size();
    }));
    EXPECT_EQ(received, frame);
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPortListerTest, SystemListingDoesNotThrow)
{
    // The ports differ from machine to machine, so the result itself cannot be checked.
    EXPECT_NO_THROW(SerialPortLister::system().listPorts());
}

} // namespace
} // namespace korvane
