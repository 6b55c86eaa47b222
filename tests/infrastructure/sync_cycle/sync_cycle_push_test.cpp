/*
 * Checks the sending half of a cycle: batching and order, what the server's answer does to an
 * outbox row, and recovery from lost, late or refused answers. Rows start as PENDING, are SENDING
 * while an answer is due, and then leave the outbox or end as REJECTED, CONFLICT or DEAD_LETTER.
 * Tests set rules for single records or script the whole push answer, run a cycle and read the row
 * states back. Many run a second cycle to show that what was left over settles without being
 * stored twice. Where something must happen during a push, the answer is held and released by a
 * control call.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"

#include "infrastructure/network/api_exception.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "support/test_support.h"
#include "infrastructure/sync_v4/sync_requests.h"

#include <SQLiteCpp/Database.h>

namespace korvane::test {
namespace {

class SyncCyclePushTest : public SyncCycleTest
{
protected:
    // The entity types of each push batch the double received, in the order sent.
    std::vector<std::vector<std::string>> pushedTypes()
    {
        std::vector<std::vector<std::string>> batches;
        for (const Json &request : received("/api/v4/sync/push")) {
            std::vector<std::string> types;
            // The recorded body is JSON text inside the JSON answer, so it needs a parse of its
            // own.
            const Json body = *json::parse(request["body"].get<std::string>());
            for (const Json &m : body["mutations"])
                types.push_back(m["entity_type"].get<std::string>() + ":"
                                + m["operation"].get<std::string>());
            batches.push_back(types);
        }
        return batches;
    }

    Json row(const QString &entityId)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT state, attempts FROM sync_outbox_v4 WHERE entity_id = ?"),
                { entityId.toStdString() });
        // A null value means that the row is gone, which is how an accepted mutation shows up.
        return rows.empty() ? Json() : rows.front();
    }

    // Applies to the next `count` pushes of the record; with the default of 1 a later cycle gets a
    // normal answer. The error text matters for "reject", where it comes back in the cycle's
    // errors.
    void rule(const char *action, const char *entityId, int count = 1)
    {
        Json args = Json::object();
        args["action"] = action;
        args["entity_id"] = entityId;
        args["error"] = "validation_failed";
        args["count"] = count;
        control("sync/rule", args);
    }

    void pushScript(Json extra)
    {
        extra["path"] = "/api/v4/sync/push";
        control("script", extra);
    }
};

TEST_F(SyncCyclePushTest, AnEmptyOutboxSendsNoPushButStillPulls)
{
    const SyncV4Result result = cycle();
    EXPECT_TRUE(result.success());
    EXPECT_TRUE(received("/api/v4/sync/push").empty());
    // No cursor is stored yet, so the bootstrap runs as well.
    EXPECT_EQ(received("/api/v4/sync/bootstrap").size(), 1u);
    EXPECT_EQ(received("/api/v4/sync/pull").size(), 1u);
}

TEST_F(SyncCyclePushTest, TwoHundredFiftyRowsGoInBatchesOfOneHundredInDependencyOrder)
{
    // One transaction around the 250 inserts spares a commit for each row.
    gateway.transaction([&] {
        for (int i = 0; i < 250; ++i) {
            const QString id = QString::number(i);
            // The five kinds alternate, 50 rows of each, and every id is used once. No record
            // therefore has two writes whose own order would limit the sorting.
            switch (i % 5) {
            case 0: enqueue(QStringLiteral("sale"), QStringLiteral("s") + id); break;
            case 1: enqueue(QStringLiteral("product"), QStringLiteral("p") + id, SyncOperation::remove); break;
            case 2: enqueue(QStringLiteral("customer"), QStringLiteral("c") + id); break;
            case 3: enqueue(QStringLiteral("sale"), QStringLiteral("d") + id, SyncOperation::remove); break;
            default: enqueue(QStringLiteral("product"), QStringLiteral("p") + id); break;
            }
        }
    });

    const SyncV4Result result = cycle();

    EXPECT_TRUE(result.success());
    EXPECT_EQ(result.synced, 250);
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);
    const auto batches = pushedTypes();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 100u);
    EXPECT_EQ(batches[1].size(), 100u);
    EXPECT_EQ(batches[2].size(), 50u);
    // Runs of one kind are folded into a single entry, so a kind appearing twice would show that
    // the batch is not grouped. Sorting happens inside a batch: the first 100 rows hold 20 of each
    // kind and so show all five. Sorting the whole outbox first would fill that batch with 50
    // product and 50 customer upserts alone.
    for (const auto &batch : batches) {
        std::vector<std::string> kinds;
        for (const std::string &type : batch) {
            if (kinds.empty() || kinds.back() != type)
                kinds.push_back(type);
        }
        EXPECT_EQ(kinds,
                  (std::vector<std::string> { "product:UPSERT", "customer:UPSERT", "sale:UPSERT",
                                              "sale:DELETE", "product:DELETE" }));
    }
}

TEST_F(SyncCyclePushTest, EachAnswerMovesItsRowAsTheServerSaid)
{
    // A real customers row is needed here, because an accepted mutation must also set is_synced on
    // the record itself. It is put to 0 first so that the change to 1 can be seen.
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("acked")));
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET is_synced = 0 WHERE id = 'acked'"));
    enqueue(QStringLiteral("customer"), QStringLiteral("acked"));
    enqueue(QStringLiteral("customer"), QStringLiteral("refused"));
    enqueue(QStringLiteral("customer"), QStringLiteral("left-out"));
    enqueue(QStringLiteral("customer"), QStringLiteral("fifth"));
    // One short of the limit: the refusal below makes it 5 attempts, and the row goes to
    // DEAD_LETTER where a first refusal gives REJECTED.
    gateway.rawUpdate(QStringLiteral("UPDATE sync_outbox_v4 SET attempts = 4 WHERE entity_id = 'fifth'"));
    enqueue(QStringLiteral("customer"), QStringLiteral("contested"));
    // Another workstation wrote the contested record after this one's base revision.
    inject("customer", QStringLiteral("contested"));
    rule("reject", "refused");
    rule("reject", "fifth");
    rule("omit", "left-out");

    const SyncV4Result result = cycle();

    EXPECT_EQ(result.synced, 1);
    EXPECT_EQ(result.failed, 3);
    EXPECT_FALSE(result.success());
    EXPECT_TRUE(row(QStringLiteral("acked")).is_null());
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT is_synced FROM customers WHERE id = 'acked'"))
                      .at(0)["is_synced"],
              1);
    EXPECT_EQ(row(QStringLiteral("refused")), *json::parse(R"({"state":"REJECTED","attempts":1})"));
    EXPECT_EQ(row(QStringLiteral("fifth")), *json::parse(R"({"state":"DEAD_LETTER","attempts":5})"));
    // Missing from the answer is not the same as refused: the row stays in SENDING and no attempt
    // is counted.
    EXPECT_EQ(row(QStringLiteral("left-out")), *json::parse(R"({"state":"SENDING","attempts":0})"));
    EXPECT_EQ(row(QStringLiteral("contested")), *json::parse(R"({"state":"CONFLICT","attempts":0})"));
    EXPECT_EQ(count(QStringLiteral("sync_conflicts_v4")), 1);
    EXPECT_TRUE(result.errors.contains(
            QStringLiteral("1 kayıt başka bir aygıttaki daha yeni değişiklikle çakıştı.")));
    const QString refusedId = gateway.rawQuery(QStringLiteral(
            "SELECT mutation_id FROM sync_outbox_v4 WHERE entity_id = 'refused'"))
                                      .at(0)["mutation_id"]
                                      .get<QString>();
    // Errors are worded as mutation id, colon, server error, so the id has to be looked up from
    // the row.
    EXPECT_TRUE(result.errors.contains(refusedId + QStringLiteral(": validation_failed")));

    // The row left out goes again in the next cycle; the refused ones are not queued anew.
    const SyncV4Result next = cycle();
    // The rules were good for one push each, so both rows are accepted this time.
    EXPECT_EQ(next.synced, 2); // left-out, and refused back from REJECTED
    EXPECT_TRUE(row(QStringLiteral("left-out")).is_null());
    EXPECT_EQ(row(QStringLiteral("fifth")), *json::parse(R"({"state":"DEAD_LETTER","attempts":5})"));
    // The conflict is over once the other workstation's version has been applied here.
    EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT is_synced FROM customers WHERE id = 'contested'"))
                      .at(0)["is_synced"],
              1);
    // What remains is the dead letter; the contested row has left the outbox along with its
    // conflict.
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(SyncCyclePushTest, APushThatFailsOnTheWayKeepsTheAttemptsAndAServerRefusalCountsOne)
{
    struct FailureCase
    {
        const char *name;
        Json script;
        qint64 attemptsAfter;
    };
    // An attempt is charged when the server judged the batch and refused it, as with the 400. A
    // 503 or an unreadable answer says nothing about the rows, so their count stays at 0.
    const std::vector<FailureCase> cases {
        { "5xx", *json::parse(R"({"status":503,"body":{"message":"down"}})"), 0 },
        { "malformed answer", *json::parse(R"({"fault":"malformed"})"), 0 },
        { "batch refused", *json::parse(R"({"status":400,"body":{"message":"bad"}})"), 1 },
    };
    for (const FailureCase &c : cases) {
        // Clears the requests recorded so far, without which the check for no pull would see those
        // of the previous round.
        control("reset");
        gateway.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4"));
        enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
        enqueue(QStringLiteral("product"), QStringLiteral("p1"));
        pushScript(c.script);
        EXPECT_THROW(cycle(), std::exception) << c.name;
        for (const Json &r : outbox()) {
            EXPECT_EQ(r["state"], "PENDING") << c.name;
            EXPECT_EQ(r["attempts"], c.attemptsAfter) << c.name;
        }
        // A failed push ends the cycle before the pull.
        EXPECT_TRUE(received("/api/v4/sync/pull").empty()) << c.name;
        // The line back: the same mutations go again and are stored once.
        EXPECT_EQ(cycle().synced, 2) << c.name;
        EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0) << c.name;
    }
}

TEST_F(SyncCyclePushTest, AnAnswerLostAfterTheServerAppliedThePushStoresEachMutationOnce)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    enqueue(QStringLiteral("product"), QStringLiteral("p1"));
    // With "handle" the server applies the mutations before the connection is dropped, so the
    // client cannot tell whether they arrived.
    pushScript(*json::parse(R"({"fault":"drop","handle":true})"));
    // The transport may send the request again by itself; either way the next cycle settles it.
    try {
        cycle();
    } catch (const ApiException &) {
        // Reached when the transport gave up: both rows have to be back in PENDING, or the next
        // cycle could not settle them.
        EXPECT_EQ(SyncOutboxV4::countInState(gateway, SyncOutboxState::pending), 2);
    }
    EXPECT_TRUE(cycle().success());
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
    // Reading the log from revision 0 shows what the server stored. Two changes for two rows means
    // that the repeated push added nothing.
    const Json log = awaitTask(api.get(syncPullPath(0, QStringLiteral("act-kasa-1"),
                                                    QStringLiteral("kasa-1"))))
                             .json();
    EXPECT_EQ(log["changes"].size(), 2u);
}

TEST_F(SyncCyclePushTest, ACycleSucceedsOnlyWhenTheServerAnsweredForEveryMutationItSent)
{
    // "unanswered" is a cycle that ends normally but without success, while "fails" is one that
    // throws.
    enum class Outcome { success, unanswered, fails };
    struct AnswerCase
    {
        const char *name;
        Json script;
        Outcome outcome;
        std::size_t pushesSent;
    };
    const std::vector<AnswerCase> cases {
        // The transport sends the request once more; the server answers it from what it holds.
        { "answer lost once", *json::parse(R"({"fault":"drop","handle":true})"), Outcome::success, 2 },
        { "answer lost twice", *json::parse(R"({"fault":"drop","handle":true,"count":2})"),
          Outcome::fails, 2 },
        // Applied, and answered with lists that name none of the mutations.
        { "answer naming nothing",
          *json::parse(R"({"status":200,"body":{"results":[],"conflicts":[],"rejected":[]},"handle":true})"),
          Outcome::unanswered, 1 },
    };
    int round = 0;
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        control("reset");
        // New ids in each round keep the records apart. The change log outlives the reset, so the
        // final count covers all the rounds together.
        const QString suffix = QString::number(++round);
        enqueue(QStringLiteral("customer"), QStringLiteral("c") + suffix);
        enqueue(QStringLiteral("product"), QStringLiteral("p") + suffix);
        pushScript(c.script);

        // Dropping both the request and its repeat uses up the transport's tries: two pushes are
        // recorded, the cycle throws and the rows return to PENDING.
        if (c.outcome == Outcome::fails) {
            EXPECT_THROW(cycle(), ApiException);
            EXPECT_EQ(SyncOutboxV4::countInState(gateway, SyncOutboxState::pending), 2);
        } else {
            const SyncV4Result result = cycle();
            if (c.outcome == Outcome::success) {
                EXPECT_TRUE(result.success());
                EXPECT_EQ(result.synced, 2);
                EXPECT_TRUE(outbox().empty());
            } else {
                EXPECT_FALSE(result.success());
                EXPECT_EQ(result.synced, 0);
                // The exact list is compared: the two unanswered rows share one message with a
                // count, and nothing else is reported.
                EXPECT_EQ(result.errors,
                          QStringList { QStringLiteral(
                                  "2 kayıt sunucuya gönderildi ama onayı gelmedi; bir sonraki "
                                  "eşitlemede yeniden gönderilecek.") });
                // The request itself went through, so the rows are not put back to PENDING. They
                // wait in SENDING, and the next cycle picks them up from there.
                EXPECT_EQ(SyncOutboxV4::countInState(gateway, SyncOutboxState::sending), 2);
            }
        }
        EXPECT_EQ(received("/api/v4/sync/push").size(), c.pushesSent);

        // The next cycle settles what is left, and the server holds each mutation once.
        EXPECT_TRUE(cycle().success());
        EXPECT_TRUE(outbox().empty());
    }
    const Json log = awaitTask(api.get(syncPullPath(0, QStringLiteral("act-kasa-1"),
                                                    QStringLiteral("kasa-1"))))
                             .json();
    // Two rows in each of three rounds give 6 changes, although some of them were pushed more than
    // once.
    EXPECT_EQ(log["changes"].size(), 2 * cases.size());
}

TEST_F(SyncCyclePushTest, ATimedOutPushLeavesTheBatchPendingAndFailsTheCycle)
{
    ApiClientOptions limits;
    // Short enough for the held answer to miss it. The limit sits on a client of its own, so `api`
    // and the control calls keep their usual patience.
    limits.answerTimeout = std::chrono::milliseconds(300);
    ApiClient impatient(cloud.baseUrl(), limits);
    // The login was made through `api`, so its token has to be carried over.
    impatient.setJwtToken(api.jwtToken());
    SyncV4Options options;
    options.preferences = &prefs;
    options.supportDirectory = support.path();
    SyncV4Service timed(impatient, database, nullptr, {}, options);
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    pushScript(*json::parse(R"({"hold":true})"));

    try {
        awaitTask(timed.sync(), 20000);
        ADD_FAILURE() << "the cycle did not fail";
    } catch (const ApiException &error) {
        // EXPECT_THROW could not look at the message, which is what tells a timeout from another
        // ApiException.
        EXPECT_EQ(error.message(), ApiException::timeout().message());
    }
    control("release");
    // A timeout is like a lost answer: the row may be sent again and no attempt is charged.
    EXPECT_EQ(outbox().at(0)["state"], "PENDING");
    EXPECT_EQ(outbox().at(0)["attempts"], 0);
}

TEST_F(SyncCyclePushTest, AnUnbuildablePayloadDeadLettersOnlyItsRowAndThePullStillRuns)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("good"));
    enqueue(QStringLiteral("customer"), QStringLiteral("broken"));
    // enqueue() takes a Json value, so broken text can only be put in by writing to the column
    // directly.
    gateway.rawUpdate(QStringLiteral(
            "UPDATE sync_outbox_v4 SET payload = '{not json' WHERE entity_id = 'broken'"));
    const QString brokenId = gateway.rawQuery(QStringLiteral(
            "SELECT mutation_id FROM sync_outbox_v4 WHERE entity_id = 'broken'"))
                                     .at(0)["mutation_id"]
                                     .get<QString>();

    const SyncV4Result result = cycle();

    EXPECT_EQ(result.synced, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.errors, QStringList { brokenId + QStringLiteral(": invalid_payload") });
    // Dead after a single attempt, unlike a server refusal: sending the same text again could not
    // succeed.
    EXPECT_EQ(row(QStringLiteral("broken")), *json::parse(R"({"state":"DEAD_LETTER","attempts":1})"));
    EXPECT_TRUE(row(QStringLiteral("good")).is_null());
    EXPECT_EQ(received("/api/v4/sync/pull").size(), 1u);

    // It is not sent again, and the record is not queued again behind it.
    EXPECT_TRUE(cycle().success());
    // Still the one push of the first cycle, so the second found nothing to send.
    EXPECT_EQ(received("/api/v4/sync/push").size(), 1u);
}

TEST_F(SyncCyclePushTest, ABackupHoldingTheFileDelaysTheCycleWithoutFailingIt)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    database.setBackupWriteFlag(true);
    // A QCoro task starts running when it is called, so the cycle is already waiting for the
    // backup when the timers are moved.
    QCoro::Task<SyncV4Result> running = service().sync();
    timers.advanceMs(1000);
    EXPECT_TRUE(received("/api/v4/sync/push").empty());
    database.setBackupWriteFlag(false);
    // Time moves by hand here: after the flag is cleared, the waiting cycle needs this step to
    // wake up and look again.
    timers.advanceMs(50);
    EXPECT_EQ(awaitTask(std::move(running), 20000).synced, 1);
}

TEST_F(SyncCyclePushTest, AnotherWriterHoldingTheFileWhenTheAnswerArrivesIsWaitedFor)
{
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    // The answer is held so that the lock can be taken between the sending and the moment the
    // result is written.
    pushScript(*json::parse(R"({"hold":true})"));
    QCoro::Task<SyncV4Result> running = service().sync();
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait until the first write and
    // block nobody.
    other.exec("BEGIN IMMEDIATE");
    // The lock is given up from inside the service's own waiting, at the second wait. Without this
    // the cycle would have nobody to wait for, since everything runs in this test.
    m_onWait = [&](int waits) {
        if (waits == 2)
            other.exec("COMMIT");
    };
    control("release");

    EXPECT_EQ(awaitTask(std::move(running), 20000).synced, 1);
    // Proves that the cycle really met the lock and did not slip past it.
    EXPECT_FALSE(m_waits.empty());
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
}

TEST_F(SyncCyclePushTest, AMissingActivationIdFailsBeforeAnythingIsSent)
{
    prefs.remove(DeviceManager::deviceActivationIdKey());
    enqueue(QStringLiteral("customer"), QStringLiteral("c1"));
    try {
        cycle();
        ADD_FAILURE() << "the cycle ran";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("active_device_activation_required"));
    }
    // The check comes before the push, so the queued customer was not sent.
    EXPECT_TRUE(received("/api/v4/sync/push").empty());
    // An id issued for another company is not this one's.
    DeviceManager(prefs).setDeviceActivationId(QStringLiteral("other-company"), QStringLiteral("act-x"));
    EXPECT_THROW(cycle(), StateError);
}

TEST_F(SyncCyclePushTest, AStockMoveDuringAPushIsSentNextAndNeitherTheAnswerNorTheEchoUndoesIt)
{
    // The repository wants shared ownership, but the fixture owns the gateway; the empty deleter
    // keeps the pointer from destroying it.
    const std::shared_ptr<DbGateway> shared(&gateway, [](DbGateway *) { });
    SqliteProductRepository products(shared);
    ProductEntity product;
    product.id = QStringLiteral("p-cay");
    product.name = QStringLiteral("Çay");
    product.price = 12.5;
    product.quantity = 50;
    products.create(product);
    const auto stock = [&] {
        return gateway.rawQuery(QStringLiteral("SELECT quantity, is_synced FROM products "
                                               "WHERE id = 'p-cay'"))
                .at(0);
    };
    const auto pushedStock = [&](std::size_t push) {
        const Json body = *json::parse(
                received("/api/v4/sync/push").at(push)["body"].get<std::string>());
        for (const Json &m : body["mutations"])
            if (m["entity_id"] == "p-cay")
                return m["payload"]["quantity"].get<double>();
        // No stock in this test is negative, so -1 stands out as a push that did not carry the
        // product.
        return -1.0;
    };

    // A move after the row was queued: the push sends the stock as it is, not as queued.
    products.decreaseStock(QStringLiteral("p-cay"), 5);
    // A move while the push is on its way: the answer does not call it synced, so it is sent
    // too, and the stock ends as moved here and in the cloud.
    pushScript(*json::parse(R"({"hold":true})"));
    QCoro::Task<SyncV4Result> running = service().sync();
    // Turns the event loop until the push has reached the server, up to 500 times so that a push
    // that never comes ends in the assertion below and not in a hang.
    for (int turn = 0; turn < 500 && received("/api/v4/sync/push").empty(); ++turn)
        processEvents();
    ASSERT_EQ(received("/api/v4/sync/push").size(), 1u);
    // Has to fall between the arrival of the push and the release of its answer; that gap is what
    // this test is about.
    products.decreaseStock(QStringLiteral("p-cay"), 3);
    control("release");
    awaitTask(std::move(running), 20000);

    // The move made during the push went out in a push of its own within the same cycle.
    ASSERT_EQ(received("/api/v4/sync/push").size(), 2u);
    // 50 - 5 = 45 goes out first even though 50 was queued, and 45 - 3 = 42 follows. Had the
    // answer to the first push marked the row as synced, the 42 would never have been sent; had
    // its echo been applied, the stock would be back at 45.
    EXPECT_DOUBLE_EQ(pushedStock(0), 45.0);
    EXPECT_DOUBLE_EQ(pushedStock(1), 42.0);
    EXPECT_DOUBLE_EQ(stock()["quantity"].get<double>(), 42.0);
    EXPECT_EQ(stock()["is_synced"], 1);
    EXPECT_TRUE(outbox().empty());
}

} // namespace
} // namespace korvane::test
