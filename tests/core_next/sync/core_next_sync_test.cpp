/*
 * Runs the Core Next sync code against a loopback cloud process and checks both what goes over the
 * wire and what ends up in the local database. Tests queue local events in sync_events, inject
 * changes as if another device had written them, and script faulty answers through the double's
 * control address. The outbox processor pushes waiting events and writes a verdict on each, and
 * the ingestion service applies pulled pages and moves the saved cursor. A full run pushes first
 * and pulls afterwards, so a workstation's own pushed records can come back in the same run. The
 * fixture's token, database and device dev-A are shared by these steps, and revisions count up
 * across injected and pushed changes alike.
 */
#include "../checkout/core_next_shop.h"
#include "config/device_manager.h"
#include "core_next/infrastructure/sync/core_next_sync_run.h"
#include "core_next/infrastructure/sync/sync_v4_outbox_processor.h"
#include "core_next/infrastructure/sync/sync_v4_pull.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/network/api_exception.h"
#include "platform/container/container.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/await_task.h"
#include "support/cloud_owner_sign_in.h"

namespace korvane::test {
namespace {

using namespace core_next;

// A Core Next workstation against the loopback cloud, signed in as a company's owner. Its sync
// client has a short time limit only where a test measures one.
class CoreNextSyncTest : public CoreNextShop
{
protected:
    void SetUp() override
    {
        // Has to come first: signing up and every later control call need the running process, and
        // ASSERT ends the set-up here if it is missing.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        token = signUpOwner(cloud, "ayse@example.com", "Gizli-Parola-1", "Çınar Market", "1111111111");
    }

    std::shared_ptr<SyncV4HttpClient> client(const QString &device = QStringLiteral("dev-A"),
                                             std::chrono::milliseconds limit = SyncV4HttpClient::kDefaultTimeout,
                                             SyncV4HttpClient::UnauthorizedHook hook = {})
    {
        // The token is read through the fixture at request time, not copied when the client is
        // made. With the default empty hook, a 401 is final.
        return std::make_shared<SyncV4HttpClient>(
                coreNextSyncBaseAddress(cloud.baseUrl()), QStringLiteral("act-") + device, device,
                [this] { return std::optional<QString>(token); }, std::move(hook), limit);
    }

    Json control(const char *name, const Json &args)
    {
        return awaitTask(controlApi.post(QStringLiteral("/__control/") + QString::fromLatin1(name), args),
                         30000)
                .json();
    }
    void script(const char *path, Json args)
    {
        // A script without a count covers one request. Tests rely on this: a repeat after a
        // scripted 401 gets the ordinary answer.
        args["path"] = path;
        control("script", args);
    }
    Json received(const char *path)
    {
        // Requests come in order of arrival, so back() is the latest one and front() the first of
        // the whole test.
        return control("received", Json { { "path", path } })["requests"];
    }
    // The mutations of the last push, as the double received them.
    Json lastPushed()
    {
        // The recorded body may be JSON already or still the raw text, in which case it is parsed
        // first.
        const Json body = received("/api/v4/sync/push").back()["body"];
        return (body.is_string() ? *json::parse(body.get<std::string>()) : body)["mutations"];
    }

    // A waiting event of this workstation.
    void addEvent(const QString &id, const QString &type, const QString &entity, qint64 time,
                  std::optional<QString> group = std::nullopt, qint64 sequence = 0,
                  qint64 attempts = 0, Json payload = Json { { "name", "x" } })
    {
        SyncMutation m;
        m.eventId = id;
        m.entityType = type;
        m.entityId = entity;
        m.operation = QStringLiteral("UPSERT");
        m.payload = std::move(payload);
        m.clientTimestamp = time;
        m.groupId = std::move(group);
        m.causalSequence = sequence;
        m.attempts = attempts;
        // A duplicate event id fails the insert here instead of silently replacing the earlier
        // row.
        database->executor().insert(QStringLiteral("sync_events"), m.toDbRow(), ConflictAlgorithm::abort);
    }
    Json event(const QString &id)
    {
        // Expects the row to exist; tests use it to read the verdict the outbox or the ingestion
        // wrote back.
        return one(QStringLiteral("SELECT sync_state, attempts, last_error, base_revision FROM "
                                  "sync_events WHERE event_id = ?"),
                   { id });
    }
    QString state(const QString &id) { return event(id)["sync_state"].get<QString>(); }

    // Changes another workstation wrote, at the next revisions.
    qint64 inject(const char *type, const QString &id, Json payload, const char *device = "dev-B")
    {
        // The device id decides how the pull treats a change: dev-B counts as foreign, while dev-A
        // is the workstation under test. The returned revision is what cursors are compared with.
        return control("sync/inject", Json { { "company_id", companyId() },
                                              { "entity_type", type },
                                              { "entity_id", id },
                                              { "payload", std::move(payload) },
                                              { "device_id", device } })["revision"]
                .get<qint64>();
    }
    QString companyId()
    {
        // Asked from the server once and then kept, since every injected change needs it.
        if (m_company.isEmpty()) {
            ApiClient api(cloud.baseUrl());
            api.setJwtToken(token);
            m_company = awaitTask(api.get(QStringLiteral("/users/me")), 30000).json()["company_id"].get<QString>();
        }
        return m_company;
    }

    // Uses a new service each time, so the value comes from the database and not from an object a
    // test has been working with.
    qint64 savedCursor() { return SyncV4PullIngestionService(database, QStringLiteral("dev-A")).getSavedCursor(); }

    // Must stay declared before controlApi, whose initialiser asks it for its origin.
    CloudDoubleProcess cloud;
    ApiClient controlApi { cloud.origin() };
    QString token;
    QString m_company;
};

// Runs `task` and gives the kind and message of the SyncException it fails with.
template<class T>
std::pair<std::string, QString> syncFailureOf(QCoro::Task<T> task)
{
    // Only a SyncException is turned into a result. Any other exception passes through and fails
    // the test, so a wrong exception type cannot pass for a sync failure.
    try {
        awaitTask(std::move(task), 30000);
    } catch (const SyncException &e) {
        return { e.kindName(), e.message() };
    }
    return { "none", {} };
}

TEST_F(CoreNextSyncTest, ClientStatusesAndBrokenAnswersBecomeTheirKinds)
{
    const struct
    {
        // One scripted answer per row with the kind it must become; "none" stands for a normal
        // return. The code is compared only for conflicts, where the empty string means that the
        // body named no error code.
        int status;
        const char *body;
        const char *kind;
        const char *code;
    } cases[] = {
        { 200, R"({"changes": [], "next_cursor": 3})", "none", nullptr },
        { 201, R"({"changes": []})", "none", nullptr },
        { 400, R"({"message": "bozuk istek"})", "SyncBadRequestException", nullptr },
        { 401, R"({"error": "INVALID_TOKEN"})", "SyncUnauthorizedException", nullptr },
        { 403, R"({})", "SyncForbiddenException", nullptr },
        { 404, R"({})", "SyncServerException", nullptr },
        { 409, R"({"error": "sale_payload_conflict"})", "SyncConflictException", "sale_payload_conflict" },
        { 409, R"({"message": "çakışma"})", "SyncConflictException", "" },
        { 426, R"({})", "SyncProtocolUpgradeRequiredException", nullptr },
        { 500, R"({"message": "sunucu"})", "SyncServerException", nullptr },
    };
    const auto sync = client();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        script("/api/v4/sync/pull", Json { { "status", c.status }, { "body", *json::parse(c.body) } });
        try {
            const SyncPullResponseDto page = awaitTask(sync->pull(0), 30000);
            // Works both ways: a missing exception fails on rows that expect a kind, and an
            // unexpected one fails against "none" in the handlers below.
            EXPECT_STREQ(c.kind, "none");
            EXPECT_EQ(page.nextCursor, c.status == 200 ? 3 : 0); // no next_cursor reads as 0
        } catch (const SyncConflictException &e) {
            // Conflicts have their own handler because they also carry the server's error code,
            // which callers need to tell one conflict from another.
            EXPECT_STREQ(c.kind, e.kindName());
            EXPECT_EQ(e.errorCode().value_or(QString()), QString::fromLatin1(c.code));
        } catch (const SyncException &e) {
            EXPECT_STREQ(c.kind, e.kindName());
            EXPECT_EQ(e.status(), c.status);
        }
    }
    // The 404's body names nothing: the status stands in.
    script("/api/v4/sync/pull", Json { { "status", 404 }, { "body", "nicht json" } });
    EXPECT_EQ(syncFailureOf(sync->pull(0)), std::make_pair(std::string("SyncServerException"), QStringLiteral("HTTP 404")));

    // The limit of 400 ms is short enough for both the stalled answer and the one delayed by 3000
    // ms to run into it.
    const auto quick = client(QStringLiteral("dev-A"), std::chrono::milliseconds(400));
    const struct
    {
        // The message is only the expected beginning, since some texts end in details that the
        // table leaves open. A next_cursor sent as the string "7" is valid JSON of the wrong type
        // and is reported as an unknown client error under the network kind, not as a format
        // error.
        Json script;
        const char *kind;
        const char *message;
    } broken[] = {
        { Json { { "body", "kein json" } }, "SyncFormatException", "Geçersiz JSON yanıtı: kein json" },
        { Json { { "body", Json::array() } }, "SyncFormatException", "Pull yanıtı geçerli bir JSON nesnesi olmalıdır." },
        { Json { { "body", Json { { "next_cursor", "7" } } } }, "SyncNetworkException", "Bilinmeyen istemci hatası: " },
        { Json { { "fault", "stall" } }, "SyncTimeoutException", "Sunucu bağlantısı zaman aşımına uğradı." },
        { Json { { "delay_ms", 3000 } }, "SyncTimeoutException", "Sunucu bağlantısı zaman aşımına uğradı." },
        // Twice: the network layer may repeat a GET once on its own.
        { Json { { "fault", "drop" }, { "count", 2 } }, "SyncNetworkException", "Ağ bağlantı hatası: " },
    };
    for (const auto &b : broken) {
        SCOPED_TRACE(b.message);
        script("/api/v4/sync/pull", b.script);
        const auto [kind, message] = syncFailureOf(quick->pull(0));
        EXPECT_EQ(kind, b.kind);
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(b.message))) << message.toStdString();
    }
}

TEST_F(CoreNextSyncTest, ClientHeadersRefreshHookAndPushLimit)
{
    awaitTask(client()->pull(5), 30000);
    const Json request = received("/api/v4/sync/pull").back();
    // Header names are case-insensitive in HTTP, so they are lowered before the lookup. Each
    // recorded header is a pair of name and value.
    QMap<QString, QString> headers;
    for (const Json &h : request["headers"])
        headers.insert(h[0].get<QString>().toLower(), h[1].get<QString>());
    EXPECT_EQ(headers.value("x-sync-protocol-version"), "6");
    EXPECT_EQ(headers.value("x-device-activation-id"), "act-dev-A");
    EXPECT_EQ(headers.value("x-device-id"), "dev-A");
    EXPECT_EQ(headers.value("authorization"), QString(QStringLiteral("Bearer ") + token));
    EXPECT_EQ(headers.value("accept"), "application/json");
    EXPECT_FALSE(headers.contains("idempotency-key"));
    EXPECT_FALSE(headers.contains("x-app-version"));
    // The caller gives only the cursor; the page limit of 200 and both device ids are added by the
    // client. The ids thus travel in the query as well as in the headers.
    EXPECT_EQ(request["query"].get<QString>(),
              "cursor=5&limit=200&device_activation_id=act-dev-A&device_id=dev-A");
    // A blank token is no token (whatever the service then answers).
    SyncV4HttpClient blank(coreNextSyncBaseAddress(cloud.baseUrl()), QStringLiteral("act-dev-A"),
                           QStringLiteral("dev-A"), [] { return std::optional<QString>(QStringLiteral("  ")); });
    // The outcome is deliberately dropped, because only the headers of the request that arrived
    // matter here.
    syncFailureOf(blank.pull(5));
    const Json blankRequest = received("/api/v4/sync/pull").back();
    for (const Json &h : blankRequest["headers"])
        EXPECT_NE(h[0].get<QString>().toLower(), "authorization");

    // A 401 is repeated once when the hook renews the session, and stays a 401 without one.
    int asked = 0;
    // The hook reports success without changing the token. That is enough, because the single
    // scripted 401 is used up by the first request and the repeat is answered normally.
    const auto renewing = client(QStringLiteral("dev-A"), SyncV4HttpClient::kDefaultTimeout,
                                 [&asked]() -> QCoro::Task<bool> {
                                     ++asked;
                                     co_return true;
                                 });
    script("/api/v4/sync/pull", Json { { "status", 401 }, { "body", Json::object() } });
    EXPECT_NO_THROW(awaitTask(renewing->pull(0), 30000));
    EXPECT_EQ(asked, 1);
    script("/api/v4/sync/pull", Json { { "status", 401 }, { "body", Json::object() } });
    // Without a hook there is no repeat, so the one scripted refusal reaches the caller.
    EXPECT_EQ(syncFailureOf(client()->pull(0)).first, "SyncUnauthorizedException");

    // Taken before the two calls below so that the final comparison proves neither of them sent a
    // request: 101 mutations are refused locally, and an empty list succeeds with no results.
    const size_t pushes = received("/api/v4/sync/push").size();
    QList<SyncMutation> many(101);
    EXPECT_THROW(awaitTask(client()->push(many), 30000), ArgumentError);
    EXPECT_TRUE(awaitTask(client()->push({}), 30000).results.isEmpty());
    EXPECT_EQ(received("/api/v4/sync/push").size(), pushes);
}

TEST_F(CoreNextSyncTest, PushWritesEachVerdictBackAndKeepsGroupsInCausalOrder)
{
    // The sale's event id is a UUID and is sent unchanged, while the ledger event's prefixed id is
    // not one and has to be converted. Both share the sale id as their group.
    const QString sale = crypto::uuidV4();
    const QString fin = QStringLiteral("mut-ref-fin-") + sale;
    // Times and sequences disagree on purpose. The ledger event is older (1000 against 2000) but
    // has sequence 2, so it must follow the sale; the product at 1500 lies between them in time.
    addEvent(fin, "financial_transaction", QStringLiteral("f1"), 1000, sale, 2);
    addEvent(sale, "sale", sale, 2000, sale, 1);
    addEvent(QStringLiteral("evt-prod-p1-1"), "product", QStringLiteral("p1"), 1500);
    addEvent(QStringLiteral("evt-fatal"), "customer", QStringLiteral("c1"), 3000);
    // Starts with 3 attempts and the next event with 24, so one more failure leaves the first
    // waiting at 4 and takes the second to 25, where it is given up.
    addEvent(QStringLiteral("evt-soft"), "customer", QStringLiteral("c2"), 3001, std::nullopt, 0, 3);
    addEvent(QStringLiteral("evt-last"), "customer", QStringLiteral("c3"), 3002, std::nullopt, 0, 24);
    addEvent(QStringLiteral("evt-omit"), "customer", QStringLiteral("c4"), 3003);
    addEvent(QStringLiteral("evt-conflict"), "customer", QStringLiteral("c5"), 3004);
    // The server now holds a revision of c5 that the local event knows nothing of, which makes its
    // push a conflict.
    inject("customer", QStringLiteral("c5"), Json { { "name", "B" } });
    // The same action gives different verdicts depending on the error text: invalid_customer is
    // final at once, whereas busy may be tried again.
    control("sync/rule", Json { { "action", "reject" }, { "entity_id", "c1" }, { "error", "invalid_customer" } });
    control("sync/rule", Json { { "action", "reject" }, { "entity_id", "c2" }, { "error", "busy" } });
    control("sync/rule", Json { { "action", "reject" }, { "entity_id", "c3" }, { "error", "busy" } });
    control("sync/rule", Json { { "action", "omit" }, { "entity_id", "c4" } });

    SyncV4OutboxProcessor outbox(database, client());
    // Refusals of single mutations are no failure of the run; they are recorded on the events, and
    // the run's error stays empty.
    EXPECT_FALSE(awaitTask(outbox.processOutbox(), 30000).error);

    // Sent: the sale before its ledger event though the ledger event is older; ids that are no
    // UUIDs as their name-based UUIDs.
    QStringList sent;
    for (const Json &m : lastPushed())
        sent << m["mutation_id"].get<QString>();
    // A name-based UUID is the same each time it is made from the same name, so an event sent
    // again keeps its mutation id.
    const QString finUuid = crypto::uuidV5(crypto::UuidNamespaceOid, fin).toLower();
    ASSERT_GE(sent.size(), 3);
    // The group starts with its older ledger event, so it goes before the product.
    EXPECT_EQ(sent.mid(0, 3),
              (QStringList { sale, finUuid,
                             crypto::uuidV5(crypto::UuidNamespaceOid, QStringLiteral("evt-prod-p1-1")).toLower() }));

    EXPECT_EQ(state(sale), "SYNCED");
    // The acknowledged revision is stored as the event's base revision.
    EXPECT_GT(event(sale)["base_revision"].get<qint64>(), 0);
    EXPECT_EQ(state(fin), "SYNCED");
    EXPECT_EQ(state(QStringLiteral("evt-prod-p1-1")), "SYNCED");
    const struct
    {
        // State, attempt count and beginning of the error after one push. A refusal or a missing
        // acknowledgement adds one attempt, while a conflict leaves the count at 0.
        const char *id, *state;
        qint64 attempts;
        const char *error;
    } verdicts[] = {
        { "evt-fatal", "REJECTED", 1, "invalid_customer" },
        { "evt-soft", "TRANSIENT_ERROR", 4, "busy" },
        { "evt-last", "REJECTED", 25, "max_attempts_exceeded: busy" },
        { "evt-omit", "TRANSIENT_ERROR", 1, "unacknowledged_by_server" },
        { "evt-conflict", "CONFLICT", 0, "Sunucu revizyonu ile çakışma (rev: " },
    };
    for (const auto &v : verdicts) {
        SCOPED_TRACE(v.id);
        const Json row = event(QString::fromLatin1(v.id));
        EXPECT_EQ(row["sync_state"].get<QString>(), v.state);
        EXPECT_EQ(row["attempts"].get<qint64>(), v.attempts);
        EXPECT_TRUE(row["last_error"].get<QString>().startsWith(QString::fromUtf8(v.error)))
                << row["last_error"].get<std::string>();
    }
    // The conflicting event takes over a server revision even though it was not accepted.
    EXPECT_GT(event(QStringLiteral("evt-conflict"))["base_revision"].get<qint64>(), 0);

    // Acknowledged events are not sent again.
    EXPECT_FALSE(awaitTask(outbox.processOutbox(), 30000).error);
    // Only the two TRANSIENT_ERROR events go out a second time. REJECTED and CONFLICT events are
    // held back just like the synced ones.
    QStringList again;
    for (const Json &m : lastPushed())
        again << m["entity_id"].get<QString>();
    EXPECT_EQ(again, (QStringList { "c2", "c4" }));

    // An acknowledgement without a revision keeps the event's own.
    const QString late = crypto::uuidV4();
    addEvent(late, "customer", QStringLiteral("c6"), 4000);
    database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET base_revision = 7 WHERE event_id = ?"), { late });
    // Takes every other event out of the queue, so the push holds just this one and matches the
    // scripted answer, which names no other mutation.
    database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = 'SYNCED' WHERE event_id != ?"), { late });
    script("/api/v4/sync/push",
           Json { { "body", Json { { "results", Json::array({ Json { { "mutation_id", late }, { "revision", 0 } } }) } } } });
    EXPECT_FALSE(awaitTask(outbox.processOutbox(), 30000).error);
    EXPECT_EQ(state(late), "SYNCED");
    // The answer gave revision 0; writing that through would have replaced the known 7.
    EXPECT_EQ(event(late)["base_revision"].get<qint64>(), 7);
}

TEST_F(CoreNextSyncTest, ABatchFailureCountsOnceForEveryEvent)
{
    addEvent(QStringLiteral("evt-1"), "customer", QStringLiteral("c1"), 1000);
    // One failure short of the limit of 25, so the first failed batch already finishes this event
    // while evt-1 goes on.
    addEvent(QStringLiteral("evt-2"), "customer", QStringLiteral("c2"), 1001, std::nullopt, 0, 24);
    const struct
    {
        // The rows run in order over the same two events, so the attempts add up from one case to
        // the next. The columns hold the state and error expected on evt-1, then the error
        // reported for the whole run.
        Json script;
        const char *state1;
        const char *error1;
        const char *result;
    } cases[] = {
        { Json { { "status", 409 }, { "body", Json { { "error", "busy" } } } }, "TRANSIENT_ERROR", "busy", "busy" },
        { Json { { "fault", "stall" } }, "TRANSIENT_ERROR", "Sunucu bağlantısı zaman aşımına uğradı.",
          "Sunucu bağlantısı zaman aşımına uğradı." },
        { Json { { "status", 409 }, { "body", Json { { "error", "immutable_sale" } } } }, "REJECTED",
          "immutable_sale", "immutable_sale" },
    };
    int attempts = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error1);
        script("/api/v4/sync/push", c.script);
        // A limit of 1500 ms lets the stalled case end in a timeout well inside the 30 seconds the
        // test itself waits.
        const OutboxProcessResult result = awaitTask(
                SyncV4OutboxProcessor(database, client(QStringLiteral("dev-A"), std::chrono::milliseconds(1500)))
                        .processOutbox(),
                30000);
        // Each failed batch must add exactly one attempt to evt-1: 1, 2 and 3 after the three
        // cases. The third ends in REJECTED far below the limit, because immutable_sale is final
        // whatever the count.
        ++attempts;
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->startsWith(QString::fromUtf8(c.result))) << result.error->toStdString();
        const Json row = event(QStringLiteral("evt-1"));
        EXPECT_EQ(row["sync_state"].get<QString>(), c.state1);
        EXPECT_EQ(row["attempts"].get<qint64>(), attempts);
        EXPECT_TRUE(row["last_error"].get<QString>().startsWith(QString::fromUtf8(c.error1)));
        // Checked only after the first case, which took evt-2 from 24 to 25 attempts and so
        // rejected it.
        if (attempts == 1) {
            EXPECT_EQ(event(QStringLiteral("evt-2"))["last_error"].get<QString>(), "max_attempts_exceeded: busy");
        }
    }
    // A 400 rejects the batch at once.
    addEvent(QStringLiteral("evt-3"), "customer", QStringLiteral("c3"), 1002);
    script("/api/v4/sync/push", Json { { "status", 400 }, { "body", Json { { "message", "bozuk" } } } });
    // Both earlier events are REJECTED by now, so the batch consists of evt-3 alone, and its first
    // attempt is its last.
    EXPECT_EQ(awaitTask(SyncV4OutboxProcessor(database, client()).processOutbox(), 30000).error, QStringLiteral("bozuk"));
    EXPECT_EQ(state(QStringLiteral("evt-3")), "REJECTED");
}

TEST_F(CoreNextSyncTest, PullPagesRetriesAndKeepsTheCursor)
{
    // Gives revisions 1 to 399, one change short of two full pages, so that the second page is
    // recognisably the last.
    for (int i = 0; i < 399; ++i)
        inject("category", QStringLiteral("k%1").arg(i), Json { { "name", "x" } });
    auto ingestion = std::make_shared<SyncV4PullIngestionService>(database, QStringLiteral("dev-A"));
    // Pages of 200 and three retries after the first attempt, with no pause between them to keep
    // the test fast.
    SyncV4PullWorker worker(client(), ingestion, 200, 3, std::chrono::milliseconds(0));
    EXPECT_TRUE(awaitTask(worker.pullAll(), 60000).success);
    EXPECT_EQ(savedCursor(), 399);
    EXPECT_EQ(received("/api/v4/sync/pull").size(), 2u); // 200, then 199 ends the run

    // A next cursor below the saved one never moves it back.
    script("/api/v4/sync/pull", Json { { "body", Json { { "changes", Json::array() }, { "next_cursor", 10 } } } });
    EXPECT_TRUE(awaitTask(worker.pullAll(), 30000).success);
    EXPECT_EQ(savedCursor(), 399);

    // This change has revision 400, the value the cursor must reach once the failures are over.
    inject("category", QStringLiteral("k-last"), Json::object());
    script("/api/v4/sync/pull", Json { { "status", 500 }, { "body", Json::object() }, { "count", 3 } });
    // Three 500 answers use up the three retries, and the fourth request gets the page.
    EXPECT_TRUE(awaitTask(worker.pullAll(), 30000).success);
    EXPECT_EQ(savedCursor(), 400);

    inject("category", QStringLiteral("k-more"), Json::object());
    script("/api/v4/sync/pull", Json { { "status", 503 }, { "body", Json::object() }, { "count", 4 } });
    // Four failures are one more than the worker will sit through. The change stays on the server
    // and the cursor remains at 400, so a later pull can still fetch it.
    EXPECT_FALSE(awaitTask(worker.pullAll(), 30000).success);
    EXPECT_EQ(savedCursor(), 400);

    script("/api/v4/sync/pull", Json { { "status", 401 }, { "body", Json::object() } });
    // A refused token is marked permanent, unlike the 5xx answers above, which were worth
    // repeating.
    const PullBatchResult refused = awaitTask(worker.pullSingleBatch(), 30000);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.permanent);
    EXPECT_TRUE(refused.error.startsWith(u"SyncUnauthorizedException")) << refused.error.toStdString();
}

TEST_F(CoreNextSyncTest, LocalEventsHoldTheirRecordsAndTheCursorBeforeThem)
{
    addProduct(QStringLiteral("p1"), 1000, 10);
    addCustomer(QStringLiteral("c1"));
    // The two events differ only in what follows: this one stays waiting and shields its product,
    // while the customer's is turned into a conflict, which does not shield its record.
    addEvent(QStringLiteral("evt-p1"), "product", QStringLiteral("p1"), 1000);
    addEvent(QStringLiteral("evt-c1"), "customer", QStringLiteral("c1"), 1000);
    database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = 'CONFLICT' WHERE event_id = 'evt-c1'"), {});
    const qint64 r1 = inject("product", QStringLiteral("p1"), Json { { "name", "UZAK" }, { "price_cents", 999 } });
    const qint64 r2 = inject("customer", QStringLiteral("c1"), Json { { "name", "UZAK MÜŞTERİ" }, { "balance_cents", -500 } });
    SyncV4PullIngestionService ingestion(database, QStringLiteral("dev-A"));
    // Both changes arrive in one page, but only the customer is applied; the product is skipped
    // because of its waiting event.
    const PullIngestionResult applied = ingestion.ingestPull(awaitTask(client()->pull(0), 30000));
    EXPECT_EQ(applied.products, 0);
    EXPECT_EQ(applied.customers, 1);
    // The product keeps its local form; the customer's conflict is released onto the pulled record.
    EXPECT_EQ(one(QStringLiteral("SELECT name FROM products WHERE id = 'p1'"))["name"].get<QString>(), "ÜRÜN P1");
    EXPECT_EQ(customer(QStringLiteral("c1")).balance.value(), -500);
    const Json released = event(QStringLiteral("evt-c1"));
    // Waiting again and now based on r2, the revision just pulled, the event can be pushed without
    // meeting the same conflict.
    EXPECT_EQ(released["sync_state"].get<QString>(), "PENDING");
    EXPECT_EQ(released["base_revision"].get<qint64>(), r2);
    // The skipped product comes back once its event has gone.
    EXPECT_EQ(ingestion.getSavedCursor(), r1 - 1);
    // With no local event left waiting, nothing holds the product back any more.
    database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = 'SYNCED'"), {});
    SyncV4PullWorker worker(client(), std::make_shared<SyncV4PullIngestionService>(database, QStringLiteral("dev-A")),
                            200, 3, std::chrono::milliseconds(0));
    // Pulls from r1 - 1, so the customer's change comes a second time along with the product's,
    // and the cursor can then move up to r2.
    EXPECT_TRUE(awaitTask(worker.pullAll(), 30000).success);
    EXPECT_EQ(one(QStringLiteral("SELECT name FROM products WHERE id = 'p1'"))["name"].get<QString>(), "UZAK");
    EXPECT_EQ(savedCursor(), r2);

    // Without a device id a sale is refused before anything is written, and a page that fails
    // to apply leaves the cursor and the data as they were.
    inject("sale", QStringLiteral("s-b"), Json { { "items", Json::array() } });
    const QString before = coreNextDump(database->targetDb());
    EXPECT_THROW(SyncV4PullIngestionService(database, QStringLiteral(" ")).ingestPull(awaitTask(client()->pull(r2), 30000)),
                 StateError);
    addProduct(QStringLiteral("p2"), 1000);
    inject("product", QStringLiteral("p3"), Json { { "barcode", "B-p2" } }); // taken by p2
    // Taken after p2 is added, because the page must be compared with the state just before it was
    // applied.
    const QString withP2 = coreNextDump(database->targetDb());
    // The page holds the sale first and then p3, whose barcode clashes. The equal dumps show that
    // the sale's part is undone together with the failing product.
    EXPECT_ANY_THROW(ingestion.ingestPull(awaitTask(client()->pull(r2), 30000)));
    EXPECT_EQ(coreNextDump(database->targetDb()), withP2);
    // Guards the comparison itself: adding p2 has to show in the dump, otherwise equal dumps would
    // prove nothing.
    EXPECT_NE(before, withP2);
    EXPECT_EQ(savedCursor(), r2);
}

TEST_F(CoreNextSyncTest, ForeignSalesMoveStockOnceAndRecordsTakeBackLocalWork)
{
    addProduct(QStringLiteral("p1"), 1250, 10);
    addProduct(QStringLiteral("w1"), 4000, 5, QStringLiteral("kg"), QStringLiteral("weighed"));
    addCustomer(QStringLiteral("c1"));
    // Covers four kinds of line: pieces, a weighed line whose 1500 means grams (1.5 kg at 40.0
    // gives the subtotal 60), a product unknown here, and a quantity of zero.
    const Json items = *json::parse(R"([
        {"product_id": "p1", "quantity": 2, "unit_price": 12.5, "subtotal": 25},
        {"product_id": "w1", "quantity": 1500, "unit_price": 40.0, "subtotal": 60},
        {"product_id": "ghost", "quantity": 1},
        {"product_id": "p1", "quantity": 0}])");
    inject("sale", QStringLiteral("s-b"), Json { { "receipt_no", "RCP-1" }, { "items", items } });
    // Carries this workstation's own device id, so the pull records it as seen but moves no stock
    // for it.
    inject("sale", QStringLiteral("s-own"), Json { { "items", items } }, "dev-A");
    inject("refund", QStringLiteral("r-b"), *json::parse(R"({"items": [{"product_id": "p1", "quantity": 1}]})"));
    SyncV4PullIngestionService ingestion(database, QStringLiteral("dev-A"));
    const SyncPullResponseDto page = awaitTask(client()->pull(0), 30000);
    ingestion.ingestPull(page);
    ingestion.ingestPull(page); // a repeated page changes nothing
    // The foreign sale takes 2 and the refund returns 1, leaving 9. Applying the repeated page
    // again would have given 8.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 10 - 2 + 1);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 5 - 1.5); // grams sent without saying so
    QStringList applied;
    for (const Json &row : rows(QStringLiteral("SELECT id, quantity_delta FROM sync_applied_events ORDER BY id")))
        applied << row["id"].get<QString>();
    // These rows are what makes a repeated page harmless. A record has one key of its own and one
    // per line, made of product and line index; the unknown product is noted too, the zero
    // quantity gets no line key, and the own sale has only its record key.
    EXPECT_EQ(applied, (QStringList { "refund:r-b", "refund:r-b:p1:0", "sale:s-b", "sale:s-b:ghost:2",
                                      "sale:s-b:p1:0", "sale:s-b:w1:1", "sale:s-own" }));

    // Pulled records with local work the server has not seen: a pending credit sale of 30.00
    // (its sale and its ledger event both carry the debt), a pending collection of 50.00, and a
    // pending sale line of 2 pieces.
    const QString sale = QStringLiteral("s-local");
    database->executor().rawInsert(QStringLiteral("INSERT INTO sales (id, receipt_no, subtotal_cents, total_cents, "
                                                  "paid_cents, debt_cents, created_at) VALUES (?, 'R-L', 2500, "
                                                  "2500, 0, 2500, 1)"),
                                   { sale });
    database->executor().rawInsert(QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, barcode, "
                                                  "product_name, unit_price_cents, quantity, vat_rate, total_cents) "
                                                  "VALUES ('li', ?, 'p1', 'B-p1', 'ÇAY', 1250, 2, 20, 2500)"),
                                   { sale });
    // Belongs to the same group as the ledger event below, which lets the debt carried by both be
    // counted once.
    addEvent(sale, "sale", sale, 5000, sale, 1,
             0, Json { { "customer_id", "c1" }, { "total_amount", 30.0 }, { "paid_amount", 0.0 }, { "debt_amount", 30.0 } });
    addEvent(QStringLiteral("evt-fin"), "financial_transaction", QStringLiteral("f1"), 5000, sale, 2, 0,
             Json { { "customer_id", "c1" }, { "type", "sale" }, { "amount", 30.0 }, { "debt_amount", 30.0 } });
    addEvent(QStringLiteral("evt-col"), "financial_transaction", QStringLiteral("f2"), 5001, std::nullopt, 0, 0,
             Json { { "customer_id", "c1" }, { "type", "collection" }, { "paid_amount", 50.0 } });
    addEvent(QStringLiteral("evt-rej"), "financial_transaction", QStringLiteral("f3"), 5002, std::nullopt, 0, 0,
             Json { { "customer_id", "c1" }, { "type", "manual_debt" }, { "debt_amount", 99.0 } });
    // A rejected event is not expected to reach the server, so its debt of 99.00 must not count.
    database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = 'REJECTED' WHERE event_id = 'evt-rej'"), {});
    // Debt is negative and a payment positive: -3000 for the sale, counted once and not as -6000,
    // plus 5000 for the collection gives 2000.
    EXPECT_EQ(SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(database->executor(), QStringLiteral("c1"), 0, {}),
              -3000 + 5000);
    // The payload of the waiting sale event lists no items, so the 2 pieces come from the
    // sale_items row inserted above.
    EXPECT_DOUBLE_EQ(SyncV4UnreflectedDeltaHelper::calculateUnreflectedSoldQty(database->executor(), QStringLiteral("p1"), 0, {}), 2);

    // A legacy workstation's customer carries its balance with debt negative, as every
    // workstation stores it, and its product the legacy unit words.
    const qint64 from = ingestion.getSavedCursor();
    inject("customer", QStringLiteral("c1"), Json { { "name", "AYŞE" }, { "balance", -150.25 } }, "legacy-L");
    inject("product", QStringLiteral("p1"), Json { { "name", "ÇAY" }, { "price", 12.5 }, { "quantity", 10 }, { "unit", "adet" } }, "legacy-L");
    inject("product", QStringLiteral("g1"), Json { { "unit", "gr" }, { "category", "  Şarküteri " } }, "legacy-L");
    ingestion.ingestPull(awaitTask(client()->pull(from), 30000));
    // The pulled -150.25 becomes -15025 cents, and the local work still waiting is added on top:
    // -15025 - 3000 + 5000 = -13025. Storing the pulled figure alone would lose the sale and the
    // collection.
    EXPECT_EQ(customer(QStringLiteral("c1")).balance.value(), -15025 - 3000 + 5000);
    const Json p1 = one(QStringLiteral("SELECT unit, sale_type, stock_quantity, price_cents FROM products WHERE id = 'p1'"));
    EXPECT_EQ(p1["unit"].get<QString>(), "piece");
    EXPECT_EQ(p1["sale_type"].get<QString>(), "piece");
    EXPECT_EQ(p1["price_cents"].get<qint64>(), 1250);
    // The pulled stock of 10 replaces the local figure, less the 2 pieces the server has not heard
    // of, which leaves 8.
    EXPECT_DOUBLE_EQ(p1["stock_quantity"].get<double>(), 10 - 2);
    // The new product arrives with little more than its unit. The unit gr makes it weighed, the
    // category is trimmed, and the VAT rate and a name built from the id are filled in.
    const Json g1 = one(QStringLiteral("SELECT unit, sale_type, category_id, vat_rate, name FROM products WHERE id = 'g1'"));
    EXPECT_EQ(g1["unit"].get<QString>(), "gram");
    EXPECT_EQ(g1["sale_type"].get<QString>(), "weighed");
    EXPECT_EQ(g1["category_id"].get<QString>(), "Şarküteri");
    EXPECT_EQ(g1["vat_rate"].get<qint64>(), 20);
    EXPECT_EQ(g1["name"].get<QString>(), "Ürün g1");
}

TEST_F(CoreNextSyncTest, PulledRecordsWithoutANameOrForNothingLocalAndLedgerDeltas)
{
    inject("customer", QStringLiteral("c-anon"), Json { { "balance_cents", 500 } });
    inject("customer", QStringLiteral("c-gone"), Json { { "is_deleted", true } });
    inject("product", QStringLiteral("p-gone"), Json { { "is_deleted", 1 } });
    SyncV4PullIngestionService ingestion(database, QStringLiteral("dev-A"));
    ingestion.ingestPull(awaitTask(client()->pull(0), 30000));
    // The column needs something to show, so a missing name is built from the id.
    EXPECT_EQ(customer(QStringLiteral("c-anon")).name, QStringLiteral("Müşteri c-anon"));
    EXPECT_EQ(customer(QStringLiteral("c-anon")).balance.value(), 500);
    // Deleting a record that was never here must not create a row for it. The mark is accepted as
    // a boolean for the customer and as the number 1 for the product.
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM customers WHERE id = 'c-gone'")).empty());
    EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM products WHERE id = 'p-gone'")).empty());

    // What pending ledger events add to a pulled balance, each alone.
    const struct
    {
        const char *name;
        Json payload;
        // Null means that no event is written at all, which checks that a customer without local
        // work gets a delta of 0.
        const char *state;
        // In cents, with money owed negative. The plain refund case expects 0: 10.0 of 30.0 was
        // paid out and no debt_amount is given, so the whole amount is not taken as credited.
        qint64 delta;
    } cases[] = {
        { "no local events", Json(), nullptr, 0 },
        { "collection", Json { { "type", "collection" }, { "paid_amount", 50.0 } }, "PENDING", 5000 },
        { "manual debt", Json { { "type", "manual_debt" }, { "debt_amount", 20.0 } }, "PENDING", -2000 },
        { "refund", Json { { "type", "refund" }, { "paid_amount", 10.0 }, { "amount", 30.0 } }, "PENDING", 0 },
        // A return credited to the account raises the balance by what it credited, whichever
        // field holds it: this core's `debt_amount`, or the whole `amount` when nothing was paid out.
        { "refund credited here",
          Json { { "type", "refund" }, { "amount", 20.0 }, { "paid_amount", 0.0 }, { "debt_amount", 20.0 } },
          "PENDING", 2000 },
        { "refund paid out here",
          Json { { "type", "refund" }, { "amount", 20.0 }, { "paid_amount", 20.0 }, { "debt_amount", 0.0 } },
          "PENDING", 0 },
        { "refund credited, legacy form", Json { { "type", "refund" }, { "amount", 30.0 }, { "paid_amount", 0.0 } },
          "PENDING", 3000 },
        { "conflicting", Json { { "type", "manual_debt" }, { "debt_amount", 20.0 } }, "CONFLICT", 0 },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A customer of its own for each case keeps the events of earlier cases out of the sum.
        const QString id = QStringLiteral("c-delta-%1").arg(++n);
        if (c.state) {
            // Copied because the table is constant and the customer id is known only here.
            Json payload = c.payload;
            payload["customer_id"] = id;
            addEvent(QStringLiteral("evt-") + id, "financial_transaction", QStringLiteral("f-") + id, 6000,
                     std::nullopt, 0, 0, payload);
            // The event is inserted as usual and then moved to the state of the case, since
            // addEvent takes no state.
            database->executor().rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = ? WHERE event_id = ?"),
                                           { QString::fromLatin1(c.state), QString(QStringLiteral("evt-") + id) });
        }
        EXPECT_EQ(SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(database->executor(), id, 0, {}),
                  c.delta);
    }

    // The events are found through the payload's customer id: one sent as a number is still
    // found, and a payload that is not JSON can be written and counts for nobody.
    addEvent(QStringLiteral("evt-number"), "financial_transaction", QStringLiteral("f-number"), 6000, std::nullopt,
             0, 0, Json { { "type", "collection" }, { "paid_amount", 1.25 }, { "customer_id", 42 } });
    const auto delta = [&](const char *id) {
        return SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(database->executor(),
                                                                              QString::fromLatin1(id), 0, {});
    };
    // 1.25 becomes 125 cents, and the number 42 in the payload matches the id given as text.
    EXPECT_EQ(delta("42"), 125);
    // Leaves the customer id readable in the text but cuts the JSON off after it, so a plain text
    // search would still find the event.
    database->executor().rawUpdate(
            QStringLiteral("UPDATE sync_events SET payload_json = '{\"customer_id\": 42, ' WHERE event_id = 'evt-number'"),
            {});
    EXPECT_EQ(delta("42"), 0);
}

TEST_F(CoreNextSyncTest, TheRunPushesThenPullsAndCarriesTheLegacyCursorOver)
{
    // An address ending in another API version is moved to v4, one that is complete already stays
    // as it is, and any other base gets the path appended.
    EXPECT_EQ(coreNextSyncBaseAddress(QStringLiteral("http://h/api/v1/")), "http://h/api/v4/sync");
    EXPECT_EQ(coreNextSyncBaseAddress(QStringLiteral("http://h/api/v4/sync")), "http://h/api/v4/sync");
    EXPECT_EQ(coreNextSyncBaseAddress(QStringLiteral("http://h/base")), "http://h/base/api/v4/sync");

    addEvent(QStringLiteral("evt-c9"), "customer", QStringLiteral("c9"), 1000);
    // These take revisions 1 to 3, so the customer pushed during the run becomes revision 4.
    for (int i = 0; i < 3; ++i)
        inject("category", QStringLiteral("k%1").arg(i), Json::object());
    CoreNextSyncRunSetup setup;
    setup.apiBase = cloud.baseUrl();
    setup.deviceId = QStringLiteral("dev-A");
    setup.accessToken = [this] { return std::optional<QString>(token); };
    setup.database = database;
    setup.legacyCursor = [] { return qint64(2); };
    setup.retryPause = std::chrono::milliseconds(0);
    // The setup has no activation id yet, so the run returns without an error, without a push and
    // without carrying over the legacy cursor of 2.
    awaitTask(runCoreNextSync(setup), 30000); // not activated: nothing happens
    EXPECT_TRUE(received("/api/v4/sync/push").empty());
    EXPECT_EQ(savedCursor(), 0);

    setup.deviceActivationId = QStringLiteral("act-A");
    awaitTask(runCoreNextSync(setup), 30000);
    EXPECT_EQ(state(QStringLiteral("evt-c9")), "SYNCED");
    // From the legacy cursor 2: the third category and our own customer come back.
    EXPECT_EQ(received("/api/v4/sync/pull").front()["query"].get<QString>().section(u'&', 0, 0), "cursor=2");
    // The push comes before the pull, which is why the customer's own revision 4 is already part
    // of what is pulled.
    EXPECT_EQ(savedCursor(), 4);

    setup.legacyCursor = [] { return qint64(99); }; // carried over only while the cursor is 0
    script("/api/v4/sync/pull", Json { { "status", 400 }, { "body", Json::object() } });
    // A failing pull ends the run with an exception, so the caller learns of it. The cursor stays
    // at 4, neither advanced nor replaced by the legacy 99.
    EXPECT_THROW(awaitTask(runCoreNextSync(setup), 30000), SyncException);
    EXPECT_EQ(savedCursor(), 4);
}

// The sign-in service as the API client sees it: each refresh answers as scripted and hands the
// same token back.
class ScriptedSession final : public ApiTokenProvider
{
public:
    // Keeps only a reference to the client, which therefore has to outlive any refresh.
    ScriptedSession(ApiClient &api, QString token)
        : m_api(api)
        , m_token(std::move(token))
    { }
    QCoro::Task<bool> refreshToken() override
    {
        // Counted before anything can fail, so a refresh that throws still shows up in the count.
        ++refreshes;
        if (failure)
            std::rethrow_exception(failure);
        if (answer)
            m_api.setJwtToken(m_token);
        co_return answer;
    }
    void onSessionInvalidated(QString message) override { lost << message; }

    bool answer = true;
    // When set, it is thrown in place of an answer, which plays a sign-in server that cannot be
    // reached; answer then has no effect.
    std::exception_ptr failure;
    int refreshes = 0;
    QStringList lost;

private:
    ApiClient &m_api;
    QString m_token;
};

// The cut-over's run (the same as the default one) over the program's API client, its legacy
// file and its device identity: a refused token is renewed once through the sign-in service, and
// when it cannot be the session ends, which takes the user back to sign-in.
TEST_F(CoreNextSyncTest, TheProgramsRunRenewsARefusedTokenOnceOrEndsTheSession)
{
    TempDir legacyDir;
    auto legacy = std::make_shared<LegacyDatabase>(legacyDir.filePath(QStringLiteral("korvane_pos.db")));
    // Puts the legacy cursor at 2, where the first new run has to start.
    legacy->getDatabase().exec("INSERT OR REPLACE INTO sync_cursor_v4 (key, cursor) VALUES ('global', 2)");
    auto prefs = std::make_shared<InMemoryPreferences>();
    // The activation is stored per company, so the id must be the one the signed-in token belongs
    // to; a run without an activation does nothing.
    DeviceManager(*prefs).setDeviceActivationId(companyId(), QStringLiteral("act-A"));
    for (int i = 0; i < 3; ++i)
        inject("category", QStringLiteral("k%1").arg(i), Json::object());

    const struct
    {
        const char *name;
        // How many pull requests in a row get a 401. With 1 the repeat after a renewal goes
        // through; with 2 the renewed token is refused as well.
        int refusals;
        bool refreshAnswer;
        bool refreshUnreachable;
        // Null means that the run must succeed. A null lostSession means that the session must
        // survive, which in the unreachable case holds even though the run fails.
        const char *failure;
        const char *lostSession;
    } cases[] = {
        { "renewed", 1, true, false, nullptr, nullptr },
        { "refresh refused", 1, false, false, "SyncUnauthorizedException",
          "Oturum yenilenemedi: Sunucudaki oturum süresi doldu veya oturum kapatıldı." },
        { "renewed token refused", 2, true, false, "SyncUnauthorizedException",
          "Yenilenen oturum anahtarı sunucu tarafından reddedildi (HTTP 401)." },
        // The refresh server out of reach says nothing about the session: it stays.
        { "refresh unreachable", 1, true, true, "SyncUnauthorizedException", nullptr },
    };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Client, session and container are new for each case, so a session ended in one case
        // cannot affect the next. The database and preferences are shared.
        auto api = std::make_shared<ApiClient>(cloud.baseUrl());
        api->setJwtToken(token);
        auto session = std::make_shared<ScriptedSession>(*api, token);
        session->answer = c.refreshAnswer;
        if (c.refreshUnreachable)
            session->failure = std::make_exception_ptr(ApiException(QStringLiteral("Yenileme sunucusuna ulaşılamadı"), 503));
        api->setTokenProvider(session);
        std::vector<ProviderOverride> overrides {
            apiClientProvider.overrideWithValue(api),
            databaseProvider.overrideWithValue(legacy),
            sharedPreferencesProvider.overrideWithValue(prefs),
        };
        for (ProviderOverride &o : CoreNextRoutingOverrides::createRepositoryOverrides(database, true))
            overrides.push_back(std::move(o));
        Container box(std::move(overrides));
        // Only the pull path is scripted, so the refusals meet the pull.
        script("/api/v4/sync/pull", Json { { "status", 401 }, { "body", Json { { "error", "INVALID_TOKEN" } } },
                                           { "count", c.refusals } });
        std::string failure = "none";
        try {
            awaitTask((*box.read(coreNextSyncExecutorProvider))(), 30000);
        } catch (const SyncException &e) {
            failure = e.kindName();
        }
        EXPECT_EQ(failure, c.failure ? c.failure : "none");
        // Exactly one renewal in every case, even when the renewed token is refused too; a second
        // one could go on without end.
        EXPECT_EQ(session->refreshes, 1);
        EXPECT_EQ(api->isSessionInvalidated(), c.lostSession != nullptr);
        EXPECT_EQ(session->lost, c.lostSession ? QStringList { QString::fromUtf8(c.lostSession) } : QStringList {});
        // Later cases find a cursor above 0 in the shared database, so only the first one takes
        // the legacy value.
        if (first) {
            // The first run starts where the legacy file's pull stood.
            const Json pulls = received("/api/v4/sync/pull");
            EXPECT_EQ(pulls.back()["query"].get<QString>().section(u'&', 0, 0), "cursor=2");
            // Starting after 2, the run fetches the third category and ends at its revision.
            EXPECT_EQ(savedCursor(), 3);
            first = false;
        }
    }
}

} // namespace
} // namespace korvane::test
