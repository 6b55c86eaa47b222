/*
 * Checks the print transports for the spooler, Bluetooth, built-in printers and the cloud relay
 * against scripted callbacks, with no printer involved. A send ends in an observation or in an
 * exception whose code, retryable flag and uncertain flag describe the failure. Uncertain means
 * that something may already have been handed over, so a repeat could print twice; many cases turn
 * on that flag. Spooler sends also take turns across transport objects, which the tests show by
 * holding one spool call at a gate while a second send waits.
 */
#include "infrastructure/printing/printing_transports.h"

#include "infrastructure/print_transport/transport_failure_check.h"
#include "platform/async/completer.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

Json spoolerConfig(const char *name)
{
    Json config = Json::object();
    config["printerName"] = name;
    return config;
}

// Answers each RAW print with the next scripted outcome, or waits on a gate when told to.
struct ScriptedSpool
{
    // Used up from the front, one for each call. Once it is empty, calls are accepted.
    std::vector<RawPrintOutcome> outcomes;
    QStringList calls;
    // When set, a call stops here until the gate is completed. Rows that pass {} leave it empty
    // and calls run straight through.
    std::optional<Completer<>> gate;

    // The returned function points back to this object, so the object must outlive the transport.
    WindowsSpoolerPrintTransport::RawPrint function()
    {
        return [this](QString name, QByteArray bytes) -> QCoro::Task<RawPrintOutcome> {
            // Recorded before the gate, so a held call already counts as started. The tests on
            // turns rely on this.
            calls.append(name + QLatin1Char(':') + QString::fromUtf8(bytes));
            if (gate)
                co_await gate->future();
            // Taken after the gate, so a held call still gets its scripted outcome when it is
            // released.
            const RawPrintOutcome outcome = outcomes.empty() ? RawPrintOutcome::accepted : outcomes.front();
            if (!outcomes.empty())
                outcomes.erase(outcomes.begin());
            co_return outcome;
        };
    }
};

// Three copies are asked for in each row. In the second row the first copy is accepted and the
// next refused, so one copy is already out and the failure is uncertain. In the first row nothing
// was accepted, so a repeat cannot duplicate a copy.
TEST(SpoolerPrintTransportTest, RefusedCopyIsUncertainOnlyWhenSomethingWasSpooled)
{
    struct Case
    {
        std::vector<RawPrintOutcome> outcomes;
        bool uncertain;
    };
    const Case cases[] = {
        { { RawPrintOutcome::refused }, false },
        { { RawPrintOutcome::accepted, RawPrintOutcome::refused }, true },
        // Part of the first copy may be in the queue.
        { { RawPrintOutcome::uncertain }, true },
    };
    for (const Case &c : cases) {
        ScriptedSpool spool { c.outcomes, {}, {} };
        WindowsSpoolerPrintTransport transport(spool.function());
        try {
            awaitTask(transport.send("r", spoolerConfig(" Kasa "), 3, nullptr));
            // Reached if the send returns normally, which would mean that a refusal was lost.
            ADD_FAILURE();
        } catch (const PrintTransportException &error) {
            EXPECT_EQ(error.errorCode().toStdString(), "native_spool_rejected");
            // The configured " Kasa " appears without its spaces, so the name was trimmed before
            // use.
            EXPECT_EQ(error.message().toStdString(), "Kasa ham yazdırma işini kabul etmedi.");
            EXPECT_TRUE(error.retryable());
            EXPECT_EQ(error.deliveryUncertain(), c.uncertain);
        }
    }
}

TEST(SpoolerPrintTransportTest, EveryCopyIsOneJobAndTheObservationNamesThePrinterAsConfigured)
{
    ScriptedSpool spool;
    WindowsSpoolerPrintTransport transport(spool.function());
    const auto observation = awaitTask(transport.send("abc", spoolerConfig("default"), 2, nullptr));
    // The alias is handed on as it is; the transport does not turn it into a queue name.
    EXPECT_EQ(spool.calls, QStringList({ "default:abc", "default:abc" }));
    EXPECT_EQ(observation.transport.toStdString(), "windowsSpooler");
    // Three bytes in two copies make the 6 accepted bytes.
    EXPECT_EQ(observation.details.dump(), R"({"printerName":"default","bytesAccepted":6,"copies":2})");
    // Two spaces trim down to nothing, which counts as no printer name.
    expectTransportFailure([&] { awaitTask(transport.send("abc", spoolerConfig("  "), 1, nullptr)); },
                           "printer_name_missing", false, false);
    EXPECT_TRUE(transport.supports(PrinterTransportKind::usb));
    EXPECT_TRUE(transport.supports(PrinterTransportKind::windowsSpooler));
    EXPECT_FALSE(transport.supports(PrinterTransportKind::tcp));
}

// The two transports have separate spool functions but wait for each other, so the turn is shared
// between instances. The first is held at its gate and then refused, which shows that a failed
// send passes the turn on too.
TEST(SpoolerPrintTransportTest, SendsRunOneAfterAnotherAcrossInstancesAndAFailureDoesNotStopTheNext)
{
    ScriptedSpool first { { RawPrintOutcome::refused }, {}, Completer<>() };
    ScriptedSpool second;
    WindowsSpoolerPrintTransport a(first.function());
    WindowsSpoolerPrintTransport b(second.function());
    auto failed = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    // The lambda has no captures, because the temporary closure is gone after this statement while
    // its coroutine goes on. The flag is passed as a shared pointer by value, so the coroutine's
    // frame keeps its own reference.
    [](WindowsSpoolerPrintTransport &t, std::shared_ptr<bool> into) -> QCoro::Task<> {
        try {
            auto sending = t.send("1", spoolerConfig("Q"), 1, nullptr);
            co_await std::move(sending);
        } catch (const PrintTransportException &) {
            *into = true;
        }
    }(a, failed);
    [](WindowsSpoolerPrintTransport &t, std::shared_ptr<bool> into) -> QCoro::Task<> {
        auto sending = t.send("2", spoolerConfig("Q"), 1, nullptr);
        co_await std::move(sending);
        *into = true;
    }(b, done);
    processEvents(5);
    EXPECT_EQ(first.calls.size(), 1);
    EXPECT_TRUE(second.calls.isEmpty()) << "the second send started while the first ran";
    // Lets the first call return its refusal. That ends its turn, and the second send can start.
    first.gate->complete();
    processEvents(5);
    EXPECT_TRUE(*failed);
    EXPECT_TRUE(*done);
    EXPECT_EQ(second.calls, QStringList({ "Q:2" }));
}

// The first send hangs inside its spool call and the second queues behind it. Both must fail, but
// just the first may have left bytes with the spooler, so just the first is uncertain.
TEST(SpoolerPrintTransportTest, TurnLimitCountsFromTheTurnAndTellsWhetherBytesMayHaveGone)
{
    ManualTimerSource timers;
    // Its gate is closed, so the call starts and does not return by itself. The other spool has no
    // gate and would record a call at once if its turn came.
    ScriptedSpool stuck { {}, {}, Completer<>() };
    ScriptedSpool waiting;
    WindowsSpoolerPrintTransport a(stuck.function(), &timers);
    WindowsSpoolerPrintTransport b(waiting.function(), &timers);
    auto firstFailure = std::make_shared<std::optional<PrintTransportException>>();
    auto secondFailure = std::make_shared<std::optional<PrintTransportException>>();
    const auto run = [](WindowsSpoolerPrintTransport &t, std::shared_ptr<PrintSendControl> control,
                        std::shared_ptr<std::optional<PrintTransportException>> into) -> QCoro::Task<> {
        try {
            auto sending = t.send("x", spoolerConfig("Q"), 1, control);
            co_await std::move(sending);
        } catch (const PrintTransportException &error) {
            into->emplace(error);
        }
    };
    // The test keeps its own reference so that it can withdraw this send later; the first send's
    // control is simply handed over.
    auto secondControl = std::make_shared<PrintSendControl>();
    run(a, std::make_shared<PrintSendControl>(), firstFailure);
    run(b, secondControl, secondFailure);
    processEvents(5);
    // The coordinator gives up on the second while it still waits for its turn.
    ASSERT_TRUE(secondControl->withdraw());
    // The first send got its turn at once, so moving the clock by the full limit uses that turn
    // up.
    timers.advanceMs(WindowsSpoolerPrintTransport::kTurnLimitMs);
    processEvents(5);
    ASSERT_TRUE(firstFailure->has_value());
    EXPECT_EQ((*firstFailure)->errorCode().toStdString(), "windows_spooler_timeout");
    EXPECT_TRUE((*firstFailure)->deliveryUncertain()) << "its spool call had started";
    ASSERT_TRUE(secondFailure->has_value());
    EXPECT_FALSE((*secondFailure)->deliveryUncertain());
    EXPECT_TRUE(waiting.calls.isEmpty()) << "a withdrawn send must not spool";
    // The timed-out spool call is still suspended and will read its script when it resumes. It
    // must do so before the script object is destroyed at the end of the test.
    stuck.gate->complete();
    processEvents(5);
}

// Built without callbacks, as on a desktop. Even a well-formed address ends in a failed
// connection, and the built-in printer, which is given no settings, reports an uncertain delivery.
TEST(LocalDevicePrintTransportTest, BluetoothAndBuiltInPrintersOfTheDesktopBridgeAreAbsent)
{
    BluetoothPrintTransport bluetooth;
    Json address = Json::object();
    address["address"] = "00:11:22:33:44:55";
    expectTransportFailure([&] { awaitTask(bluetooth.send("x", address, 1, nullptr)); },
                           "bluetooth_connect_failed", true, false);
    EmbeddedPrintTransport embedded;
    expectTransportFailure([&] { awaitTask(embedded.send("x", Json::object(), 1, nullptr)); },
                           "embedded_delivery_uncertain", true, true);
}

// Shows where the address is read from and what an unconfirmed copy means. The connection callback
// records the addresses it gets, and the print callback confirms copies up to a limit that the
// test changes as it goes.
TEST(LocalDevicePrintTransportTest, BluetoothReadsItsAddressAndEveryUnconfirmedCopyIsUncertain)
{
    QStringList connected;
    int printed = 0;
    // Copy n is confirmed when n is at most this number. The callback holds it and the counter by
    // reference, so later changes act on the same transport.
    int confirmUpTo = 1;
    BluetoothPrintTransport transport(
            [&](QString address) -> QCoro::Task<bool> {
                connected.append(address);
                co_return address != QStringLiteral("refuse");
            },
            [&](QByteArray) -> QCoro::Task<bool> { co_return ++printed <= confirmUpTo; });
    // With no address key the printer name is used, trimmed to "BT-58".
    Json byName = Json::object();
    byName["printerName"] = " BT-58 ";
    const auto observation = awaitTask(transport.send("x", byName, 1, nullptr));
    EXPECT_EQ(observation.details.dump(), R"({"address":"BT-58","copies":1})");
    EXPECT_EQ(connected, QStringList({ "BT-58" }));

    // With both keys present the address wins, and the error code proves it. The name "ignored"
    // would have connected, and copy number 2 would then have failed as unconfirmed, 2 being above
    // 1, with the other code.
    Json refused = Json::object();
    refused["address"] = "refuse";
    refused["printerName"] = "ignored";
    expectTransportFailure([&] { awaitTask(transport.send("x", refused, 1, nullptr)); },
                           "bluetooth_connect_failed", true, false);
    // Back to zero with a limit of zero, so the very first copy, 1 > 0, goes unconfirmed.
    printed = 0;
    confirmUpTo = 0;
    expectTransportFailure([&] { awaitTask(transport.send("x", byName, 2, nullptr)); },
                           "bluetooth_delivery_uncertain", true, true);
}

// What the relay callback was given, kept so that each argument can be checked after the send.
struct RelayCall
{
    QString hardwareId, operation;
    QByteArray bytes;
    int copies = 0;
    QString key;
};

// The job's id goes along as the key, so a repeated send of the same job carries the same key. The
// table also covers how the printer id and the operation are worked out from the settings.
TEST(CloudRelayPrintTransportTest, RelaysToTheSharedPrinterWithTheJobAsIdempotencyKey)
{
    std::vector<RelayCall> calls;
    CloudRelayPrintTransport transport([&](QString hardwareId, QString operation, QByteArray bytes,
                                           int copies, QString key) -> QCoro::Task<QString> {
        calls.push_back({ hardwareId, operation, bytes, copies, key });
        co_return QStringLiteral("remote-1");
    });
    struct Case
    {
        const char *config;
        const char *hardwareId;
        const char *operation;
        const char *key;
    };
    // An explicit hardware id wins and is trimmed; otherwise the part after "shared:" is used. The
    // document kind must match exactly: " receipt" with its leading space falls to testPrint, as
    // does a job with no kind.
    const Case cases[] = {
        { R"({"deviceId":"shared:ABC","jobId":"j1","documentKind":"receipt"})", "ABC", "printReceipt", "j1" },
        { R"({"hardwareId":" HW ","deviceId":"shared:ABC","jobId":"j2","documentKind":"productLabel"})", "HW", "printProductLabel", "j2" },
        { R"({"deviceId":"shared:ABC","jobId":"j3","documentKind":"orderLabel"})", "ABC", "printOrderLabel", "j3" },
        { R"({"deviceId":"shared:ABC","jobId":"j4","documentKind":" receipt"})", "ABC", "testPrint", "j4" },
        { R"({"deviceId":"shared:ABC","jobId":"j5"})", "ABC", "testPrint", "j5" },
    };
    for (const Case &c : cases) {
        const auto observation = awaitTask(transport.send("bytes", Json::parse(c.config), 2, nullptr));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().hardwareId.toStdString(), c.hardwareId);
        EXPECT_EQ(calls.back().operation.toStdString(), c.operation);
        EXPECT_EQ(calls.back().key.toStdString(), c.key);
        EXPECT_EQ(calls.back().copies, 2);
        EXPECT_EQ(calls.back().bytes, QByteArray("bytes"));
        EXPECT_TRUE(observation.physicalConfirmationRequired);
        EXPECT_EQ(observation.transport.toStdString(), "cloudRelay");
        // The observation carries the id the relay returned and the hardware id after trimming or
        // prefix removal, not the configured text.
        EXPECT_EQ(observation.details.dump(), R"({"remoteJobId":"remote-1","hardwareId":")" + std::string(c.hardwareId) + R"("})");
    }
    awaitTask(transport.send("b", Json::parse(R"({"deviceId":"shared:ABC"})"), 1, nullptr));
    // 36 characters are 32 hex digits and 4 hyphens, so the UUID is written without braces.
    EXPECT_EQ(calls.back().key.size(), 36) << "a fresh UUID when the job has no id";
    const std::size_t before = calls.size();
    // "local-1" lacks the shared prefix and no hardware id is given, so there is no printer to
    // relay to. The unchanged call count below shows that the send fails before the relay is
    // asked.
    expectTransportFailure([&] { awaitTask(transport.send("b", Json::parse(R"({"deviceId":"local-1"})"), 1, nullptr)); },
                           "invalid_cloud_relay_configuration", false, false);
    EXPECT_EQ(calls.size(), before);
}

TEST(CloudRelayPrintTransportTest, FailedRemoteJobIsUnavailableWithItsReason)
{
    CloudRelayPrintTransport transport([](QString, QString, QByteArray, int, QString) -> QCoro::Task<QString> {
        throw AppError(QStringLiteral("oturum açılmamış"));
        // Not reached, but it makes the lambda a coroutine. The exception is then kept in the task
        // and raised when the task is awaited, not at the call.
        co_return QString();
    });
    try {
        awaitTask(transport.send("b", Json::parse(R"({"hardwareId":"H"})"), 1, nullptr));
        ADD_FAILURE();
    } catch (const PrintTransportException &error) {
        EXPECT_EQ(error.errorCode().toStdString(), "cloud_relay_unavailable");
        // The relay's own reason follows the colon, so the user sees why the queue could not be
        // reached.
        EXPECT_EQ(error.message().toStdString(), "Ortak yazdırma kuyruğuna ulaşılamadı: oturum açılmamış");
        EXPECT_TRUE(error.retryable());
        EXPECT_FALSE(error.deliveryUncertain());
    }
}

} // namespace
} // namespace korvane::test
