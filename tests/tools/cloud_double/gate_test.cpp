/*
 * Checks what a request must pass before the double acts on it: client headers, bearer token,
 * known path and method, and the Idempotency-Key rules. It also covers the remote configuration
 * and the limits on telemetry batches. Tests sign in first and then spoil one thing at a time
 * through header edits, so a refusal can be traced to that one change. Replays are told apart from
 * fresh runs by the Idempotent-Replayed header, because the statuses alone can be equal.
 */
#include "cloud_double_client.h"

namespace korvane::test {
namespace {

using GateTest = CloudDoubleTest;

Json pushBody(const char *deviceId, Json mutations)
{
    return Json { { "device_activation_id", "act-1" },
                  { "device_id", deviceId },
                  { "mutations", std::move(mutations) } };
}

// The payload repeats the entity id. Different mutation and entity ids make a push body that
// differs from an earlier one, which the key misuse check needs.
Json mutation(const char *mutationId, const char *entityId, int baseRevision = 0)
{
    return Json { { "mutation_id", mutationId },
                  { "entity_type", "customer" },
                  { "entity_id", entityId },
                  { "operation", "UPSERT" },
                  { "base_revision", baseRevision },
                  { "payload", Json { { "id", entityId }, { "name", "Mehmet" } } } };
}

TEST_F(GateTest, RefusesCallsWithoutTheClientHeadersOrAValidToken)
{
    registerAndLogin("kapi@example.com");
    // One spoiled request and the refusal it must get. `what` goes into the failure message, since
    // the cases share one set of checks.
    struct Case
    {
        const char *what;
        QByteArray method;
        QString path;
        // A value replaces the header the client would send, nullopt leaves it out, and an empty
        // list sends the usual set.
        HeaderEdits edits;
        int status;
        std::string code;
    };
    // The client is signed in and complete by default, so each row differs from a good call in one
    // respect. An absent token and an unknown one are both 401 but have different codes, and a
    // known path with the wrong method is 405, not 404.
    const Case cases[] = {
        { "no protocol version",
          "GET",
          "/company",
          { { "x-sync-protocol-version", std::nullopt } },
          400,
          "MISSING_HEADER" },
        { "old protocol version",
          "GET",
          "/company",
          { { "x-sync-protocol-version", "5" } },
          426,
          "PROTOCOL_UPGRADE_REQUIRED" },
        { "no app version",
          "GET",
          "/company",
          { { "x-app-version", std::nullopt } },
          400,
          "MISSING_HEADER" },
        { "POST without key",
          "POST",
          "/telemetry/upload",
          { { "Idempotency-Key", std::nullopt } },
          400,
          "MISSING_HEADER" },
        { "no token",
          "GET",
          "/company",
          { { "Authorization", std::nullopt } },
          401,
          "UNAUTHORIZED" },
        { "unknown token",
          "GET",
          "/api/v4/sync/pull",
          { { "Authorization", "Bearer nope" } },
          401,
          "INVALID_TOKEN" },
        { "unknown path", "GET", "/nowhere", {}, 404, "NOT_FOUND" },
        { "doubled base path", "GET", "/api/v1/api/v1/company", {}, 404, "NOT_FOUND" },
        { "sync path under v1", "GET", "/api/v1/api/v4/sync/pull", {}, 404, "NOT_FOUND" },
        { "wrong method", "DELETE", "/company", {}, 405, "METHOD_NOT_ALLOWED" },
    };
    for (const Case &c : cases) {
        // The non-GET rows share one telemetry body, even DELETE on /company, because they are
        // refused before its content matters.
        const Reply reply = client->send(
                c.method,
                c.path,
                c.method == "GET" ? std::nullopt
                                  : std::optional(Json { { "metrics", Json::array() } }),
                c.edits);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.code(), c.code) << c.what;
        // Refusals are JSON as well, so a client can read the code from any of these answers.
        EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << c.what;
    }
    // The refusal names the header, so a failing client test says what is missing.
    const Reply missing = client->get("/company", { { "x-app-version", std::nullopt } });
    EXPECT_EQ(missing.json()["header"], "x-app-version");

    // GET and PATCH need no key; the Core Next client names its device instead of sending an
    // app version or a key.
    EXPECT_EQ(client->get("/company").status, 200);
    // Edits can also add headers the client does not send by itself, as the two device headers
    // here. Their values match the ids in the push body.
    const Reply coreNext = client->post("/api/v4/sync/push",
                                        pushBody("dev-1", Json::array({ mutation("m-1", "c-1") })),
                                        { { "x-app-version", std::nullopt },
                                          { "Idempotency-Key", std::nullopt },
                                          { "x-device-activation-id", "act-1" },
                                          { "x-device-id", "dev-1" } });
    EXPECT_EQ(coreNext.status, 200) << coreNext.body.toStdString();
}

TEST_F(GateTest, ReplayedKeyIsAnsweredFromItsFirstResult)
{
    registerAndLogin("tekrar@example.com");
    // Used for all three pushes below: first run, identical repeat, and reuse with another body.
    const HeaderEdits key { { "Idempotency-Key", "key-1" } };
    const Reply first = client->post(
            "/api/v4/sync/push", pushBody("dev-1", Json::array({ mutation("m-1", "c-1") })), key);
    ASSERT_EQ(first.status, 200);
    // An empty value stands for an absent header: the first run must not be marked as a replay.
    EXPECT_TRUE(first.header("Idempotent-Replayed").isEmpty());
    const Reply replay = client->post(
            "/api/v4/sync/push", pushBody("dev-1", Json::array({ mutation("m-1", "c-1") })), key);
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.body, first.body);
    // The decisive check. A repeated push of a known mutation could succeed by running again; this
    // header shows that the stored answer was returned.
    EXPECT_EQ(replay.header("Idempotent-Replayed"), "true");
    // The same key with a different body is neither replayed nor carried out. The pull below still
    // finds one change, so "c-2" was not stored.
    const Reply misuse = client->post(
            "/api/v4/sync/push", pushBody("dev-1", Json::array({ mutation("m-2", "c-2") })), key);
    EXPECT_EQ(misuse.status, 422);
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=0&limit=200").json()["changes"].size(), 1u);

    // A call refused for its expired token is not remembered: the program repeats it with the
    // same key after refreshing, and the repeat is carried out.
    client->control("expire-access-tokens");
    const HeaderEdits sameKey { { "Idempotency-Key", "key-2" } };
    const Json metrics { { "metrics",
                           Json::array({ Json { { "metric_name", "ws_connected" },
                                                { "metric_value", 1.0 },
                                                { "timestamp", "2026-12-15T05:26:48.040" },
                                                { "metadata", "{}" } } }) } };
    EXPECT_EQ(client->post("/telemetry/upload", metrics, sameKey).status, 401);
    // Gets a new access token for the same account; the key stays as it was.
    login("tekrar@example.com", "Gizli-Parola-1");
    const Reply repeated = client->post("/telemetry/upload", metrics, sameKey);
    EXPECT_EQ(repeated.status, 200) << repeated.body.toStdString();
    // No replay mark, so the 200 comes from a first real run and not from a remembered 401.
    EXPECT_TRUE(repeated.header("Idempotent-Replayed").isEmpty());
}

TEST_F(GateTest, RemoteConfigAndTelemetry)
{
    // The configuration must be readable before anyone has signed in.
    client->token.clear();
    const Reply anonymous = client->get("/remote-config");
    ASSERT_EQ(anonymous.status, 200);
    EXPECT_EQ(anonymous.json()["shared_hardware_enabled"], true);
    EXPECT_EQ(anonymous.json()["sync_interval_seconds"], 300);
    // The given document replaces the whole configuration and is not merged into it: comparing the
    // full object shows that `sync_interval_seconds` is gone.
    client->control("remote-config",
                    Json { { "document", Json { { "shared_hardware_enabled", false } } } });
    EXPECT_EQ(client->get("/remote-config").json(),
              (Json { { "shared_hardware_enabled", false } }));

    registerAndLogin("olcum@example.com");
    Json metric { { "metric_name", "audit_event" },
                  { "metric_value", 1.0 },
                  { "timestamp", "2026-12-15T05:26:48.040" },
                  { "metadata", "{\"action\":\"login\"}" } };
    // Two identical metrics count as two, so a batch is not reduced by content.
    const Reply stored = client->post("/telemetry/upload",
                                      Json { { "metrics", Json::array({ metric, metric }) } });
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.json()["stored"], 2);
    // One malformed metric is enough to refuse the call, even though the one before it is well
    // formed.
    Json bad = metric;
    bad["metadata"] = Json { { "action", "login" } }; // must stay JSON text
    EXPECT_EQ(
            client->post("/telemetry/upload", Json { { "metrics", Json::array({ metric, bad }) } })
                    .code(),
            "INVALID_METRIC");
    Json tooMany = Json::array();
    // Copies of the metric accepted above, so the number of entries, 101, is the reason for the
    // 400.
    for (int i = 0; i < 101; ++i)
        tooMany.push_back(metric);
    EXPECT_EQ(client->post("/telemetry/upload", Json { { "metrics", tooMany } }).status, 400);
}

} // namespace
} // namespace korvane::test
