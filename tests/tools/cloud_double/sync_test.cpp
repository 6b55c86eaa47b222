#include "cloud_double_client.h"

namespace korvane::test {
namespace {

// Two workstations of one company: one owner signed in twice, each sign-in with its own device.
class SyncTest : public CloudDoubleTest
{
protected:
    void SetUp() override
    {
        CloudDoubleTest::SetUp();
        if (HasFatalFailure())
            return;
        const Account a = registerAndLogin("senkron@example.com");
        m_tokenA = a.accessToken;
        m_tokenB = login(a.email, a.password).accessToken;
    }

    // Signs the client in as the workstation of that device.
    void as(const char *device)
    {
        client->token = device == std::string_view("device-A") ? m_tokenA : m_tokenB;
    }
    Reply push(const char *device, Json mutations)
    {
        as(device);
        return client->post("/api/v4/sync/push",
                            Json { { "device_activation_id", std::string("act-") + device },
                                   { "device_id", device },
                                   { "mutations", std::move(mutations) } });
    }
    Json pull(const char *device, std::int64_t cursor, int limit = 200)
    {
        as(device);
        const Reply reply = client->get(
                QStringLiteral("/api/v4/sync/"
                               "pull?cursor=%1&limit=%2&device_activation_id=act&device_id=%3")
                        .arg(cursor)
                        .arg(limit)
                        .arg(QLatin1String(device)));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }
    Json bootstrap()
    {
        const Reply reply
                = client->get("/api/v4/sync/bootstrap?device_activation_id=act&device_id=device-A");
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }

    static Json mutation(const std::string &mutationId,
                         const std::string &entityId,
                         std::int64_t baseRevision,
                         const char *entityType = "customer",
                         const char *operation = "UPSERT")
    {
        return Json { { "mutation_id", mutationId },
                      { "entity_type", entityType },
                      { "entity_id", entityId },
                      { "operation", operation },
                      { "base_revision", baseRevision },
                      { "payload", Json { { "id", entityId }, { "name", "Fatma" } } } };
    }

private:
    QString m_tokenA;
    QString m_tokenB;
};

Json ack(const char *mutationId, int revision)
{
    return Json { { "mutation_id", mutationId }, { "revision", revision } };
}

TEST_F(SyncTest, ChangesCarryTheirDeviceAndStaleBasesConflict)
{
    Reply reply = push("device-A", Json::array({ mutation("m-1", "c-1", 0) }));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.json(),
              (Json { { "results", Json::array({ ack("m-1", 1) }) },
                      { "conflicts", Json::array() },
                      { "rejected", Json::array() } }));

    Json page = pull("device-B", 0);
    ASSERT_EQ(page["changes"].size(), 1u);
    const Json &change = page["changes"][0];
    EXPECT_EQ(change["revision"], 1);
    EXPECT_EQ(change["mutation_id"], "m-1");
    EXPECT_EQ(change["device_id"], "device-A");
    EXPECT_EQ(change["entity_type"], "customer");
    EXPECT_EQ(change["entity_id"], "c-1");
    EXPECT_EQ(change["operation"], "UPSERT");
    EXPECT_EQ(change["payload"], (Json { { "id", "c-1" }, { "name", "Fatma" } }));
    EXPECT_TRUE(change["created_at"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(page["next_cursor"], 1);

    // A mutation sent again (a retried push carries a new key) is acknowledged once.
    reply = push("device-A", Json::array({ mutation("m-1", "c-1", 0) }));
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-1", 1) }));
    EXPECT_EQ(pull("device-B", 0)["changes"].size(), 1u);

    // B has not seen revision 1 when it writes c-1 from base 0: conflict; from base 1 it lands.
    reply = push("device-B", Json::array({ mutation("m-2", "c-1", 0), mutation("m-3", "c-1", 1) }));
    EXPECT_EQ(reply.json()["conflicts"],
              Json::array({ Json { { "mutation_id", "m-2" },
                                   { "entity_type", "customer" },
                                   { "entity_id", "c-1" },
                                   { "server_revision", 1 } } }));
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-3", 2) }));

    // A's own earlier writes never stand against it; B's newer one does.
    reply = push("device-A",
                 Json::array({ mutation("m-4", "c-1", 1),
                               mutation("m-5", "c-2", 0),
                               mutation("m-6", "c-2", 0) }));
    EXPECT_EQ(reply.json()["conflicts"][0]["mutation_id"], "m-4");
    EXPECT_EQ(reply.json()["conflicts"][0]["server_revision"], 2);
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-5", 3), ack("m-6", 4) }));

    page = pull("device-A", 1);
    ASSERT_EQ(page["changes"].size(), 3u);
    EXPECT_EQ(page["changes"][0]["device_id"], "device-B");
    EXPECT_EQ(page["next_cursor"], 4);

    // Another company sees none of it.
    registerAndLogin("baska@example.com", "Başka Market", "5555555555");
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=0&limit=200").json()["changes"], Json::array());
}

TEST_F(SyncTest, InvalidMutationsAndScriptedRefusalsAreReportedPerMutation)
{
    Json noPayload = mutation("m-2", "c-2", 0);
    noPayload["payload"] = "{\"id\":\"c-2\"}";
    Json badOperation = mutation("m-3", "c-3", 0);
    badOperation["operation"] = "MERGE";
    client->control("sync/rule",
                    Json { { "action", "reject" },
                           { "entity_id", "c-4" },
                           { "error", "validation_failed" } });
    client->control("sync/rule", Json { { "action", "omit" }, { "mutation_id", "m-5" } });
    const Reply reply = push("device-A",
                             Json::array({ mutation("m-1", "c-1", 0),
                                           noPayload,
                                           badOperation,
                                           Json("not an object"),
                                           mutation("m-4", "c-4", 0),
                                           mutation("m-5", "c-5", 0),
                                           mutation("m-6", "r-1", 0, "system_reset") }));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-1", 1) }));
    EXPECT_EQ(reply.json()["rejected"],
              Json::array(
                      { Json { { "mutation_id", "m-2" }, { "error", "invalid_mutation" } },
                        Json { { "mutation_id", "m-3" }, { "error", "invalid_mutation" } },
                        Json { { "error", "invalid_mutation" } },
                        Json { { "mutation_id", "m-4" }, { "error", "validation_failed" } },
                        Json { { "mutation_id", "m-6" }, { "error", "reserved_entity_type" } } }));
    // The rule was for one push; the omitted mutation simply comes again and lands.
    EXPECT_EQ(
            push("device-A", Json::array({ mutation("m-4", "c-4", 0), mutation("m-5", "c-5", 0) }))
                    .json()["results"],
            Json::array({ ack("m-4", 2), ack("m-5", 3) }));

    Json tooMany = Json::array();
    for (int i = 0; i < 101; ++i)
        tooMany.push_back(mutation("x-" + std::to_string(i), "c", 0));
    EXPECT_EQ(push("device-A", tooMany).code(), "TOO_MANY_MUTATIONS");
}

TEST_F(SyncTest, PullPagesAtTwoHundredAndBootstrapGivesTheLatestOfEachRecord)
{
    for (int batch = 0; batch < 3; ++batch) {
        Json mutations = Json::array();
        for (int i = 0; i < (batch < 2 ? 100 : 50); ++i) {
            const std::string id = std::to_string(batch * 100 + i);
            mutations.push_back(mutation("m-" + id, "p-" + id, 0, "product"));
        }
        ASSERT_EQ(push("device-A", mutations).json()["results"].size(), mutations.size());
    }
    Json page = pull("device-B", 0, 500);
    EXPECT_EQ(page["changes"].size(), 200u);
    EXPECT_EQ(page["next_cursor"], 200);
    page = pull("device-B", 200);
    EXPECT_EQ(page["changes"].size(), 50u);
    EXPECT_EQ(page["next_cursor"], 250);
    page = pull("device-B", 250);
    EXPECT_EQ(page["changes"], Json::array());
    EXPECT_EQ(page["next_cursor"], 250);
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=abc&limit=200").status, 400);

    // Rewrite p-0, delete p-1: bootstrap hands out the newest state of what still exists.
    push("device-A",
         Json::array({ mutation("m-a", "p-0", 250, "product"),
                       mutation("m-b", "p-1", 250, "product", "DELETE") }));
    const Json boot = bootstrap();
    EXPECT_EQ(boot["next_cursor"], 252);
    ASSERT_EQ(boot["changes"].size(), 249u);
    EXPECT_EQ(boot["changes"].back()["mutation_id"], "m-a");
    for (const Json &change : boot["changes"])
        EXPECT_NE(change["entity_id"], "p-1");

    client->control("sync/options", Json { { "payload_as_text", true } });
    EXPECT_TRUE(pull("device-B", 251)["changes"][0]["payload"].is_string());
}

TEST_F(SyncTest, ResetsAreChangesThatOtherWorkstationsPull)
{
    push("device-A",
         Json::array({ mutation("m-1", "c-1", 0), mutation("m-2", "p-1", 0, "product") }));
    push("device-B", Json::array({ mutation("m-3", "c-1", 1) }));

    as("device-A");
    const Reply catalog = client->post(
            "/api/v4/sync/catalog-reset",
            Json { { "device_activation_id", "act-A" }, { "device_id", "device-A" } });
    ASSERT_EQ(catalog.status, 200) << catalog.body.toStdString();
    EXPECT_EQ(catalog.json()["reset_revision"], 4);
    Json boot = bootstrap();
    ASSERT_EQ(boot["changes"].size(), 1u);
    EXPECT_EQ(boot["changes"][0]["entity_id"], "c-1");

    const Reply operational = client->post(
            "/api/v4/sync/operational-reset",
            Json { { "device_activation_id", "act-A" }, { "device_id", "device-A" } });
    EXPECT_EQ(operational.json()["reset_revision"], 5);
    EXPECT_EQ(bootstrap()["changes"], Json::array());

    const Json page = pull("device-B", 3);
    ASSERT_EQ(page["changes"].size(), 2u);
    EXPECT_EQ(page["changes"][0]["entity_type"], "system_reset");
    EXPECT_EQ(page["changes"][0]["payload"]["scope"], "catalog");
    EXPECT_EQ(page["changes"][1]["payload"]["scope"], "operational");
    EXPECT_EQ(page["changes"][1]["device_id"], "device-A");

    // What B wrote before the reset no longer stands against a write of A, even one from a base
    // older than B's change.
    EXPECT_EQ(push("device-A", Json::array({ mutation("m-4", "c-1", 0) })).json()["results"],
              Json::array({ ack("m-4", 6) }));
}

} // namespace
} // namespace korvane::test
