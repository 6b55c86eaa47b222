/*
 * Exercises the sync endpoints of the cloud double over HTTP: push, pull, bootstrap, the two
 * resets and the control rules that script its answers. One owner is signed in twice, so two
 * device names with a token each share one company's change log. An accepted mutation takes the
 * next revision of that log, a pull hands out what lies above its cursor, and a bootstrap gives
 * the current state of the records. The tests count revisions by hand, so an added or moved push
 * shifts the numbers expected after it.
 */
#include "cloud_double_client.h"

#include <map>

namespace korvane::test {
namespace {

// Two workstations of one company: one owner signed in twice, each sign-in with its own device.
class SyncTest : public CloudDoubleTest
{
protected:
    // A failed ASSERT in the base SetUp() just leaves that function, so HasFatalFailure() is asked
    // before the client is used. The owner is registered once and signed in again with the same
    // password, which gives the second workstation its own token.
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
        // The view makes this a comparison of text and not of two pointers. Every name but
        // device-A gets B's token, so a misspelt name acts as B without an error.
        client->token = device == std::string_view("device-A") ? m_tokenA : m_tokenB;
    }
    Reply push(const char *device, Json mutations)
    {
        // as() leaves its token on the client after the call, so requests made straight through
        // client afterwards go out as the device of the last push or pull.
        as(device);
        return client->post("/api/v4/sync/push",
                            Json { { "device_activation_id", std::string("act-") + device },
                                   { "device_id", device },
                                   { "mutations", std::move(mutations) } });
    }
    Json pull(const char *device, std::int64_t cursor, int limit = 200)
    {
        as(device);
        // The cursor is exclusive: 1 brings revision 2 and up. The arg() calls fill %1, %2 and %3
        // in turn, so their order has to match the query.
        const Reply reply = client->get(
                QStringLiteral("/api/v4/sync/"
                               "pull?cursor=%1&limit=%2&device_activation_id=act&device_id=%3")
                        .arg(cursor)
                        .arg(limit)
                        .arg(QLatin1String(device)));
        // EXPECT and not ASSERT, because the fatal form returns without a value and compiles only
        // in functions that return void.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }
    Json bootstrap()
    {
        // There is no as() here: the request carries the token of the last push, pull or as().
        // Both tokens belong to the same company.
        const Reply reply
                = client->get("/api/v4/sync/bootstrap?device_activation_id=act&device_id=device-A");
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }

    // base_revision states the newest revision the writer claims to have seen. A write conflicts
    // when another device has changed the same record after it. The payload keeps the same form
    // for a DELETE.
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

// The entry a push lists under results for an accepted mutation. Comparing whole entries also
// catches a field too many.
Json ack(const char *mutationId, int revision)
{
    return Json { { "mutation_id", mutationId }, { "revision", revision } };
}

TEST_F(SyncTest, ChangesCarryTheirDeviceAndStaleBasesConflict)
{
    Reply reply = push("device-A", Json::array({ mutation("m-1", "c-1", 0) }));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // The whole answer is compared, which also fixes that conflicts and rejected are sent as empty
    // arrays and not left out.
    EXPECT_EQ(reply.json(),
              (Json { { "results", Json::array({ ack("m-1", 1) }) },
                      { "conflicts", Json::array() },
                      { "rejected", Json::array() } }));

    Json page = pull("device-B", 0);
    ASSERT_EQ(page["changes"].size(), 1u);
    // A reference into page, good only until page is assigned again further down.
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
    // The second answer repeats revision 1 instead of giving out 2, and the pull below still finds
    // a single change.
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-1", 1) }));
    EXPECT_EQ(pull("device-B", 0)["changes"].size(), 1u);

    // B has not seen revision 1 when it writes c-1 from base 0: conflict; from base 1 it lands.
    reply = push("device-B", Json::array({ mutation("m-2", "c-1", 0), mutation("m-3", "c-1", 1) }));
    // Revision 1 lies above the base 0 of m-2, so that one is refused. The refusal uses up no
    // revision and does not stop the rest of the push, so m-3 gets 2.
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
    // m-4 starts from 1 while B's change stands at 2. m-6 lands from base 0 although c-2 is
    // already at revision 3, because A wrote that one itself.
    EXPECT_EQ(reply.json()["conflicts"][0]["mutation_id"], "m-4");
    EXPECT_EQ(reply.json()["conflicts"][0]["server_revision"], 2);
    EXPECT_EQ(reply.json()["results"], Json::array({ ack("m-5", 3), ack("m-6", 4) }));

    // Above cursor 1 lie revisions 2, 3 and 4: B's m-3, then A's own m-5 and m-6. A device
    // therefore gets its own changes back as well.
    page = pull("device-A", 1);
    ASSERT_EQ(page["changes"].size(), 3u);
    EXPECT_EQ(page["changes"][0]["device_id"], "device-B");
    EXPECT_EQ(page["next_cursor"], 4);

    // Another company sees none of it.
    registerAndLogin("baska@example.com", "Başka Market", "5555555555");
    // Asked through client directly, because pull() would call as() and put back a token of the
    // first company.
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=0&limit=200").json()["changes"], Json::array());
}

TEST_F(SyncTest, InvalidMutationsAndScriptedRefusalsAreReportedPerMutation)
{
    Json noPayload = mutation("m-2", "c-2", 0);
    // A string holding JSON text is refused, since the payload has to be an object.
    noPayload["payload"] = "{\"id\":\"c-2\"}";
    Json badOperation = mutation("m-3", "c-3", 0);
    badOperation["operation"] = "MERGE";
    // This rule picks its mutation by entity id and supplies the error that the answer repeats.
    // The one below picks by mutation id, and omit keeps the mutation out of results and rejected
    // alike.
    client->control("sync/rule",
                    Json { { "action", "reject" },
                           { "entity_id", "c-4" },
                           { "error", "validation_failed" } });
    client->control("sync/rule", Json { { "action", "omit" }, { "mutation_id", "m-5" } });
    // Seven mutations go up and each is judged alone. m-1 takes revision 1 and the other six take
    // none, which is why the second push below starts at revision 2.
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
    // The refusals come in the order of the push. The bare string has no id to name, so its entry
    // carries just the error, and m-5 is missing without a word.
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

    // 101 is one above the limit, as batches of 100 pass in the paging test. The push is refused
    // as a whole, with an error code in place of the lists per mutation.
    Json tooMany = Json::array();
    for (int i = 0; i < 101; ++i)
        tooMany.push_back(mutation("x-" + std::to_string(i), "c", 0));
    EXPECT_EQ(push("device-A", tooMany).code(), "TOO_MANY_MUTATIONS");
}

TEST_F(SyncTest, PullPagesAtTwoHundredAndBootstrapGivesTheLatestOfEachRecord)
{
    // Batches of 100, 100 and 50 stay within the limit of a push and make 250 products, p-0 to
    // p-249. Revisions start at 1, so p-0 stands at 1 and p-249 at 250.
    for (int batch = 0; batch < 3; ++batch) {
        Json mutations = Json::array();
        for (int i = 0; i < (batch < 2 ? 100 : 50); ++i) {
            const std::string id = std::to_string(batch * 100 + i);
            mutations.push_back(mutation("m-" + id, "p-" + id, 0, "product"));
        }
        // A mutation that did not land would shift the cursors expected below, so the test stops
        // here in that case.
        ASSERT_EQ(push("device-A", mutations).json()["results"].size(), mutations.size());
    }
    // A limit of 500 is cut to 200 without an error. next_cursor is the revision of the last
    // change handed out, not the end of the log.
    Json page = pull("device-B", 0, 500);
    EXPECT_EQ(page["changes"].size(), 200u);
    EXPECT_EQ(page["next_cursor"], 200);
    page = pull("device-B", 200);
    EXPECT_EQ(page["changes"].size(), 50u);
    EXPECT_EQ(page["next_cursor"], 250);
    // At the end of the log the page is empty and the cursor stays at 250 instead of falling back
    // to 0, so a client can go on polling with it.
    page = pull("device-B", 250);
    EXPECT_EQ(page["changes"], Json::array());
    EXPECT_EQ(page["next_cursor"], 250);
    // A cursor that is no number is refused instead of being read as 0, which would hand out the
    // log from its start.
    EXPECT_EQ(client->get("/api/v4/sync/pull?cursor=abc&limit=200").status, 400);

    // Rewrite p-0, delete p-1: bootstrap hands out the newest state of what still exists.
    push("device-A",
         Json::array({ mutation("m-a", "p-0", 250, "product"),
                       mutation("m-b", "p-1", 250, "product", "DELETE") }));
    const Json boot = bootstrap();
    // The two writes took revisions 251 and 252. The cursor covers the delete at 252, although the
    // newest change handed out is m-a at 251.
    EXPECT_EQ(boot["next_cursor"], 252);
    // 250 products less the deleted p-1. The rewritten p-0 counts once and comes last, as its 251
    // is the highest revision left.
    ASSERT_EQ(boot["changes"].size(), 249u);
    EXPECT_EQ(boot["changes"].back()["mutation_id"], "m-a");
    for (const Json &change : boot["changes"])
        EXPECT_NE(change["entity_id"], "p-1");

    // The option acts when changes are handed out: revision 252 was pushed with an object as its
    // payload and comes back as text.
    client->control("sync/options", Json { { "payload_as_text", true } });
    EXPECT_TRUE(pull("device-B", 251)["changes"][0]["payload"].is_string());
}

TEST_F(SyncTest, ResetsAreChangesThatOtherWorkstationsPull)
{
    push("device-A",
         Json::array({ mutation("m-1", "c-1", 0), mutation("m-2", "p-1", 0, "product") }));
    // Revisions 1 and 2 are A's. This takes 3, and its base 1 covers A's write of c-1.
    push("device-B", Json::array({ mutation("m-3", "c-1", 1) }));

    // The last push signed the client in as B. The resets are posted straight through client, so
    // the token has to be switched by hand.
    as("device-A");
    const Reply catalog = client->post(
            "/api/v4/sync/catalog-reset",
            Json { { "device_activation_id", "act-A" }, { "device_id", "device-A" } });
    ASSERT_EQ(catalog.status, 200) << catalog.body.toStdString();
    // A reset takes a revision of its own, the next one after 3.
    EXPECT_EQ(catalog.json()["reset_revision"], 4);
    Json boot = bootstrap();
    // The catalog reset drops the product and keeps the customer. The operational reset further
    // down drops the customer too.
    ASSERT_EQ(boot["changes"].size(), 1u);
    EXPECT_EQ(boot["changes"][0]["entity_id"], "c-1");

    const Reply operational = client->post(
            "/api/v4/sync/operational-reset",
            Json { { "device_activation_id", "act-A" }, { "device_id", "device-A" } });
    EXPECT_EQ(operational.json()["reset_revision"], 5);
    EXPECT_EQ(bootstrap()["changes"], Json::array());

    // Above 3 there are just the resets, at 4 and 5. They travel under the entity type
    // system_reset, which a push is not allowed to use.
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


// With the knob on, the service keeps customers' balances and products' stock from what it
// accepts, and hands each moved record out again as a change of the device that moved it.
TEST_F(SyncTest, AcceptedSalesAndMoneyMovementsUpdateTheRecordsTheyMove)
{
    // Like mutation(), but with a payload chosen by the caller. The mutation id made here is
    // replaced for the events in the loop.
    const auto record = [](const char *type, const char *id, Json payload) {
        return Json { { "mutation_id", std::string("rec-") + id },
                      { "entity_type", type },
                      { "entity_id", id },
                      { "operation", "UPSERT" },
                      { "base_revision", 0 },
                      { "payload", std::move(payload) } };
    };
    client->control(QStringLiteral("sync/options"), Json { { "derived_records", true } });
    // A legacy customer record owing 10.00 (negative), a piece product and one by weight.
    ASSERT_EQ(push("device-A",
                   Json::array({ record("customer", "c-1", Json { { "id", "c-1" }, { "balance", -10.0 } }),
                                 record("product", "p-1", Json { { "id", "p-1" }, { "stock_quantity", 10 },
                                                                 { "unit", "piece" } }),
                                 record("product", "w-1", Json { { "id", "w-1" }, { "quantity", 5.0 },
                                                                 { "unit", "kg" } }) }))
                      .status,
              200);
    // The three records took revisions 1 to 3. Starting above them, each pull in the loop brings
    // just what one event caused.
    std::int64_t cursor = 3;

    // Stock and balance are running totals after the event, not its own effect, so the cases
    // depend on their order and a new one changes the expectations of those after it. The balance
    // is in cents and negative for a debt.
    struct Case
    {
        const char *what;
        const char *entityType;
        Json payload;
        double stockP1;
        double stockW1;
        std::int64_t balance;
    };
    // p-1 runs 10 - 2 - 1 = 7, then 7 + 1 = 8 and 8 + 2 = 10. w-1 runs 5 - 0.75 = 4.25, then 4.25
    // + 0.25 = 4.5, as the refund states 250 grams. The balance stays at -1000 through the unpaid
    // sale, then runs -1000 - 3000 = -4000, + 1500 = -2500, - 250 = -2750 and + 1000 = -1750. No
    // product called gone was pushed, and its refund line must not create one.
    const Case cases[] = {
        { "a cash sale moves stock only", "sale",
          Json { { "items", Json::array({ Json { { "product_id", "p-1" }, { "quantity", 2 } },
                                          Json { { "product_id", "w-1" }, { "quantity", 0.75 },
                                                 { "is_weighed", true } },
                                          Json { { "product_id", "p-1" }, { "quantity", 1 } } }) },
                 { "customer_id", "c-1" }, { "total_amount", 50.0 }, { "paid_amount", 0.0 } },
          7, 4.25, -1000 },
        { "its debt arrives once, with its movement", "financial_transaction",
          Json { { "type", "sale" }, { "customer_id", "c-1" }, { "amount", 50.0 },
                 { "paid_amount", 20.0 }, { "debt_amount", 30.0 }, { "debt_amount_cents", 3000 } },
          7, 4.25, -4000 },
        { "a collection", "financial_transaction",
          Json { { "type", "collection" }, { "customer_id", "c-1" }, { "amount", 15.0 },
                 { "paid_amount", 15.0 } },
          7, 4.25, -2500 },
        { "a manual debt", "financial_transaction",
          Json { { "type", "manual_debt" }, { "customer_id", "c-1" }, { "amount", 2.5 },
                 { "debt_amount", 2.5 } },
          7, 4.25, -2750 },
        { "a refund: stock back (grams by weight), only the account part on the balance",
          "financial_transaction",
          Json { { "type", "refund" }, { "customer_id", "c-1" }, { "amount", 40.0 },
                 { "paid_amount", 30.0 }, { "debt_amount", 10.0 },
                 { "items", Json::array({ Json { { "product_id", "p-1" }, { "quantity", 1 } },
                                          Json { { "product_id", "w-1" }, { "quantity", 250 } } }) } },
          8, 4.5, -1750 },
        { "a legacy refund record", "refund",
          Json { { "items", Json::array({ Json { { "product_id", "p-1" }, { "quantity", 2 } },
                                          Json { { "product_id", "gone" }, { "quantity", 1 } } }) } },
          10, 4.5, -1750 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "ev-" + std::to_string(++n);
        Json event = record(c.entityType, id.c_str(), c.payload);
        event["mutation_id"] = id;
        const Reply reply = push("device-B", Json::array({ event }));
        ASSERT_EQ(reply.json()["results"].size(), 1u) << reply.body.toStdString();
        const Json page = pull("device-A", cursor);
        ASSERT_GE(page["changes"].size(), 1u);
        EXPECT_EQ(page["changes"][0]["entity_id"], id);
        // Later changes of a record overwrite earlier ones, so its last state counts however many
        // changes an event makes. The sale lists p-1 twice and may pass through 8 on its way to 7.
        std::map<std::string, Json> latest;
        for (const Json &change : page["changes"]) {
            if (change["entity_id"] == id)
                continue;
            // Derived changes come right after their cause, as the moving device's.
            EXPECT_EQ(change["device_id"], "device-B");
            latest[change["entity_id"].get<std::string>()] = change["payload"];
        }
        // Moves past the event and its derived changes, so that the next case sees its own alone.
        cursor = page["next_cursor"].get<std::int64_t>();
        // Compares just the products that came out again, as a collection or a manual debt moves
        // no stock. Both field names must carry the number, though p-1 was created with
        // stock_quantity and w-1 with quantity.
        const auto stock = [&](const char *product, double expected) {
            if (!latest.contains(product))
                return;
            EXPECT_DOUBLE_EQ(latest[product]["stock_quantity"].get<double>(), expected) << product;
            EXPECT_DOUBLE_EQ(latest[product]["quantity"].get<double>(), expected) << product;
        };
        stock("p-1", c.stockP1);
        stock("w-1", c.stockW1);
        EXPECT_FALSE(latest.contains("gone"));
        if (latest.contains("c-1")) {
            // Cents are compared as integers under two names, and the decimal amount has to agree
            // with them: -4000 goes with -40.0.
            EXPECT_EQ(latest["c-1"]["balance_cents"], c.balance);
            EXPECT_EQ(latest["c-1"]["balance_minor"], c.balance);
            EXPECT_DOUBLE_EQ(latest["c-1"]["balance"].get<double>(), double(c.balance) / 100.0);
        }
        // Only money movements move a balance; a sale's debt comes with its own movement.
        EXPECT_EQ(latest.contains("c-1"), c.entityType == std::string("financial_transaction"));
    }

    // Off (and after a reset) the double passes changes through alone.
    client->control(QStringLiteral("sync/options"), Json { { "derived_records", false } });
    // This payload moved two products in the first case. Now the pull has to bring the sale alone,
    // so one change and not three or more.
    Json sale = record("sale", "ev-off", cases[0].payload);
    ASSERT_EQ(push("device-B", Json::array({ sale }))
                      .json()["results"].size(), 1u);
    EXPECT_EQ(pull("device-A", cursor)["changes"].size(), 1u);
}

} // namespace
} // namespace korvane::test
