// The Core Next sync between workstations of one company through the loopback cloud, beside bare
// HTTP doing the same exchanges:
//   BM_CoreNextPushPull: workstation A holds 10,000 waiting events (2,000 products, 2,000
//     customers, 3,000 cash sales of 3 lines, 1,500 sales of 3 lines on account with their
//     ledger events) and sends them in 100 pushes of 100; workstation B's sync run then pulls
//     and applies them in 50 pages of 200;
//   BM_CoreNextPushPull_Baseline: the same 100 push bodies posted for another company and its
//     50 pages fetched back through a bare QNetworkAccessManager, no database work;
//   BM_CoreNextPullWithPending: workstation C, holding the same products and customers and
//     5,000 events of its own still waiting (2,500 sales on account), pulls the same 50 pages,
//     so every pulled customer and product runs the queries for what the server has not seen;
//     each page is timed on its own. The query plans of the pull's statements on C's file are
//     printed after it, and both delta queries are timed alone on that file.
// Goal: the exchange at ≥ 50 % of the bare throughput.
#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/database/core_schema_definitions.h"
#include "core_next/infrastructure/sync/core_next_sync_run.h"
#include "core_next/infrastructure/sync/sync_v4_outbox_processor.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "core_next/infrastructure/sync/sync_v4_pull.h"
#include "infrastructure/network/api_client.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace korvane {
namespace {

using namespace core_next;
using Clock = std::chrono::steady_clock;

// The mix must come to 10,000 events: 2,000 products + 2,000 customers + 3,000 cash sales + 1,500
// account sales with two events each. The 100 pushes, the 50 pages of 200, the page ranges 0-10,
// 10-20 and 20-50 and the 10'000.0 in the baseline are literals built on that sum, so a change
// here has to be carried into them.
constexpr int kProducts = 2'000;
constexpr int kCustomers = 2'000;
constexpr int kCashSales = 3'000;
constexpr int kCreditSales = 1'500;
// Each sale on account leaves two waiting events, the sale and its ledger entry, so 2,500 give the
// 5,000 that the heading in printPlans states as fixed text.
constexpr int kPendingCreditSales = 2'500;
constexpr int kLongWait = 600'000;
const ActorContext kActor { QStringLiteral("Kasa"), AppRole::manager };

// The number is padded to five digits, so 7 becomes p-sync-00007. All workstations derive their
// ids here and in customerId, which is why a record pulled from A meets the row C already holds
// under the same id.
QString productId(int i)
{
    return QStringLiteral("p-sync-%1").arg(i, 5, 10, QLatin1Char('0'));
}
QString customerId(int i)
{
    return QStringLiteral("c-sync-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The loopback cloud with its test control, started once for the run.
test::CloudDoubleProcess &cloud()
{
    static test::CloudDoubleProcess instance;
    // Tested on each call and not just after the start, so a cloud process that has since ended is
    // reported here instead of as a failed request further on.
    if (!instance.isRunning())
        throw std::runtime_error("the cloud double did not start: "
                                 + instance.errorString().toStdString());
    return instance;
}

// A registered company's owner signed in; the access token.
QString signUp(const char *email, const char *taxNumber)
{
    ApiClient api(cloud().baseUrl());
    test::awaitTask(api.post(QStringLiteral("/auth/register"),
                             test::ownerRegistration(email, "Gizli-Parola-1", "Bench Market", taxNumber)),
                    kLongWait);
    Json login = Json::object();
    // The email and password have to match those given in the registration just above. Each caller
    // brings its own email and tax number, which is what makes the baseline's company a different
    // one.
    login["email"] = email;
    login["password"] = "Gizli-Parola-1";
    const Json session = test::awaitTask(api.post(QStringLiteral("/auth/login"), login), kLongWait).json();
    return session["access_token"].get<QString>();
}

Json control(const char *name, Json args = Json::object())
{
    // Control calls go to the origin, not to the base address the program's API uses; "reset"
    // becomes /__control/reset.
    ApiClient api(cloud().origin());
    return test::awaitTask(api.post(QStringLiteral("/__control/") + QLatin1String(name), std::move(args)),
                           kLongWait)
            .json();
}

Json received(const char *path)
{
    // The cloud keeps the requests it was sent; the path picks those of one endpoint, and the
    // caller gets its own copy of the list.
    Json args = Json::object();
    args["path"] = path;
    return control("received", args)["requests"];
}

// A Core Next file of one workstation; its clock moves a millisecond per written event, so the
// events go out in the order they were made.
struct Workstation
{
    // Must stay declared before the database: members are built in this order, so the folder
    // exists when the file is opened, and they are destroyed in reverse, so this struct lets go of
    // the database before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<CoreAppDatabase> database;
    // Also goes into receipt numbers, idempotency keys and the activation id, so sale 5 of one
    // workstation never shares a key with sale 5 of another.
    QString deviceId;

    explicit Workstation(QString device)
        : database(CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db"))))
        , deviceId(std::move(device))
    { }

    std::shared_ptr<SyncV4HttpClient> client(const QString &token) const
    {
        // The token is captured by value, so the client may outlive the caller's string. The
        // activation id is "act-" plus the device id, the same form the sync run's setup uses for
        // B.
        return std::make_shared<SyncV4HttpClient>(
                coreNextSyncBaseAddress(cloud().baseUrl()), QStringLiteral("act-") + deviceId, deviceId,
                [token] { return std::optional<QString>(token); });
    }

    qint64 count(const char *sql) const
    {
        // The query has to name its result n and return a row. COUNT(*) without GROUP BY gives one
        // row even on an empty table, so at(0) holds for the queries used here.
        return database->executor().rawQuery(QString::fromLatin1(sql), {}).at(0)["n"].get<qint64>();
    }
};

// The shop's products and customers as rows; with `events`, each with the event its repository
// writes.
void writeRecords(Workstation &station, ManualClock &clock, bool events)
{
    // One transaction covers all the rows and their events, so set-up pays for one commit instead
    // of thousands, and a failed insert leaves no half-filled shop.
    station.database->writeTransaction(QStringLiteral("bench.records"), [&](DbExecutor &tx) {
        for (int i = 0; i < kProducts; ++i) {
            // Prices run from 500 to 4,400 cents and repeat after 40 products: i = 41 gives 600.
            // sell() works out the same formula for its cart lines, so the two have to change
            // together.
            const qint64 price = 500 + (i % 40) * 100;
            Json row = Json::object();
            row["id"] = productId(i);
            row["barcode"] = QString(QStringLiteral("869") + productId(i));
            row["name"] = QString(QStringLiteral("SENKRON ÜRÜN ") + QString::number(i));
            row["price_cents"] = price;
            row["vat_rate"] = 20;
            row["unit"] = "piece";
            row["sale_type"] = "piece";
            // Far more than the sales take: A's 4,500 sales have 13,500 lines, at most 7 for one
            // product, with at most 3 pieces on a line.
            row["stock_quantity"] = 100'000.0;
            row["updated_at"] = 1;
            tx.insert(QStringLiteral("products"), row, ConflictAlgorithm::abort);
            // Without events the row exists but nothing about it waits to be sent. C is filled
            // this way, so its waiting events come from its sales alone.
            if (!events)
                continue;
            clock.advanceMs(1);
            // The event repeats the row's id, name, price, units and stock, because the receiving
            // workstation builds its product from the event and never sees this row.
            const SyncMutation event = SyncV4PayloadAdapter::buildProductMutation(
                    QString(), 0, crypto::uuidV4(), std::nullopt, 5.0, 20, row["name"].get<QString>(), price,
                    productId(i), QStringLiteral("piece"), 100'000.0, QStringLiteral("piece"), clock.now(), 20);
            tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
        }
        for (int i = 0; i < kCustomers; ++i) {
            Json row = Json::object();
            row["id"] = customerId(i);
            row["name"] = QString(QStringLiteral("SENKRON MÜŞTERİ ") + QString::number(i));
            row["balance_cents"] = 0;
            row["credit_limit_cents"] = 0;
            row["updated_at"] = 1;
            tx.insert(QStringLiteral("customers"), row, ConflictAlgorithm::abort);
            if (!events)
                continue;
            // Customers continue on the same clock as the products, so their events are later than
            // the last product's; the page ranges in the pull benchmark rest on that order.
            clock.advanceMs(1);
            const SyncMutation event = SyncV4PayloadAdapter::buildCustomerMutation(
                    customerId(i), crypto::uuidV4(), false, row["name"].get<QString>(), QStringLiteral("UPSERT"),
                    clock.now());
            tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::abort);
        }
    });
}

// Sales of 3 lines through the checkout; on account to the customers in turn, else in cash.
void sell(Workstation &station, ManualClock &clock, int count, bool onAccount, int offset)
{
    CoreCheckoutUseCase checkout(station.database);
    for (int n = 0; n < count; ++n) {
        clock.advanceMs(1);
        // Numbers the sale across calls for one workstation. A's cash sales take 0 to 2,999 and
        // its account sales start at 3,000; without the offset both calls would produce the same
        // receipt numbers and idempotency keys.
        const int k = offset + n;
        CheckoutRequest request;
        for (int l = 0; l < 3; ++l) {
            // Consecutive sales walk through the products without gaps: sale 0 takes 0, 1, 2 and
            // sale 1 takes 3, 4, 5. Sale 666 takes 1998, 1999 and wraps to 0, so the next round
            // groups the products differently.
            const int p = (k * 3 + l) % kProducts;
            const MoneyCents price(500 + (p % 40) * 100);
            const core_next::ProductEntity product { productId(p), QString(QStringLiteral("869") + productId(p)),
                                                     QStringLiteral("SENKRON ÜRÜN ") + QString::number(p),
                                                     price };
            // The three lines carry 1, 2 and 3 pieces. For sale 0 that is 1 × 500 + 2 × 600 + 3 ×
            // 700 = 3,800 cents.
            request.state.items << CoreCartItem { product, 1 + l, price, MoneyCents(0), false };
        }
        // A sale on account names a customer and has no payment split. A cash sale has one split
        // for the whole total, which is read after the lines are in the cart; taken earlier it
        // would not cover them.
        if (onAccount)
            request.state.selectedCustomer = core_next::CustomerEntity {
                customerId(k % kCustomers), QStringLiteral("SENKRON MÜŞTERİ"), MoneyCents(0), MoneyCents(0)
            };
        else
            request.state.paymentSplits = { { PaymentType::cash, request.state.total(), std::nullopt } };
        request.receiptNo = station.deviceId + QStringLiteral("-RCP-%1").arg(k);
        request.idempotencyKey = station.deviceId + QStringLiteral("-key-%1").arg(k);
        request.actor = kActor;
        checkout.execute(request);
    }
}

// What the first benchmark leaves for the others.
struct Shared
{
    // Belongs to the company A pushed to. C pulls with it too, since a token of another company
    // would not give it A's events.
    QString token;
    // Set after the timed loop, so the pull benchmark can tell that the company's events are on
    // the cloud.
    bool pushed = false;
    std::vector<QByteArray> pushBodies;
    // Seconds for push and pull together; the baseline divides by it to get the program's share.
    double syncedSeconds = 0;
};
Shared &shared()
{
    static Shared state;
    return state;
}

void BM_CoreNextPushPull(benchmark::State &state)
{
    Shared &s = shared();
    s.token = signUp("bench-cn-a@example.com", "5555555555");
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    ScopedClock scoped(clock);
    Workstation a(QStringLiteral("bench-cn-a"));
    Workstation b(QStringLiteral("bench-cn-b"));
    writeRecords(a, *clock, true);
    // Cash sales are made before the account sales, both after the records, so A's clock puts
    // products, customers and sales in that order.
    sell(a, *clock, kCashSales, false, 0);
    sell(a, *clock, kCreditSales, true, kCashSales);
    // Counted before the first push, as afterwards the events are no longer pending. Set against
    // the "synced" counter it shows whether all of them went out.
    const qint64 waiting = a.count("SELECT COUNT(*) AS n FROM sync_events WHERE sync_state = 'PENDING'");
    control("reset");
    for (auto _ : state) {
        // Built before the clock is read, so making the HTTP client is not part of the measured
        // time.
        SyncV4OutboxProcessor outbox(a.database, a.client(s.token));
        std::vector<double> pushMs;
        const auto start = Clock::now();
        // The number of pushes is fixed, 100 batches of 100, and the loop does not ask whether
        // events are left; the "synced" counter tells.
        for (int push = 0; push < 100; ++push) {
            const auto begun = Clock::now();
            const OutboxProcessResult result = test::awaitTask(outbox.processOutbox(), kLongWait);
            pushMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            if (result.error)
                throw std::runtime_error("push failed: " + result.error->toStdString());
        }
        // Splits the time: up to here is push_ms, from here to the end pull_ms. Filling in B's
        // setup falls into the second part.
        const auto middle = Clock::now();
        CoreNextSyncRunSetup setup;
        setup.apiBase = cloud().baseUrl();
        setup.deviceActivationId = QStringLiteral("act-") + b.deviceId;
        setup.deviceId = b.deviceId;
        // B signs in with A's token and differs by device id, which puts both in one company and
        // lets B receive what A sent.
        setup.accessToken = [token = s.token] { return std::optional<QString>(token); };
        setup.database = b.database;
        test::awaitTask(runCoreNextSync(setup), kLongWait);
        const auto end = Clock::now();
        s.syncedSeconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(s.syncedSeconds);
        state.counters["push_ms"] = std::chrono::duration<double, std::milli>(middle - start).count();
        state.counters["pull_ms"] = std::chrono::duration<double, std::milli>(end - middle).count();
        // Has to be read before the sort below, which loses the order of the pushes.
        state.counters["push_first_ms"] = pushMs.front();
        std::sort(pushMs.begin(), pushMs.end());
        // With 100 values this is the element at index 50, the upper of the two middle ones.
        state.counters["push_median_ms"] = pushMs[pushMs.size() / 2];
        state.counters["push_max_ms"] = pushMs.back();
    }
    s.pushed = true;
    state.counters["events"] = double(waiting);
    state.counters["synced"]
            = double(a.count("SELECT COUNT(*) AS n FROM sync_events WHERE sync_state = 'SYNCED'"));
    state.counters["events_per_s"] = double(waiting) / s.syncedSeconds;
    state.counters["b_products"] = double(b.count("SELECT COUNT(*) AS n FROM products"));
    state.counters["b_customers"] = double(b.count("SELECT COUNT(*) AS n FROM customers"));
    // Rows with a product id hold a quantity change for that product; leaving them out keeps one
    // sale from being counted once per line.
    state.counters["b_sales_applied"] = double(
            b.count("SELECT COUNT(*) AS n FROM sync_applied_events WHERE product_id IS NULL"));
    // The baseline replays what the cloud received from A. A body recorded as text is taken as it
    // is, one recorded as JSON is written out again, so its content is the same though its bytes
    // may differ.
    for (const Json &request : received("/api/v4/sync/push")) {
        const Json &body = request["body"];
        s.pushBodies.push_back(body.is_string() ? QByteArray::fromStdString(body.get<std::string>())
                                                : QByteArray::fromStdString(json::dump(body)));
    }
    state.counters["push_requests"] = double(s.pushBodies.size());
    state.counters["pull_requests"] = double(received("/api/v4/sync/pull").size());
}

// One bare exchange with the client's headers; the answer's body.
QByteArray bareCall(QNetworkAccessManager &http, const QString &url, const QByteArray &token,
                    const QByteArray *body)
{
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("x-sync-protocol-version", "6");
    request.setRawHeader("x-device-activation-id", "act-bench-cn-bare");
    // The device follows the direction, as in the program's exchange: posts go out as A, fetches
    // as B. The pull query in the baseline names the same device.
    request.setRawHeader("x-device-id", body ? "bench-cn-a" : "bench-cn-b");
    request.setRawHeader("Authorization", "Bearer " + token);
    // A null body means GET; otherwise the bytes are posted and must live until the reply is
    // finished, which they do because this function waits for it.
    QNetworkReply *reply = body ? http.post(request, *body) : http.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished will not emit the signal again, and the loop would then
    // never quit.
    if (!reply->isFinished())
        loop.exec();
    // Body, error and message are all taken before the reply is given up, and the throw comes
    // after deleteLater, so a failed call releases its reply as well. Qt also reports HTTP error
    // statuses as an error here.
    const QByteArray answer = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString error = reply->errorString();
    reply->deleteLater();
    if (failed)
        throw std::runtime_error("bare call failed: " + error.toStdString());
    return answer;
}

void BM_CoreNextPushPull_Baseline(benchmark::State &state)
{
    Shared &s = shared();
    if (s.pushBodies.empty()) {
        state.SkipWithError("BM_CoreNextPushPull must run first");
        return;
    }
    // The bodies carry the same event ids A already sent, so they go to a newly registered company
    // and not to A's.
    const QByteArray token = signUp("bench-cn-bare@example.com", "6666666666").toUtf8();
    QNetworkAccessManager http;
    const QString base = coreNextSyncBaseAddress(cloud().baseUrl());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const QByteArray &body : s.pushBodies)
            bareCall(http, base + QStringLiteral("/push"), token, &body);
        qint64 cursor = 0;
        int pages = 0;
        qint64 changes = 0;
        // 50 pages of 200 are exactly the 10,000 events, so a full run ends by count without one
        // more request that would come back empty.
        for (int page = 0; page < 50; ++page) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("cursor"), QString::number(cursor));
            query.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
            query.addQueryItem(QStringLiteral("device_activation_id"), QStringLiteral("act-bench-cn-bare"));
            query.addQueryItem(QStringLiteral("device_id"), QStringLiteral("bench-cn-b"));
            // Reading the answer is inside the measured time because the next request needs its
            // cursor.
            const Json answer = *json::parse(
                    bareCall(http, base + QStringLiteral("/pull?") + query.toString(QUrl::FullyEncoded), token,
                             nullptr)
                            .toStdString());
            // Fewer events than expected end the loop here, and the "pages" and "changes" counters
            // show it.
            if (answer["changes"].empty())
                break;
            ++pages;
            changes += qint64(answer["changes"].size());
            cursor = answer["next_cursor"].get<qint64>();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["pages"] = pages;
        state.counters["changes"] = double(changes);
    }
    state.counters["push_requests"] = double(s.pushBodies.size());
    state.counters["events_per_s"] = 10'000.0 / seconds;
    // The program's exchange against this one, in per cent of the bare throughput.
    state.counters["program_share_pct"] = 100.0 * seconds / s.syncedSeconds;
}

// The pull's statements that read more than one row, as the pull and its delta queries run them.
std::vector<std::pair<const char *, QString>> pullStatements()
{
    // These are copies of the statements, apart from the customer condition, which comes from the
    // schema definitions. When the sync code changes a query the copy has to follow, or the plan
    // printed is that of another statement.
    return {
        { "waiting events",
          QStringLiteral("SELECT entity_type, entity_id FROM sync_events WHERE sync_state IN ('PENDING', "
                         "'TRANSIENT_ERROR')") },
        { "customer delta",
          QStringLiteral("SELECT e.entity_type, e.payload_json, e.sync_state, e.base_revision, e.client_timestamp, "
                         "EXISTS (SELECT 1 FROM sync_events s WHERE s.entity_type = 'sale' AND s.entity_id = "
                         "e.group_id) AS of_sale FROM sync_events e WHERE ")
                  + CoreSchemaDefinitions::customerEventCondition(QStringLiteral("e")) },
        { "product sold quantity",
          QStringLiteral("SELECT si.quantity, p.sale_type, p.unit, e.sync_state, e.base_revision, e.client_timestamp "
                         "FROM sale_items si JOIN sync_events e ON e.entity_type = 'sale' AND e.entity_id = "
                         "si.sale_id LEFT JOIN products p ON p.id = si.product_id WHERE si.product_id = ?") },
        { "product applied quantity",
          QStringLiteral("SELECT TOTAL(quantity_delta) AS d FROM sync_applied_events WHERE product_id = ? AND "
                         "revision > ?") },
        { "conflict release",
          QStringLiteral("UPDATE sync_events SET sync_state = 'PENDING', base_revision = ?, attempts = 0, "
                         "last_error = NULL WHERE entity_type = ? AND entity_id = ? AND sync_state = 'CONFLICT'") },
        { "sale by key", QStringLiteral("SELECT id FROM sales WHERE idempotency_key = ? LIMIT 1") },
        { "outbox batch",
          QStringLiteral("SELECT e.* FROM sync_events e WHERE e.sync_state IN ('PENDING', 'TRANSIENT_ERROR') "
                         "ORDER BY COALESCE((SELECT MIN(g.client_timestamp) FROM sync_events g WHERE g.group_id = "
                         "e.group_id), e.client_timestamp), COALESCE(e.group_id, e.event_id), e.causal_sequence, "
                         "e.client_timestamp LIMIT 100") },
    };
}

void printPlans(SQLite::Database &db)
{
    // Goes to stderr, which keeps the plans out of results written to stdout.
    std::fprintf(stderr, "\nQuery plans on the pulling workstation's file (5,000 events waiting):\n");
    for (const auto &[name, sql] : pullStatements()) {
        std::fprintf(stderr, "  %s:\n", name);
        // EXPLAIN QUERY PLAN describes the statement without running it, so the UPDATE in the list
        // changes nothing and the parameters can stay unbound.
        SQLite::Statement plan(db, "EXPLAIN QUERY PLAN " + sql.toStdString());
        // SQLite gives id, parent, an unused column and the description; column 3 is the
        // description.
        while (plan.executeStep())
            std::fprintf(stderr, "    %s\n", plan.getColumn(3).getText());
    }
    std::fflush(stderr);
}

void BM_CoreNextPullWithPending(benchmark::State &state)
{
    Shared &s = shared();
    if (!s.pushed) {
        state.SkipWithError("BM_CoreNextPushPull must run first");
        return;
    }
    // Two hours after A's start. A's events span 8.5 seconds from 9:00, one millisecond per record
    // or sale, so C's sales are later than everything it pulls.
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(11, 0)));
    ScopedClock scoped(clock);
    Workstation c(QStringLiteral("bench-cn-c"));
    writeRecords(c, *clock, false);
    // The offset is a multiple of both record counts, so the sales begin at product 0 and customer
    // 0. Their 7,500 lines touch each product 3 or 4 times, and 2,500 sales reach all 2,000
    // customers, the first 500 twice; no pulled product or customer is without waiting sales.
    sell(c, *clock, kPendingCreditSales, true, 100'000);
    const qint64 waiting = c.count("SELECT COUNT(*) AS n FROM sync_events WHERE sync_state = 'PENDING'");
    for (auto _ : state) {
        auto ingestion = std::make_shared<SyncV4PullIngestionService>(c.database, c.deviceId);
        SyncV4PullWorker worker(c.client(s.token), ingestion, 200, 3);
        std::vector<double> pageMs;
        qint64 cursor = 0;
        int changes = 0;
        const auto start = Clock::now();
        // One page per call, with the cursor handed on by hand, because a whole sync run could not
        // be timed page by page.
        for (int page = 0; page < 50; ++page) {
            const auto begun = Clock::now();
            const PullBatchResult batch = test::awaitTask(worker.pullSingleBatch(cursor), kLongWait);
            pageMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            if (!batch.success)
                throw std::runtime_error("pull failed: " + batch.error.toStdString());
            changes += batch.received;
            cursor = batch.cursor;
            if (!batch.moreAvailable)
                break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Keeps the pages in the order they were pulled; the means by kind below need it, while
        // median and maximum need the sorted list.
        const std::vector<double> inOrder = pageMs;
        std::sort(pageMs.begin(), pageMs.end());
        double total = 0;
        for (double ms : pageMs)
            total += ms;
        state.counters["pages"] = double(pageMs.size());
        state.counters["changes"] = changes;
        state.counters["page_mean_ms"] = total / double(pageMs.size());
        state.counters["page_median_ms"] = pageMs[pageMs.size() / 2];
        state.counters["page_max_ms"] = pageMs.back();
        // Products come first, then customers, then sales: pages 1-10, 11-20 and 21-50.
        const auto meanOf = [&](std::size_t from, std::size_t to) {
            double sum = 0;
            // A pull that ended early has fewer pages. With 15 of them the customer mean covers
            // pages 11 to 15, and the sale range is empty and gives 0 instead of a division by
            // zero.
            to = std::min(to, inOrder.size());
            for (std::size_t i = from; i < to; ++i)
                sum += inOrder[i];
            return to > from ? sum / double(to - from) : 0.0;
        };
        state.counters["product_page_ms"] = meanOf(0, 10);
        state.counters["customer_page_ms"] = meanOf(10, 20);
        state.counters["sale_page_ms"] = meanOf(20, 50);
    }
    state.counters["pending"] = double(waiting);
    // Compared with "pending", this shows whether pulling left C's own events waiting.
    state.counters["still_pending"]
            = double(c.count("SELECT COUNT(*) AS n FROM sync_events WHERE sync_state = 'PENDING'"));

    // Each delta query alone, averaged over 200 records.
    const auto perCall = [&](auto &&call) {
        // The time includes opening and committing the transaction, spread over the 200 calls, so
        // the figure is slightly above the bare query.
        const auto begun = Clock::now();
        c.database->writeTransaction(QStringLiteral("bench.delta"), [&](DbExecutor &tx) {
            // Different ids are asked for, not one id 200 times. Each of these customers has two
            // waiting sales on C and each of these products four sale lines.
            for (int i = 0; i < 200; ++i)
                call(tx, i);
        });
        return std::chrono::duration<double, std::milli>(Clock::now() - begun).count() / 200.0;
    };
    state.counters["customer_delta_ms"] = perCall([](DbExecutor &tx, int i) {
        // The result is used for nothing else; DoNotOptimize keeps the compiler from treating it
        // as dead.
        benchmark::DoNotOptimize(SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(
                tx, customerId(i), 1, QStringLiteral("2026-12-16T08:00:00.000Z")));
    });
    state.counters["sold_qty_ms"] = perCall([](DbExecutor &tx, int i) {
        benchmark::DoNotOptimize(SyncV4UnreflectedDeltaHelper::calculateUnreflectedSoldQty(
                tx, productId(i), 1, QStringLiteral("2026-12-16T08:00:00.000Z")));
    });
    // Runs while C's file is still open and after the pull, so the plans are made against the
    // filled tables.
    printPlans(c.database->targetDb());
}

// Registration order is run order, and this one has to come first: it fills the shared state,
// without which the other two skip with an error. One iteration is all the set-up allows, since
// the waiting events are made once outside the loop and a second pass would find none left to
// send. Manual time leaves that set-up out of the result.
BENCHMARK(BM_CoreNextPushPull)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CoreNextPushPull_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CoreNextPullWithPending)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
} // namespace korvane
