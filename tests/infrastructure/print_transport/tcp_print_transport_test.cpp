/*
 * Runs the TCP print transport against a separate printer sink process and checks both what
 * arrives there and what the send reports. Each test starts a sink, in some cases with a mode that
 * makes it misbehave, points a config at its port and awaits the send. The expected flags depend
 * on how far the bytes got: bad settings are not retryable, a failure before any byte is written
 * is retryable and certain, and a later one is retryable but uncertain.
 */
#include "infrastructure/printing/printing_transports.h"

#include "support/await_task.h"
#include "support/test_support.h"
#include "infrastructure/print_transport/transport_failure_check.h"
#include "support/printer_sink_process.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

Json sinkConfig(quint16 port)
{
    Json config = Json::object();
    config["host"] = "127.0.0.1";
    config["port"] = int(port);
    return config;
}

// Bytes that do not fit in the socket buffers of either side, so a peer that stops reading or
// closes early is seen while they are still being written.
QByteArray largeJob()
{
    // 32 MiB is 33,554,432 bytes for each copy. With a much smaller job the system could take
    // everything before the sink acts, and the tests would no longer fail in the middle of a
    // write.
    QByteArray bytes(32 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('A' + i % 26);
    return bytes;
}

TEST(TcpPrintTransportTest, CopiesGoOverOneConnectionAndArriveWhole)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The literal holds no zero byte, so the conversion from a C string keeps all 30 bytes.
    const QByteArray receipt("\x1b@KORVANE\nToplam 12.50 TL\n\x1dV\x41\x08");
    TcpPrintTransport transport;
    const PrintTransportObservation observation = awaitTask(
            transport.send(receipt, sinkConfig(sink.port()), 3, std::make_shared<PrintSendControl>()));

    const QByteArray arrived = sink.nextJob();
    EXPECT_EQ(QCryptographicHash::hash(arrived, QCryptographicHash::Sha256),
              QCryptographicHash::hash(QByteArray(receipt + receipt + receipt), QCryptographicHash::Sha256));
    EXPECT_EQ(observation.transport.toStdString(), "tcp");
    EXPECT_FALSE(observation.physicalConfirmationRequired);
    // Comparing dumped text makes an extra or missing field fail too. bytesAccepted covers the
    // copies together, here 3 × 30 = 90.
    EXPECT_EQ(observation.details.dump(),
              Json::parse(R"({"host":"127.0.0.1","port":)" + std::to_string(sink.port())
                          + R"(,"bytesAccepted":)" + std::to_string(3 * receipt.size()) + R"(,"copies":3})")
                      .dump());
    // One connection for all three copies: nothing else arrives.
    EXPECT_TRUE(sink.readLine(200).isEmpty());
}

TEST(TcpPrintTransportTest, PortIsReadFromNumbersAndTextAndChecked)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning());
    TcpPrintTransport transport;
    // The host has blanks on both sides, so each accepted port also shows that the host is trimmed
    // before it is used.
    const auto sendWith = [&](Json port) {
        Json config = Json::object();
        config["host"] = "  127.0.0.1 ";
        config["port"] = std::move(port);
        return awaitTask(transport.send("x", config, 1, nullptr));
    };
    EXPECT_EQ(sendWith(QString::number(sink.port())).details["port"], int(sink.port()));
    // The fraction is cut off, not rounded: 50000.7 must give port 50000, not 50001.
    EXPECT_EQ(sendWith(double(sink.port()) + 0.7).details["port"], int(sink.port()));
    for (const Json &bad : { Json(0), Json(70000), Json("0"), Json(-3.5) })
        expectTransportFailure([&] { sendWith(bad); }, "invalid_tcp_configuration", false, false);
    Json noHost = Json::object();
    noHost["host"] = "   ";
    expectTransportFailure([&] { awaitTask(transport.send("x", noHost, 1, nullptr)); },
                  "invalid_tcp_configuration", false, false);
}

TEST(TcpPrintTransportTest, RefusedConnectionFailsBeforeAnythingWasHandedOver)
{
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("refuse") });
    ASSERT_TRUE(sink.isRunning());
    TcpPrintTransport transport;
    // The test keeps its own share of the control, so it can still ask after the failure whether
    // bytes may have left.
    auto control = std::make_shared<PrintSendControl>();
    expectTransportFailure([&] { awaitTask(transport.send("x", sinkConfig(sink.port()), 1, control)); },
                  "tcp_connect_failed", true, false);
    EXPECT_FALSE(control->mayHaveHandedOver());
}

TEST(TcpPrintTransportTest, PrinterClosingPartWayLeavesTheDeliveryUncertain)
{
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("close-after"),
                              QStringLiteral("--bytes"), QStringLiteral("1000") });
    ASSERT_TRUE(sink.isRunning());
    TcpPrintTransport transport;
    // The sink drops the connection with most of the job unwritten. Another try is allowed, but
    // part of the job may already be on paper, so both flags are true.
    expectTransportFailure([&] { awaitTask(transport.send(largeJob(), sinkConfig(sink.port()), 3, nullptr), 60000); },
                  "tcp_delivery_uncertain", true, true);
    EXPECT_EQ(sink.nextJob().size(), 1000);
    // A receipt the system takes whole before the printer drops it: its end is answered by a reset.
    expectTransportFailure(
            [&] {
                awaitTask(
                        transport.send(QByteArray(3000, 'r'), sinkConfig(sink.port()), 1, nullptr));
            },
            "tcp_delivery_uncertain",
            true,
            true);
    // The limit starts afresh with the second connection: 1000 of the 3000 bytes are stored.
    EXPECT_EQ(sink.nextJob().size(), 1000);
}

TEST(TcpPrintTransportTest, PrinterThatStopsReadingTimesOutAsUncertain)
{
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("stop-reading") });
    ASSERT_TRUE(sink.isRunning());
    // Declared before the transport, which is given its address, so that it is destroyed after it.
    ManualTimerSource timers;
    TcpPrintTransport transport(&timers);
    std::optional<PrintTransportException> failure;
    bool finished = false;
    auto control = std::make_shared<PrintSendControl>();
    // The lambda captures nothing because the lambda object dies at the end of this statement
    // while its coroutine is still suspended. Parameters live on in the coroutine frame, but those
    // passed by reference must outlast it, as the test's locals do.
    [](TcpPrintTransport &t, quint16 port, std::shared_ptr<PrintSendControl> c,
       std::optional<PrintTransportException> &into, bool &done) -> QCoro::Task<> {
        try {
            auto sending = t.send(largeJob(), sinkConfig(port), 1, c);
            co_await std::move(sending);
        } catch (const PrintTransportException &error) {
            // The error is copied out so that it can be checked after the coroutine has ended. An
            // exception of another type would skip the done flag and fail the test there.
            into.emplace(error);
        }
        done = true;
    }(transport, sink.port(), control, failure, finished);
    // Waiting for the sink's own report makes sure that it has stopped reading before the fake
    // clock is moved.
    ASSERT_EQ(sink.readLine().toStdString(), "stalled job-0001");
    // Writing, with only the flush limit left running.
    waitForState([&] { return control->mayHaveHandedOver() && timers.pendingCount() == 1; });
    ASSERT_TRUE(control->mayHaveHandedOver());
    ASSERT_FALSE(finished);
    // No events are processed between this call and the next check, so the send has to fail from
    // within the timer's callback.
    timers.advanceMs(TcpPrintTransport::kFlushTimeoutMs);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCode().toStdString(), "tcp_delivery_uncertain");
    EXPECT_TRUE(failure->deliveryUncertain());
}

TEST(TcpPrintTransportTest, PrinterSlowToServeStillGetsTheWholeJob)
{
    // The sink delays for 300 ms of real time, which must count neither as a failed connection nor
    // as a stalled one.
    PrinterSinkProcess sink({ QStringLiteral("--mode"), QStringLiteral("slow-accept"),
                              QStringLiteral("--delay-ms"), QStringLiteral("300") });
    ASSERT_TRUE(sink.isRunning());
    TcpPrintTransport transport;
    awaitTask(transport.send("slow receipt\n", sinkConfig(sink.port()), 2, nullptr));
    EXPECT_EQ(sink.nextJob(), QByteArray("slow receipt\nslow receipt\n"));
}

TEST(TcpPrintTransportTest, WithdrawnSendWritesNothing)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning());
    TcpPrintTransport transport;
    auto control = std::make_shared<PrintSendControl>();
    // Withdrawing must succeed here because no send has claimed the control yet.
    ASSERT_TRUE(control->withdraw());
    expectTransportFailure([&] { awaitTask(transport.send("receipt", sinkConfig(sink.port()), 1, control)); },
                  "tcp_connect_failed", true, false);
    // A job is still stored, with zero bytes: the connection was opened and then closed without
    // any data.
    EXPECT_EQ(sink.readLine().toStdString(), "stored job-0001.bin 0");
}

} // namespace
} // namespace korvane::test
