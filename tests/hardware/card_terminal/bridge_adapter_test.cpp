#include "card_terminal_support.h"
#include "terminal_sim_process.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "platform/async/timer_source.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

const PaymentRequest kSale { QStringLiteral("pos-100"), 25.5, QStringLiteral("key-1"),
                             QStringLiteral("TRY") };

TcpPaymentTerminalAdapter bridgeAt(int port, TimerSource &timers = TimerSource::system())
{
    return TcpPaymentTerminalAdapter(QStringLiteral("127.0.0.1"), port, QStringLiteral("generic"),
                                     QStringLiteral("vendor_sdk"), timers);
}

struct SaleReplyCase
{
    const char *name;
    const char *step; // the simulator's step for the sale, as JSON
    // Either the failure's text, or the decision, code, transaction id and message read.
    const char *failure;
    TerminalDecision decision = TerminalDecision::unknown;
    const char *authorizationCode = "";
    const char *transactionId = "";
    const char *errorMessage = "";
};

class BridgeSaleReplies : public ::testing::TestWithParam<SaleReplyCase>
{ };

TEST_P(BridgeSaleReplies, AreReadAsTheTerminalMeantThem)
{
    const SaleReplyCase &c = GetParam();
    Json script = Json::object();
    script["sale"] = Json::array({ *json::parse(c.step) });
    test::TerminalSimProcess sim(QStringLiteral("bridge"), script);
    ASSERT_GT(sim.port(), 0);
    auto adapter = bridgeAt(sim.port());

    if (c.failure) {
        EXPECT_EQ(test::hardwareFailureOf(adapter.sale(kSale)), QString::fromUtf8(c.failure));
        return;
    }
    const TerminalPaymentResult result = test::awaitTask(adapter.sale(kSale));
    EXPECT_EQ(result.decision, c.decision);
    EXPECT_EQ(result.authorizationCode, QString::fromUtf8(c.authorizationCode));
    EXPECT_EQ(result.terminalTransactionId, QString::fromUtf8(c.transactionId));
    EXPECT_EQ(result.errorMessage, QString::fromUtf8(c.errorMessage));
}

const char *const kBridgeFailed = "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: ";

INSTANTIATE_TEST_SUITE_P(
        Table,
        BridgeSaleReplies,
        ::testing::Values(
                SaleReplyCase { "approved",
                                R"({"reply":{"decision":"APPROVED","authorizationCode":"A7",)"
                                R"("transactionId":"T-9"}})",
                                nullptr, TerminalDecision::approved, "A7", "T-9" },
                SaleReplyCase { "approvedWithoutTransactionIdKeepsTheRequests",
                                R"({"reply":{"decision":"approved","authorizationCode":"A7",)"
                                R"("transactionId":null}})",
                                nullptr, TerminalDecision::approved, "A7", "pos-100" },
                SaleReplyCase { "declinedWithMessage",
                                R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                                R"("errorCode":"51","errorMessage":"Yetersiz bakiye"}})",
                                nullptr, TerminalDecision::declined, "", "pos-100",
                                "Yetersiz bakiye" },
                SaleReplyCase { "cancelled", R"({"reply":{"decision":"cancelled"}})", nullptr,
                                TerminalDecision::cancelled, "", "pos-100" },
                SaleReplyCase { "timeoutDecisionIsUnknown", R"({"reply":{"decision":"timeout"}})",
                                nullptr, TerminalDecision::unknown, "", "pos-100" },
                SaleReplyCase { "missingDecisionIsUnknown", R"({"reply":{}})", nullptr,
                                TerminalDecision::unknown, "", "pos-100" },
                SaleReplyCase { "carriageReturnEndsTheLine",
                                R"({"reply":{"decision":"approved","authorizationCode":"C1"},)"
                                R"("lineEnd":"\r"})",
                                nullptr, TerminalDecision::approved, "C1", "pos-100" },
                SaleReplyCase { "lateButWithinTheLimit",
                                R"({"reply":{"decision":"approved","authorizationCode":"D1"},)"
                                R"("delayMs":100})",
                                nullptr, TerminalDecision::approved, "D1", "pos-100" },
                SaleReplyCase { "approvedWithoutCode",
                                R"({"reply":{"decision":"approved","authorizationCode":""}})",
                                "POS_INVALID_RESPONSE: POS onay verdi fakat provizyon kodu "
                                "döndürmedi." },
                SaleReplyCase { "numericCode",
                                R"({"reply":{"decision":"approved","authorizationCode":123456}})",
                                "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: "
                                "\"authorizationCode\" alanı metin değil" },
                SaleReplyCase { "notJson", R"({"raw":"OK APPROVED"})",
                                "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: yanıt "
                                "bir JSON nesnesi değil" },
                SaleReplyCase { "jsonButNotAnObject", R"({"raw":"[\"approved\"]"})",
                                "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: yanıt "
                                "bir JSON nesnesi değil" },
                SaleReplyCase { "closedWithoutALine", R"({"close":true})",
                                "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: "
                                "bağlantı yanıt satırı gelmeden kapandı" }),
        [](const auto &info) { return std::string(info.param.name); });

struct ProbeReplyCase
{
    const char *name;
    const char *step;
    const char *failure;
    const char *vendor = "";
    const char *model = "";
    bool paired = false;
    bool saleSupported = false;
};

class BridgeProbeReplies : public ::testing::TestWithParam<ProbeReplyCase>
{ };

TEST_P(BridgeProbeReplies, AreReadAsTheTerminalMeantThem)
{
    const ProbeReplyCase &c = GetParam();
    Json script = Json::object();
    script["capabilities"] = Json::array({ *json::parse(c.step) });
    test::TerminalSimProcess sim(QStringLiteral("bridge"), script);
    ASSERT_GT(sim.port(), 0);
    auto adapter = bridgeAt(sim.port());

    if (c.failure) {
        EXPECT_EQ(test::hardwareFailureOf(adapter.probe()), QString::fromUtf8(c.failure));
        return;
    }
    const TerminalCapabilities capabilities = test::awaitTask(adapter.probe());
    EXPECT_EQ(capabilities.vendor, QString::fromUtf8(c.vendor));
    EXPECT_EQ(capabilities.model, QString::fromUtf8(c.model));
    EXPECT_EQ(capabilities.paired, c.paired);
    EXPECT_EQ(capabilities.saleSupported, c.saleSupported);
}

INSTANTIATE_TEST_SUITE_P(
        Table,
        BridgeProbeReplies,
        ::testing::Values(
                ProbeReplyCase { "ready",
                                 R"({"reply":{"vendor":"Ingenico","model":"Move5000",)"
                                 R"("protocol":"x","paired":true,"saleSupported":true}})",
                                 nullptr, "Ingenico", "Move5000", true, true },
                ProbeReplyCase { "onlyTheValueTrueCounts",
                                 R"({"reply":{"vendor":null,"paired":"true","saleSupported":1}})",
                                 nullptr, "generic", "", false, false },
                ProbeReplyCase { "emptyObject", R"({"reply":{}})", nullptr, "generic", "", false,
                                 false },
                ProbeReplyCase { "notJson", R"({"raw":"hello"})",
                                 "POS_PROBE_FAILED: POS köprüsü hazır değil: yanıt bir JSON "
                                 "nesnesi değil" },
                ProbeReplyCase { "vendorOfTheWrongType", R"({"reply":{"vendor":7}})",
                                 "POS_PROBE_FAILED: POS köprüsü hazır değil: \"vendor\" alanı "
                                 "metin değil" }),
        [](const auto &info) { return std::string(info.param.name); });

// A port that nobody listens on: bound, then released.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

TEST(BridgeAdapter, RefusedConnectionFailsWithTheOperationsCode)
{
    auto adapter = bridgeAt(closedPort());
    EXPECT_TRUE(test::hardwareFailureOf(adapter.probe())
                        .startsWith(QStringLiteral("POS_PROBE_FAILED: POS köprüsü hazır değil: ")));
    EXPECT_TRUE(test::hardwareFailureOf(adapter.sale(kSale)).startsWith(QString::fromUtf8(kBridgeFailed)));
}

TEST(BridgeAdapter, SilentBridgeFailsAfterTheReplyLimitOnly)
{
    Json script = Json::object();
    script["capabilities"] = Json::array({ Json { { "hold", true } } });
    script["sale"] = Json::array({ Json { { "hold", true } } });
    test::TerminalSimProcess sim(QStringLiteral("bridge"), script);
    ASSERT_GT(sim.port(), 0);
    ManualTimerSource timers;
    auto adapter = bridgeAt(sim.port(), timers);

    struct Limit
    {
        QCoro::Task<QString> (*run)(TcpPaymentTerminalAdapter &);
        int limitMs;
        const char *failure;
    };
    const Limit limits[] = {
        { [](TcpPaymentTerminalAdapter &a) -> QCoro::Task<QString> {
             try {
                 co_await a.probe();
             } catch (const HardwareFailure &f) {
                 co_return f.message();
             }
             co_return QString();
         },
          TcpPaymentTerminalAdapter::kProbeReplyLimitMs,
          "POS_PROBE_FAILED: POS köprüsü hazır değil: yanıt 10 saniye içinde gelmedi" },
        { [](TcpPaymentTerminalAdapter &a) -> QCoro::Task<QString> {
             try {
                 co_await a.sale(kSale);
             } catch (const HardwareFailure &f) {
                 co_return f.message();
             }
             co_return QString();
         },
          TcpPaymentTerminalAdapter::kSaleReplyLimitMs,
          "POS_BRIDGE_FAILED: POS köprüsüyle iletişim kurulamadı: yanıt 90 saniye içinde "
          "gelmedi" },
    };
    for (const Limit &limit : limits) {
        QCoro::Task<QString> running = limit.run(adapter);
        // Connected and the request read: the reply limit has replaced the connection limit.
        ASSERT_TRUE(sim.nextLine().startsWith(QStringLiteral("REQUEST ")));
        timers.advanceMs(limit.limitMs - 1);
        EXPECT_FALSE(running.isReady());
        timers.advanceMs(1);
        EXPECT_EQ(test::awaitTask(std::move(running)), QString::fromUtf8(limit.failure));
    }
}

} // namespace
} // namespace korvane
