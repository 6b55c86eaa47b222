/*
 * Checks the control calls that tests use to steer the double: scripted statuses and faults, the
 * protocol minimum, the record of received requests, and reset. Control calls name the full server
 * path, such as /api/v1/remote-config, while the client's own calls may use the short form. A
 * script is set first and then used up by the calls that follow, so the order of statements
 * decides which answer each call gets. The last test starts a double of its own, since it needs
 * other start arguments than the fixture gives.
 */
#include "cloud_double_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace korvane::test {
namespace {

using ControlTest = CloudDoubleTest;

// One UPSERT of the same order at base revision 0. The mutation id is the one thing that varies,
// so two calls with the same id describe the same change.
Json pushBody(const char *mutationId)
{
    return Json { { "device_activation_id", "act-1" },
                  { "device_id", "dev-1" },
                  { "mutations",
                    Json::array({ Json { { "mutation_id", mutationId },
                                         { "entity_type", "order" },
                                         { "entity_id", "o-1" },
                                         { "operation", "UPSERT" },
                                         { "base_revision", 0 },
                                         { "payload", Json::object() } } }) } };
}

TEST_F(ControlTest, ScriptedStatusesAnswerTheNextCallsOfAPath)
{
    // Scripts for one path queue up. This gives two 503 answers, the next script gives one 200
    // because it has no count, and the fourth call sees the normal document again with
    // `kill_switch` false.
    client->control(
            "script",
            Json { { "path", "/api/v1/remote-config" }, { "status", 503 }, { "count", 2 } });
    client->control("script",
                    Json { { "path", "/api/v1/remote-config" },
                           { "status", 200 },
                           { "body", Json { { "kill_switch", true } } } });
    const Reply first = client->get("/remote-config");
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.code(), "SCRIPTED_STATUS");
    EXPECT_EQ(client->get("/remote-config").status, 503);
    EXPECT_EQ(client->get("/remote-config").json(), (Json { { "kill_switch", true } }));
    EXPECT_EQ(client->get("/remote-config").json()["kill_switch"], false);

    // No one has signed in here, yet the pull below answers 200: a scripted answer comes ahead of
    // the token check. The status looks fine while the body does not parse, so a client has to
    // notice the failure from the body.
    client->control("script", Json { { "path", "/api/v4/sync/pull" }, { "fault", "malformed" } });
    const Reply malformed = client->get("/api/v4/sync/pull?cursor=0&limit=200");
    EXPECT_EQ(malformed.status, 200);
    EXPECT_FALSE(json::parse(malformed.body).has_value()) << malformed.body.toStdString();

    // One above the version 6 the client speaks, so an ordinary call now falls below the minimum.
    client->control("protocol", Json { { "min_version", 7 } });
    EXPECT_EQ(client->get("/remote-config").status, 426);
}

TEST_F(ControlTest, RecordsWhatEachPathReceived)
{
    registerAndLogin("kayit@example.com");
    const Json metrics { { "metrics", Json::array() } };
    // A fixed key in place of the fresh one, so the recorded value can be compared at the end.
    ASSERT_EQ(client->post("/telemetry/upload", metrics, { { "Idempotency-Key", "key-7" } }).status,
              200);
    const Json requests = client->control(
            "received", Json { { "path", "/api/v1/telemetry/upload" } })["requests"];
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    // Compared as text, so the record has to hold the body as it was sent, not parsed JSON.
    EXPECT_EQ(requests[0]["body"], json::dump(metrics));
    // Headers as sent: their names' spelling and their order.
    QStringList names;
    // Each recorded header is a [name, value] pair. The names are collected in the same order, so
    // an index into `names` is also an index into the headers.
    for (const Json &header : requests[0]["headers"])
        names.append(header[0].get<QString>());
    // The search is case-sensitive and gives -1 for a missing name. The chain below starts at 0 or
    // more and rises strictly, so it proves that all four are present, spelled this way and in
    // this order.
    const qsizetype protocol = names.indexOf(QStringLiteral("x-sync-protocol-version"));
    const qsizetype version = names.indexOf(QStringLiteral("x-app-version"));
    const qsizetype authorization = names.indexOf(QStringLiteral("Authorization"));
    const qsizetype key = names.indexOf(QStringLiteral("Idempotency-Key"));
    EXPECT_TRUE(protocol >= 0 && protocol < version && version < authorization
                && authorization < key)
            << names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(requests[0]["headers"][key][1], "key-7");

    // A path that was not called gives an empty list, not an error or a missing field.
    const Json pulls = client->control("received", Json { { "path", "/api/v4/sync/pull" } });
    EXPECT_EQ(pulls["requests"], Json::array());
}

TEST_F(ControlTest, StalledBodySendsTheHeadAndNeverFinishes)
{
    client->control("script", Json { { "path", "/api/v1/remote-config" }, { "fault", "stall" } });
    // A `Reply` describes a finished call; this test has to look at one still in flight, so it
    // sends the request itself and sets the headers by hand.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(cloud().baseUrl() + QStringLiteral("/remote-config")));
    request.setRawHeader("x-sync-protocol-version", "6");
    request.setRawHeader("x-app-version", "1.0.0");
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before the pointer does.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The status attribute becomes valid once the response head has arrived, which does not need
    // the body.
    ASSERT_TRUE(waitUntil(
            [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); },
            10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The head promises more bytes than have come, so the reply cannot finish by itself.
    EXPECT_GT(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(),
              reply->bytesAvailable());
    // Success here means the wait runs its full 500 ms, which adds that much to the test.
    EXPECT_FALSE(waitUntil([&] { return reply->isFinished(); }, 500));
    reply->abort();

    // The stall held one connection only.
    EXPECT_EQ(client->get("/remote-config").status, 200);
}

TEST_F(ControlTest, DroppedConnectionGivesNoAnswerAndMayStillHaveTakenEffect)
{
    // Qt may resend once on a fresh connection, so the script covers a few calls.
    client->control(
            "script",
            Json { { "path", "/api/v1/remote-config" }, { "fault", "drop" }, { "count", 3 } });
    const Reply dropped = client->get("/remote-config");
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    // Clears the drops that are left over, since the call may have used fewer than three;
    // otherwise the next one could be dropped too.
    client->control("reset");
    EXPECT_EQ(client->get("/remote-config").status, 200);

    // A push that was carried out but whose answer was lost: the retry is acknowledged with
    // the first revision and nothing is stored twice.
    registerAndLogin("kayip@example.com");
    // `handle` makes the double carry out the push before it drops the connection.
    client->control("script",
                    Json { { "path", "/api/v4/sync/push" },
                           { "fault", "drop" },
                           { "handle", true },
                           { "count", 3 } });
    EXPECT_EQ(client->post("/api/v4/sync/push", pushBody("m-1")).status, 0);
    // Removes the remaining drops but keeps the account, its token and the stored change, which
    // the retry below relies on.
    client->control("reset");
    // The client puts a fresh Idempotency-Key on each POST, so it is the mutation id "m-1" that
    // identifies the retry as the same change.
    const Reply retried = client->post("/api/v4/sync/push", pushBody("m-1"));
    EXPECT_EQ(retried.json()["results"],
              Json::array({ Json { { "mutation_id", "m-1" }, { "revision", 1 } } }));
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=0&limit=200").json()["changes"].size(), 1u);
}

TEST(CloudDoubleRun, ControlIsRefusedWithoutTheFlagAndTheDemoAccountSignsIn)
{
    // The second argument leaves the test control off; the demo account comes from the
    // command-line flag.
    CloudDoubleProcess cloud({ QStringLiteral("--seed-demo") }, false);
    ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
    // Captures email, password and company id in that order. The values are matched as runs of
    // non-space characters, so none of them may contain a space.
    const QRegularExpressionMatch demo
            = QRegularExpression("^demo email=(\\S+) password=(\\S+) company_id=(\\S+)$")
                      .match(cloud.readLine());
    ASSERT_TRUE(demo.hasMatch());

    DoubleClient client(cloud.origin());
    // With the control off, its paths answer 404 like unknown ones.
    EXPECT_EQ(client.controlReply(QStringLiteral("reset")).status, 404);
    const Reply login = client.post("/auth/login",
                                    Json { { "email", demo.captured(1).toStdString() },
                                           { "password", demo.captured(2).toStdString() } });
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    EXPECT_EQ(login.json()["user"]["company_id"], demo.captured(3).toStdString());
    // There is no fixture to store the token here, and the company call below needs it.
    client.token = json::text(login.json(), "access_token");
    EXPECT_EQ(client.get("/company").json()["name"], "Korvane Demo Market");
}

} // namespace
} // namespace korvane::test
