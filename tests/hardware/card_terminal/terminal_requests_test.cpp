#include "card_terminal_support.h"
#include "terminal_sim_process.h"

#include "domain/hardware/pax_frame.h"
#include "domain/hardware/payment_terminal_factory.h"
#include "domain/hardware/serial_payment_terminal_adapter.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "domain/hardware/terminal_messages.h"
#include "domain/hardware/unconfigured_payment_terminal.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

PaymentRequest requestOf(double amount)
{
    return PaymentRequest { QStringLiteral("pos-1765782000000000"), amount,
                            QStringLiteral("sale-key-1"), QStringLiteral("TRY") };
}

TEST(TerminalRequests, BridgeLinesAreSentByteForByteWithTheKeysInOrder)
{
    test::TerminalSimProcess sim(QStringLiteral("bridge"));
    ASSERT_GT(sim.port(), 0);
    TcpPaymentTerminalAdapter adapter(QStringLiteral("127.0.0.1"), sim.port(),
                                      QStringLiteral("generic"), QStringLiteral("vendor_sdk"));

    test::awaitTask(adapter.probe());
    EXPECT_EQ(sim.nextLine(),
              R"(REQUEST {"operation":"capabilities","vendor":"generic","protocol":"vendor_sdk"})");

    test::awaitTask(adapter.sale(requestOf(19.99)));
    EXPECT_EQ(sim.nextLine(),
              R"(REQUEST {"operation":"sale","transactionId":"pos-1765782000000000",)"
              R"("idempotencyKey":"sale-key-1","amountMinor":1999,"currency":"TRY",)"
              R"("vendor":"generic","protocol":"vendor_sdk"})");
}

TEST(TerminalRequests, AmountsRoundHalfAwayFromZeroToKurus)
{
    const std::pair<double, qint64> cases[] = { { 19.99, 1999 }, { 0.29, 29 }, { 10.0, 1000 },
                                                { 1234.56, 123456 }, { 0.004, 0 } };
    for (const auto &[lira, kurus] : cases)
        EXPECT_EQ(terminal_messages::amountMinor(lira), kurus) << lira;
}

TEST(TerminalRequests, SerialRequestCarriesTheLiraAmountAsARealAfterTheKurus)
{
    EXPECT_EQ(json::dump(terminal_messages::saleRequest(requestOf(10.0), QStringLiteral("pax"),
                                                        QStringLiteral("pax_d230"), true)),
              R"({"operation":"sale","transactionId":"pos-1765782000000000",)"
              R"("idempotencyKey":"sale-key-1","amountMinor":1000,"amount":10.0,)"
              R"("currency":"TRY","vendor":"pax","protocol":"pax_d230"})");
    EXPECT_EQ(json::dump(terminal_messages::saleRequest(requestOf(19.99), {}, {}, true)),
              R"({"operation":"sale","transactionId":"pos-1765782000000000",)"
              R"("idempotencyKey":"sale-key-1","amountMinor":1999,"amount":19.99,)"
              R"("currency":"TRY","vendor":"","protocol":""})");
}

TEST(TerminalRequests, FramesCarryTheExclusiveOrOfPayloadAndEtx)
{
    EXPECT_EQ(pax_frame::frame("{}").toHex(' '), QByteArray("02 7b 7d 03 05"));
    EXPECT_EQ(pax_frame::frame({}).toHex(' '), QByteArray("02 03 03"));
}

TEST(TerminalRequests, UnconfiguredTerminalRefusesBothOperations)
{
    UnconfiguredPaymentTerminal terminal;
    const QString expected
            = QStringLiteral("POS_NOT_CONFIGURED: Fiziksel POS köprüsü IP ve port ayarı yapılmamış.");
    EXPECT_EQ(test::hardwareFailureOf(terminal.probe()), expected);
    EXPECT_EQ(test::hardwareFailureOf(terminal.sale(requestOf(1))), expected);
}

TEST(TerminalChoice, SettingsPickTheAdapter)
{
    EXPECT_TRUE(dynamic_cast<UnconfiguredPaymentTerminal *>(paymentTerminalAdapterFor(nullptr).get()));

    HardwareConfig config;
    for (const char *blank : { "", "   " }) {
        config.posHost = QString::fromUtf8(blank);
        EXPECT_TRUE(dynamic_cast<UnconfiguredPaymentTerminal *>(
                paymentTerminalAdapterFor(&config).get()))
                << blank;
    }

    config.posHost = QStringLiteral("192.168.1.40");
    config.posVendor = QString();
    config.posProtocol = QString();
    const auto bridge = paymentTerminalAdapterFor(&config);
    const auto *tcp = dynamic_cast<TcpPaymentTerminalAdapter *>(bridge.get());
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->host(), QStringLiteral("192.168.1.40"));
    EXPECT_EQ(tcp->port(), 4100);
    EXPECT_EQ(tcp->vendor(), QString()); // taken as stored, no replacement
    EXPECT_EQ(tcp->protocol(), QString());

    config.posConnection = QStringLiteral("serial");
    config.posSerialPort = QStringLiteral("  ");
    EXPECT_TRUE(dynamic_cast<UnconfiguredPaymentTerminal *>(paymentTerminalAdapterFor(&config).get()));
    config.posSerialPort = QStringLiteral("COM3");
    config.posBaudRate = 115200;
    const auto terminal = paymentTerminalAdapterFor(&config);
    const auto *serial = dynamic_cast<SerialPaymentTerminalAdapter *>(terminal.get());
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->settings().serialPort, QStringLiteral("COM3"));
    EXPECT_EQ(serial->settings().baudRate, 115200);
    EXPECT_EQ(serial->settings().vendor, QStringLiteral("pax"));
    EXPECT_EQ(serial->settings().protocol, QStringLiteral("pax_d230"));
    EXPECT_EQ(serial->settings().dataBits, 8);
    EXPECT_EQ(serial->settings().parity, QStringLiteral("none"));
}

} // namespace
} // namespace korvane
