#include "card_terminal_support.h"
#include "terminal_sim_process.h"

#include "domain/hardware/serial_payment_terminal_adapter.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The simulator's pty is not among the ports the system lists.
class FixedPortLister final : public SerialPortLister
{
public:
    explicit FixedPortLister(QStringList ports)
        : m_ports(std::move(ports))
    { }
    QStringList listPorts() const override { return m_ports; }

private:
    QStringList m_ports;
};

const PaymentRequest kSerialSale { QStringLiteral("pos-200"), 10.0, QStringLiteral("key-9"),
                                   QStringLiteral("TRY") };

SerialPaymentTerminalAdapter::Settings portSettings(const QString &port,
                                                    const QString &vendor = QStringLiteral("pax"))
{
    SerialPaymentTerminalAdapter::Settings settings;
    settings.serialPort = port;
    settings.baudRate = 115200;
    settings.vendor = vendor;
    return settings;
}

struct SerialReplyCase
{
    const char *name;
    const char *step;
    TerminalDecision decision;
    const char *authorizationCode;
    const char *transactionId;
    const char *errorMessage = "";
};

TEST(SerialAdapter, ReadsTheTerminalsReplyFrames)
{
    const SerialReplyCase cases[] = {
        { "noiseAndThreeChunks",
          R"({"noise":"\u0015\u0016xx","chunkSize":12,"chunkDelayMs":20,)"
          R"("reply":{"decision":"APPROVED","authorizationCode":"PX1","transactionId":"T-5"}})",
          TerminalDecision::approved, "PX1", "T-5" },
        // The approval behind an undecodable frame is read: the card was charged.
        { "invalidFirstFrame",
          R"({"invalidFirst":true,"reply":{"decision":"approved","authorizationCode":"PX2"}})",
          TerminalDecision::approved, "PX2", "pos-200" },
        { "approvedWithoutCode", R"({"reply":{"decision":"approved"}})",
          TerminalDecision::approved, "", "pos-200" },
        { "declined", R"({"reply":{"decision":"declined","errorMessage":"Red"}})",
          TerminalDecision::declined, "", "pos-200", "Red" },
        { "cancelled", R"({"reply":{"decision":"Cancelled","transactionId":"T-6"}})",
          TerminalDecision::cancelled, "", "T-6" },
        { "unknownDecision", R"({"reply":{"decision":"pending"}})", TerminalDecision::unknown, "",
          "pos-200" },
    };
    for (const SerialReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Json script = Json::object();
        script["sale"] = Json::array({ *json::parse(c.step) });
        test::TerminalSimProcess sim(QStringLiteral("pax"), script);
        ASSERT_FALSE(sim.address().isEmpty());
        SerialPaymentTerminalAdapter adapter(portSettings(sim.address()));

        const TerminalPaymentResult result = test::awaitTask(adapter.sale(kSerialSale));
        EXPECT_EQ(sim.nextLine(),
                  R"(FRAME {"operation":"sale","transactionId":"pos-200","idempotencyKey":"key-9",)"
                  R"("amountMinor":1000,"amount":10.0,"currency":"TRY","vendor":"pax",)"
                  R"("protocol":"pax_d230"})");
        EXPECT_EQ(result.decision, c.decision);
        EXPECT_EQ(result.authorizationCode, QString::fromUtf8(c.authorizationCode));
        EXPECT_EQ(result.terminalTransactionId, QString::fromUtf8(c.transactionId));
        EXPECT_EQ(result.errorMessage, QString::fromUtf8(c.errorMessage));
    }
}

TEST(SerialAdapter, SilentTerminalTimesOutAfterTheReplyLimit)
{
    Json script = Json::object();
    script["sale"] = Json::array({ Json { { "hold", true } } });
    test::TerminalSimProcess sim(QStringLiteral("pax"), script);
    ASSERT_FALSE(sim.address().isEmpty());
    ManualTimerSource timers;
    SerialPaymentTerminalAdapter adapter(portSettings(sim.address()), timers);

    QCoro::Task<TerminalPaymentResult> selling = adapter.sale(kSerialSale);
    ASSERT_TRUE(sim.nextLine().startsWith(QStringLiteral("FRAME ")));
    timers.advanceMs(SerialPaymentTerminalAdapter::kSaleReplyLimitMs - 1);
    test::processEvents();
    EXPECT_FALSE(selling.isReady());
    timers.advanceMs(1);
    EXPECT_EQ(test::hardwareFailureOf(std::move(selling)),
              QStringLiteral("POS_TIMEOUT: POS işlem zaman aşımına uğradı (Kart okutulmadı veya "
                             "yanıt alınamadı)."));
}

TEST(SerialAdapter, PortThatDoesNotOpenFailsTheSale)
{
    SerialPaymentTerminalAdapter adapter(portSettings(QStringLiteral("/dev/korvane-no-such-tty")));
    const QString failure = test::hardwareFailureOf(adapter.sale(kSerialSale));
    EXPECT_TRUE(failure.startsWith(
            QStringLiteral("POS_SERIAL_ERROR: /dev/korvane-no-such-tty açılamadı: ")))
            << failure;
    EXPECT_TRUE(failure.endsWith(QStringLiteral(". Cihazın bağlı olduğundan ve başka bir program "
                                                "tarafından kullanılmadığından emin olun.")));
}

TEST(SerialAdapter, ProbeOfAPortTheSystemDoesNotListFails)
{
    const FixedPortLister lister({ QStringLiteral("/dev/ttyS0") });
    SerialPaymentTerminalAdapter adapter(portSettings(QStringLiteral("COM3")), TimerSource::system(),
                                         lister);
    EXPECT_EQ(test::hardwareFailureOf(adapter.probe()),
              QStringLiteral("POS_PORT_NOT_FOUND: COM3 seri portu sistemde bulunamadı. Aygıt "
                             "Yöneticisi'ni kontrol edin."));
}

TEST(SerialAdapter, ProbeChecksOnlyThatThePortOpens)
{
    test::TerminalSimProcess sim(QStringLiteral("pax"));
    ASSERT_FALSE(sim.address().isEmpty());
    const QString missing = QStringLiteral("/dev/korvane-no-such-tty");
    const FixedPortLister lister({ sim.address(), missing });

    for (const auto &[vendor, shown] : { std::pair { "generic", "PAX" }, { "", "PAX" },
                                         { "ingenico", "INGENICO" } }) {
        SerialPaymentTerminalAdapter adapter(portSettings(sim.address(), QString::fromUtf8(vendor)),
                                             TimerSource::system(), lister);
        const TerminalCapabilities capabilities = test::awaitTask(adapter.probe());
        EXPECT_EQ(capabilities.vendor, QString::fromUtf8(shown));
        EXPECT_EQ(capabilities.model, QStringLiteral("D230 (") + sim.address() + QStringLiteral(")"));
        EXPECT_TRUE(capabilities.paired);
        EXPECT_TRUE(capabilities.saleSupported);
    }

    SerialPaymentTerminalAdapter unlisted(portSettings(QStringLiteral("COM3")),
                                          TimerSource::system(), lister);
    EXPECT_EQ(test::hardwareFailureOf(unlisted.probe()),
              QStringLiteral("POS_PORT_NOT_FOUND: COM3 seri portu sistemde bulunamadı. Aygıt "
                             "Yöneticisi'ni kontrol edin."));
    SerialPaymentTerminalAdapter busy(portSettings(missing), TimerSource::system(), lister);
    const QString busyFailure = test::hardwareFailureOf(busy.probe());
    EXPECT_TRUE(busyFailure.startsWith(QStringLiteral("POS_PORT_BUSY: ") + missing
                                       + QStringLiteral(" açılamadı (Port meşgul veya sürücü "
                                                        "hatası): ")))
            << busyFailure;
    EXPECT_TRUE(sim.nextLine(200).isEmpty()); // nothing was sent to the terminal
}

} // namespace
} // namespace korvane
