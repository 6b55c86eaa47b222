/*
 * Runs one table of scripted replies through both HTTP paths, sendBounded and ApiClient::get, and
 * checks that they agree on the status. Each row gets a fresh local server that replays the row's
 * reply to both clients in turn. The bounded path reports through its reply value, while ApiClient
 * returns a value for 2xx and fails with an ApiException otherwise, so the two halves check
 * differently against the same expected number.
 */
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/network/bounded_http_request.h"
#include "support/coro_test_support.h"
#include "support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace korvane {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::ScriptedHttpServer;

// The API client and the bounded exchanges of the picture peers read the same answers the same
// way: every HTTP status is an answer, a transfer cut short is none.
TEST(HttpAnswerTest, BothClientsTellAnswersFromFailuresAlike)
{
    const struct
    {
        HttpReply reply;
        int status; // 0: no answer
    } cases[] = {
        { HttpReply::of("{}", 200), 200 },
        { HttpReply::of("{}", 201), 201 },
        { HttpReply::of(R"({"error":"bad"})", 400), 400 },
        { HttpReply::of("{}", 403), 403 },
        { HttpReply::of("{}", 404), 404 },
        { HttpReply::of("{}", 409), 409 },
        { HttpReply::of("{}", 422), 422 },
        { HttpReply::of("{}", 500), 500 },
        { HttpReply::of("{}", 503), 503 },
        { HttpReply::of(QByteArray(4000, 'x')).as(HttpReply::Mode::closeMidBody, 100), 0 },
    };
    const auto manager = std::make_shared<QNetworkAccessManager>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedHttpServer server([&c](const HttpRequest &) { return c.reply; });

        BoundedHttpRequest request;
        request.request = QNetworkRequest(QUrl(server.apiBase() + QStringLiteral("/company")));
        // The limit lies far above the 4000-byte body of the last row, so that row can't fail for
        // its size, only for the cut transfer.
        request.maxBodyBytes = 1024 * 1024;
        request.timeoutMs = 60000;
        const BoundedHttpReply bounded = test::run(sendBounded(manager, request), 60000);
        EXPECT_EQ(bounded.status, c.status);
        EXPECT_EQ(bounded.isComplete(), c.status != 0);

        ApiClient client(server.apiBase());
        const auto outcome = test::start(client.get(QStringLiteral("/company")));
        ASSERT_TRUE(test::finish(outcome, 60000));
        if (c.status >= 200 && c.status < 300) {
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(outcome->value->statusCode(), c.status);
        } else if (const auto e = test::failureOf<ApiException>(outcome)) {
            // An exception without a status becomes 0, the table's mark for no answer: the 503 row
            // compares 503 with 503, the cut transfer 0 with 0.
            EXPECT_EQ(e->status().value_or(0), c.status) << e->message();
        }
    }
}

} // namespace
} // namespace korvane
