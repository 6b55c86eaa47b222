/*
 * Checks how the scale notifier turns an adapter's chunks and failures into the state it
 * publishes: reading, raw line, error and connection flag. One test feeds a scripted adapter
 * directly; the fixture builds the notifier through a container, against simulated scales on TCP
 * and on a pseudo-terminal. Settings reach it through preferences: configure() stores them and
 * invalidates the config provider, and the next scale() call returns a notifier for the new
 * settings. Adapters passed through track() are remembered, so that TearDown can wait until they
 * are disposed.
 */
#include "providers/hardware/scale_providers.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/prefs/in_memory_preferences.h"

#include "domain/scale_adapters/scale_sim_process.h"
#include "support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::PtyPair;
using test::ScaleSimProcess;

// Turns a stored exception into a comparable text: empty for no error, the code of a
// HardwareFailure, or the message of another std::exception. The only way to look inside an
// exception_ptr is to rethrow it.
QString errorCode(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const HardwareFailure &failure) {
        return failure.code();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    }
}

// An adapter whose stream the test writes, for the failures a real peer cannot be made to give.
class ScriptedScaleAdapter final : public IScaleAdapter
{
public:
    // Completes without suspending, so the notifier can report a connection although no peer
    // exists.
    QCoro::Task<> connect() override { co_return; }
    QString deviceId() const override { return QStringLiteral("scripted"); }
    QCoro::Task<> disconnect() override { co_return; }

    void receive(const QByteArray &bytes) { deliverChunk(bytes); }
    // Sends the failure down the base class's own delivery path, as receive() does with bytes, so
    // the notifier sees both in the order the test calls them.
    void fail()
    {
        deliverFailure(std::make_exception_ptr(
                HardwareFailure(QStringLiteral("SCALE_READ_FAILED"),
                                QStringLiteral("Terazi verisi okunamadı: reset"))));
    }

protected:
    QString defaultUnit() const override { return QStringLiteral("kg"); }
};

TEST(ScaleHardwareNotifierTest, ErrorsAndRecoveryFollowTheStream)
{
    const auto adapter = std::make_shared<ScriptedScaleAdapter>();
    ScaleHardwareNotifier notifier(adapter);
    // The notifier connects by itself once constructed; the test waits for that before it feeds
    // any bytes.
    ASSERT_TRUE(test::waitUntil([&] { return notifier.state().connected; }));
    adapter->receive("1.000kg\n");
    adapter->fail();
    EXPECT_EQ(errorCode(notifier.state().error), QStringLiteral("SCALE_READ_FAILED"));
    EXPECT_FALSE(notifier.state().connected);
    // The last weight outlives the failure: 1.000 kg stays readable as 1000 grams while the error
    // is shown.
    EXPECT_EQ(notifier.state().reading->grams, 1000);

    // A line without a weight clears the error and leaves the connection flag alone.
    adapter->receive("ST,GS\n");
    EXPECT_FALSE(notifier.state().error);
    EXPECT_FALSE(notifier.state().connected);
    EXPECT_EQ(notifier.state().rawFrame, QStringLiteral("ST,GS"));
    // A reading shows the scale as connected again.
    adapter->receive("1.200kg\n");
    EXPECT_TRUE(notifier.state().connected);
    EXPECT_EQ(notifier.state().reading->grams, 1200);
    // This is the third line received, so it carries number 3 although it is only the second with
    // a weight.
    EXPECT_EQ(notifier.state().reading->sequence, 3);

    // After dispose() a late chunk must not change the state: the reading stays at 1200 grams and
    // does not become 9000.
    notifier.dispose();
    adapter->receive("9.000kg\n");
    EXPECT_EQ(notifier.state().reading->grams, 1200);
}

// A container over in-memory preferences holding the scale settings under test.
class ScaleHardwareTest : public ::testing::Test
{
protected:
    // Saves before invalidating, so that whatever is rebuilt from the config provider reads the
    // new values and not the old ones.
    void configure(const HardwareConfig &config)
    {
        saveHardwareConfig(*m_preferences, config);
        m_container.invalidate(hardwareConfigProvider);
    }

    static HardwareConfig tcpScale(quint16 port)
    {
        HardwareConfig config;
        config.scaleConnection = QStringLiteral("tcp");
        config.scaleHost = QStringLiteral("127.0.0.1");
        config.scalePort = port;
        return config;
    }

    std::shared_ptr<ScaleHardwareNotifier> scale()
    {
        return m_container.read(scaleHardwareProvider);
    }

    // Lets released adapters finish disconnecting before the test ends.
    void TearDown() override
    {
        m_container.invalidate(hardwareConfigProvider);
        // The invalidation above makes the notifier give up its adapter, but disconnecting takes
        // time, so each tracked adapter gets up to three seconds.
        for (const auto &adapter : m_seen)
            EXPECT_TRUE(test::waitUntil([&] { return adapter->isDisposed(); }, 3000));
    }

    // Keeps shared ownership of the adapter, so isDisposed() can still be asked after the notifier
    // has let go of it. Returns the notifier unchanged, to wrap around scale().
    std::shared_ptr<ScaleHardwareNotifier> track(std::shared_ptr<ScaleHardwareNotifier> notifier)
    {
        m_seen.append(notifier->adapter());
        return notifier;
    }

    // Declared before the container, which takes it as the override for the preferences provider.
    std::shared_ptr<InMemoryPreferences> m_preferences = std::make_shared<InMemoryPreferences>();
    Container m_container { { sharedPreferencesProvider.overrideWithValue(m_preferences) } };
    QList<std::shared_ptr<IScaleAdapter>> m_seen;
};

TEST_F(ScaleHardwareTest, CopyWithClearsTheErrorUnlessGiven)
{
    ScaleHardwareState state;
    state = state.copyWith(ScaleReading { 1, 500, true, false, {} },
                           QStringLiteral("0.5kg"),
                           std::make_exception_ptr(std::runtime_error("x")),
                           true);
    ASSERT_TRUE(state.error);
    // A copy without arguments keeps the reading, the raw line and the connection flag but drops
    // the error. Code that wants an error to last must pass it again with each copy.
    const ScaleHardwareState next = state.copyWith();
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.reading->grams, 500);
    EXPECT_EQ(next.rawFrame, QStringLiteral("0.5kg"));
    EXPECT_TRUE(next.connected);
}

TEST_F(ScaleHardwareTest, WithoutAScaleTheStateSaysSo)
{
    struct Case
    {
        const char *name;
        HardwareConfig config;
    };
    HardwareConfig serialWithoutPort;
    serialWithoutPort.scaleConnection = QStringLiteral("serial");
    serialWithoutPort.scaleHost = QStringLiteral("192.168.1.40"); // the host does not count
    const Case cases[] = { { "nothing set", HardwareConfig {} },
                           { "serial without a port", serialWithoutPort } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Invalidates the settings of the previous case, so each case gets a notifier built for
        // its own config.
        configure(c.config);
        const auto notifier = scale();
        EXPECT_NE(dynamic_cast<UnconfiguredScaleAdapter *>(notifier->adapter().get()), nullptr);
        // The missing configuration is reported through the stream like other failures, so it
        // arrives after construction and has to be waited for.
        ASSERT_TRUE(test::waitUntil([&] { return bool(notifier->state().error); }));
        EXPECT_EQ(errorCode(notifier->state().error), QStringLiteral("SCALE_NOT_CONFIGURED"));
        try {
            std::rethrow_exception(notifier->state().error);
        } catch (const HardwareFailure &failure) {
            EXPECT_EQ(failure.detail(), QStringLiteral("Terazi IP ve port ayarı yapılmamış."));
        }
        EXPECT_FALSE(notifier->state().connected);
    }
}

TEST_F(ScaleHardwareTest, PublishesReadingsAndIsRebuiltWhenTheSettingsChange)
{
    // The weight field "+001.250kg" must come out as 1250 grams, with sign and leading zeros
    // accepted.
    ScaleSimProcess first(QStringLiteral("tcp"), QStringLiteral("line ST,GS,+001.250kg\nawait\n"));
    // Ends its lines with a bare LF, so no empty line follows and "ST" remains the last raw line.
    ScaleSimProcess second(QStringLiteral("tcp"),
                           QStringLiteral("ending lf\nline 0.700kg\nline ST\n"));
    configure(tcpScale(first.port()));
    const auto before = track(scale());
    ASSERT_TRUE(test::waitUntil([&] { return before->state().reading.has_value(); }));
    EXPECT_EQ(before->state().reading->grams, 1250);
    EXPECT_EQ(before->state().rawFrame, QString()); // the empty line of CR LF came last
    EXPECT_TRUE(before->state().connected);
    EXPECT_FALSE(before->state().error);

    configure(tcpScale(second.port()));
    const auto after = track(scale());
    // Changed settings give a new notifier with a new adapter; the old one is not pointed at
    // another port.
    ASSERT_NE(after, before);
    EXPECT_EQ(after->adapter()->deviceId(),
              QStringLiteral("tcp-scale-127.0.0.1:%1").arg(second.port()));
    // "ST" is sent after the weight, so once it shows, the 0.700 kg line has been handled too.
    // Having no weight, it leaves the reading at 700 grams.
    ASSERT_TRUE(test::waitUntil([&] { return after->state().rawFrame == QStringLiteral("ST"); }));
    EXPECT_EQ(after->state().reading->grams, 700);
    EXPECT_EQ(after->state().reading->sequence, 1); // a new adapter counts from 1
    // The old adapter is let go.
    EXPECT_TRUE(test::waitUntil([&] { return before->adapter()->isDisposed(); }));
}

TEST_F(ScaleHardwareTest, ConnectAndReadFailuresBecomeTheError)
{
    // Listens on a port picked by the system, notes its number and closes the listener at the end
    // of the block, which leaves a port that refuses connections.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    configure(tcpScale(closedPort));
    const auto refused = track(scale());
    ASSERT_TRUE(test::waitUntil([&] { return bool(refused->state().error); }));
    EXPECT_EQ(errorCode(refused->state().error), QStringLiteral("SCALE_CONNECT_FAILED"));
    EXPECT_FALSE(refused->state().connected);

    // The skip comes after the refused TCP connection has been checked, so that half runs on
    // machines without socat as well.
    if (!PtyPair::socatAvailable())
        GTEST_SKIP() << "socat is not installed; the serial read failure needs a socat pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.isReady());
    HardwareConfig serial;
    serial.scaleConnection = QStringLiteral("serial");
    serial.scaleSerialPort = pty.scalePath();
    configure(serial);
    const auto notifier = track(scale());
    ASSERT_TRUE(test::waitUntil([&] { return notifier->state().connected; }));
    {
        // The simulator lives in its own block, so it is gone before the terminal pair is stopped.
        // The block is left only once the reading has arrived.
        ScaleSimProcess sim(QStringLiteral("serial"),
                            QStringLiteral("ending lf\nline 2.5kg\n"),
                            { QStringLiteral("--device"), pty.simulatorPath() });
        ASSERT_TRUE(test::waitUntil([&] { return notifier->state().reading.has_value(); }));
    }
    // Taking the pair away under the open port makes the next read fail. That gives a read error
    // rather than a connect error, since the connection had been up.
    pty.stop();
    ASSERT_TRUE(test::waitUntil([&] { return bool(notifier->state().error); }, 5000));
    EXPECT_EQ(errorCode(notifier->state().error), QStringLiteral("SCALE_SERIAL_READ_FAILED"));
    EXPECT_FALSE(notifier->state().connected);
    EXPECT_EQ(notifier->state().reading->grams, 2500); // kept
    EXPECT_EQ(notifier->state().rawFrame, QStringLiteral("2.5kg"));
}

} // namespace
} // namespace korvane
