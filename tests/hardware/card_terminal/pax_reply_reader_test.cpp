#include "domain/hardware/pax_frame.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvane {
namespace {

QByteArray replyFrame(const char *json)
{
    return pax_frame::frame(QByteArray(json));
}

struct ReaderCase
{
    const char *name;
    std::vector<QByteArray> chunks;
    // The chunk after which the reply is complete; -1 when none is.
    int completesAfter;
    TerminalDecision decision = TerminalDecision::unknown;
    const char *authorizationCode = "";
    const char *transactionId = "pos-1";
};

TEST(PaxReplyReader, FindsTheFirstReadableReply)
{
    ASSERT_EQ(pax_frame::lrc("a`"), pax_frame::kStx);
    const QByteArray approved = replyFrame(R"({"decision":"APPROVED","authorizationCode":"P1",)"
                                           R"("transactionId":"T1"})");
    const ReaderCase cases[] = {
        { "whole", { approved }, 0, TerminalDecision::approved, "P1", "T1" },
        { "noiseThenThreeChunks",
          { "\x15garbage" + approved.left(5), approved.mid(5, 10), approved.mid(15) },
          2,
          TerminalDecision::approved,
          "P1",
          "T1" },
        { "chunkEndsAtEtxBeforeTheLrc", { approved.chopped(1), approved.right(1) }, 0,
          TerminalDecision::approved, "P1", "T1" },
        // An approval behind a garbled frame is still read: the card was charged.
        { "invalidFirstFrame", { replyFrame("{\"decision\": APPROVED") + approved }, 0,
          TerminalDecision::approved, "P1", "T1" },
        { "wrongTypeFirstFrame",
          { replyFrame(R"({"decision":1})"), replyFrame(R"({"decision":"declined"})") }, 1,
          TerminalDecision::declined },
        { "invalidUtf8Frame", { pax_frame::frame("{\"decision\":\"\xff\"}") + approved }, 0,
          TerminalDecision::approved, "P1", "T1" },
        // A dropped frame whose LRC byte is an STX does not swallow the frame after it.
        { "lrcOfADroppedFrameIsAnStx", { pax_frame::frame("a`") + approved }, 0,
          TerminalDecision::approved, "P1", "T1" },
        { "approvedWithoutCodeIsStillApproved", { replyFrame(R"({"decision":"approved"})") }, 0,
          TerminalDecision::approved },
        { "onlyNoise", { "\x05\x06hello", "\x03\x03" }, -1 },
        { "unterminatedFrame", { "\x02{\"decision\":\"approved\"" }, -1 },
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        pax_frame::ReplyReader reader(QStringLiteral("pos-1"));
        std::optional<TerminalPaymentResult> result;
        int completedAt = -1;
        for (int i = 0; i < int(c.chunks.size()) && !result; ++i) {
            result = reader.append(c.chunks[size_t(i)]);
            if (result)
                completedAt = i;
        }
        EXPECT_EQ(completedAt, c.completesAfter);
        if (!result)
            continue;
        EXPECT_EQ(result->decision, c.decision);
        EXPECT_EQ(result->authorizationCode, QString::fromUtf8(c.authorizationCode));
        EXPECT_EQ(result->terminalTransactionId, QString::fromUtf8(c.transactionId));
    }
}

} // namespace
} // namespace korvane
