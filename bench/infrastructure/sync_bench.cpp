// The legacy sync cycle against the loopback cloud, beside bare HTTP doing the same exchanges:
//   BM_SyncPushPull: workstation A's cycle pushes 10,000 outbox rows (2,000 products, 2,000
//   customers, 3,000 cash sales of 3 lines with their 3,000 ledger rows) in 100 batches, then
//   workstation B's cycle pulls and applies them in 50 pages, both on a shop of 5,000 customers
//   and 200,000 ledger rows, so the balance correction of every page counts;
//   BM_SyncPushPull_Baseline: the same 100 JSON batches posted for another company and its 50
//   pages fetched back through a bare QNetworkAccessManager, no database work;
//   BM_RecoveryPass: the every-cycle recovery pass on the cached ~210 MB shop with everything
//   synchronised (it runs every 15 s on the GUI thread);
//   BM_BootstrapApply: that shop's records as one bootstrap page applied to an empty database.
#include "legacy_workload.h"

#include "config/device_manager.h"
#include "domain/models/customer_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/sale_item_input.h"
#include "infrastructure/auth/device_activation_service.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sales/sales_service.h"
#include "infrastructure/sync_v4/sync_batch_application.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "infrastructure/sync_v4/sync_recovery_passes.h"
#include "infrastructure/sync_v4/sync_v4_service.h"
#include "platform/async/timer_source.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/sales/sales_service_providers.h"
#include "support/cloud_double_process.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// The sales use 3,000 * 3 = 9,000 lines over 2,000 products, so products 0 to 999 are sold five
// times and the others four times.
constexpr int kProducts = 2'000;
constexpr int kCustomers = 2'000;
constexpr int kSales = 3'000;

// Turns the event loop until `task` ends; its result, or its failure rethrown.
template<typename T>
T await(QCoro::Task<T> task)
{
    // These locals are written by the coroutine below through references. They stay valid because
    // this function does not return before the coroutine has set `done`.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    // The lambda captures nothing and takes what it needs as parameters: those live in the
    // coroutine frame, while captures would die with the temporary lambda at its first suspension.
    [](QCoro::Task<T> t,
       std::optional<T> &into,
       std::exception_ptr &failed,
       bool &finished,
       QEventLoop &waiting) -> QCoro::Task<> {
        try {
            into.emplace(co_await t);
        } catch (...) {
            // The exception is kept here and thrown again in the caller's own stack once the loop
            // has ended.
            failed = std::current_exception();
        }
        // The flag is set before quit() because a task that never suspends ends before the loop
        // runs, where quit() has no effect. The check of `done` below then skips exec(), which
        // would otherwise wait for good.
        finished = true;
        waiting.quit();
    }(std::move(task), value, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    // With no error the value has been set, so it can be taken without a check. T cannot be void
    // here.
    return std::move(*value);
}

// 5,000 customers, 40,000 sales of 3 lines and 200,000 ledger rows: 24,000 from the sales, the
// rest a long account history of the first 500 customers.
QString syncShopFile()
{
    return bench::cachedFile(QStringLiteral("legacy_v63_sync_shop_g1.db"), [](const QString &path) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        DatabaseOpening::onCreate(db);
        db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
        bench::fillShop(db, { 2'000, 5'000, 40'000, 3 });
        std::vector<std::string> ids;
        // The ordering makes the choice of the 500 customers repeatable, and the customer with an
        // empty id is left out.
        SQLite::Statement select(db,
                                 "SELECT id FROM customers WHERE id != '' ORDER BY id LIMIT 500");
        while (select.executeStep())
            ids.push_back(select.getColumn(0).getString());
        // One transaction spans the whole history of 500 * 352 = 176,000 rows, which with the
        // 24,000 from the sales makes 200,000. The customer's index in the prefix keeps the
        // prefixes of two customers apart.
        SQLite::Transaction tx(db);
        for (std::size_t i = 0; i < ids.size(); ++i)
            bench::addAccountHistory(
                    db, ids[i], "trans-sync-bench-" + std::to_string(i) + "-", 352);
        tx.commit();
    });
}

// The loopback cloud with its test control, started once for the run.
test::CloudDoubleProcess &cloud()
{
    // A function static, so the benchmarks share one process. Whether it is running is checked on
    // each call, and a failure surfaces as an exception rather than as failed requests later.
    static test::CloudDoubleProcess instance;
    if (!instance.isRunning())
        throw std::runtime_error("the cloud double did not start");
    return instance;
}

// A registered company's owner signed in on `api`; the company's id.
QString signUp(ApiClient &api, const char *email, const char *taxNumber)
{
    // The account has to exist before the login that follows with the same email and password.
    // Each caller passes its own email and tax number, which gives the baseline a company apart
    // from the one of the two workstations.
    await(api.post(QStringLiteral("/auth/register"),
                   test::ownerRegistration(email, "Gizli-Parola-1", "Bench Market", taxNumber)));
    Json login = Json::object();
    login["email"] = email;
    login["password"] = "Gizli-Parola-1";
    const Json session = await(api.post(QStringLiteral("/auth/login"), login)).json();
    // The token stays on `api`, so the activation and sync calls made later through the same
    // client are signed in.
    api.setJwtToken(session["access_token"].get<QString>());
    return session["user"]["company_id"].get<QString>();
}

// One workstation: a copy of the sync shop, preferences with its device and activation, and
// the once-only recovery passes done (the shop is synchronised).
struct Station
{
    // Members are destroyed in reverse order, and the order here relies on it: the service goes
    // before the database, timers and preferences it uses, and the directory is removed last,
    // after the database file has been closed.
    QTemporaryDir dir;
    InMemoryPreferences prefs;
    ManualTimerSource timers;
    std::unique_ptr<LegacyDatabase> database;
    std::unique_ptr<SyncV4Service> service;
    QString companyId;

    Station(ApiClient &api, const QString &company, const QString &deviceId)
        : companyId(company)
    {
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        // Each station works on its own copy, so neither the cached file nor the other station
        // sees its writes.
        if (!QFile::copy(syncShopFile(), path))
            throw std::runtime_error("cannot copy the sync shop");
        database = std::make_unique<LegacyDatabase>(path);
        // The id has to be in the preferences before the activation is requested, since
        // DeviceManager works from them. Two stations of one company differ by this id.
        prefs.setString(DeviceManager::deviceIdKey(), deviceId);
        DeviceManager devices(prefs);
        await(DeviceActivationService::ensureActivation(api, devices, companyId));
        for (const char *once : { "sync_v4_legacy_snapshot_v1",
                                  "sync_v4_unsynced_product_recovery_v1",
                                  "v4_order_status_catchup_sync_v3" })
            prefs.setBool(QLatin1String(once), true);
        prefs.setInt(QStringLiteral("sync_v4_company_version"), 1'000'000);
        DbGatewayImpl(*database).rawUpdate(
                QStringLiteral("UPDATE settings SET business_name = 'Bench'"));
        QDir(dir.path()).mkpath(QStringLiteral("product_images"));
        SyncV4Options options;
        // The options point at members of this object and the lambda captures `this`, so a Station
        // must stay at its address for as long as the service lives.
        options.preferences = &prefs;
        options.timers = &timers;
        options.companyId = [this] {
            return companyId;
        };
        options.supportDirectory = dir.path();
        service = std::make_unique<SyncV4Service>(
                api, *database, nullptr, std::function<QCoro::Task<void>()>(), options);
    }

    SyncV4Result cycle()
    {
        // Runs one whole cycle to its end on this thread. A cycle with errors throws, so a partly
        // failed exchange does not end up as a measured time.
        SyncV4Result result = await(service->sync());
        if (!result.success())
            throw std::runtime_error("cycle failed: " + result.errors.join(u'\n').toStdString());
        return result;
    }
};

// The 10,000 rows through the program's repositories and sale engine, in one transaction.
void writeOutbox(Station &station)
{
    // The deleters do nothing because the station keeps ownership; the pointers only satisfy the
    // providers' types. The container is local to this function and so ends before the station
    // does.
    auto db = std::shared_ptr<LegacyDatabase>(station.database.get(), [](LegacyDatabase *) {});
    auto prefs = std::shared_ptr<Preferences>(&station.prefs, [](Preferences *) {});
    // With these two overrides the repositories and the sale service read below work on the
    // station's database and preferences.
    Container box({ databaseProvider.overrideWithValue(db),
                    sharedPreferencesProvider.overrideWithValue(prefs) });
    auto gateway = box.read(dbGatewayProvider);
    auto products = box.read(productRepositoryProvider);
    auto customers = box.read(customerRepositoryProvider);
    auto sales = box.read(salesServiceProvider);
    // Products are created before the sales that name them. Grouping the writes in one transaction
    // also avoids a commit for each of the 7,000 calls.
    gateway->transaction([&] {
        for (int i = 0; i < kProducts; ++i) {
            ProductEntity product;
            // The number is padded to five digits, as in p-sync-00007, and the sale lines below
            // build their product ids in the same way.
            product.id = QStringLiteral("p-sync-%1").arg(i, 5, 10, QLatin1Char('0'));
            product.name = QStringLiteral("SENKRON ÜRÜN ") + QString::number(i);
            product.price = 5.0 + i % 40;
            // At most five units of a product are sold, so a stock of 1,000 does not run out.
            product.quantity = Number(qint64(1'000));
            products->create(product);
        }
        for (int i = 0; i < kCustomers; ++i) {
            CustomerEntity customer;
            customer.id = QStringLiteral("c-sync-%1").arg(i, 5, 10, QLatin1Char('0'));
            customer.name = QStringLiteral("SENKRON MÜŞTERİ ") + QString::number(i);
            customers->create(customer);
        }
        for (int i = 0; i < kSales; ++i) {
            QList<SaleItemInput> items;
            double total = 0;
            for (int l = 0; l < 3; ++l) {
                SaleItemInput item;
                item.productId = QStringLiteral("p-sync-%1")
                                         .arg((i * 3 + l) % kProducts, 5, 10, QLatin1Char('0'));
                item.productName = QStringLiteral("SENKRON ÜRÜN");
                item.quantity = 1;
                item.saleQuantity = 1;
                item.unitPrice = 5.0 + ((i * 3 + l) % kProducts) % 40;
                total += item.unitPrice;
                items.append(item);
            }
            // Each line has a quantity of one, so the total is the plain sum of the prices: sale 0
            // comes to 5 + 6 + 7 = 18. The number in the third argument keeps that text different
            // for each sale.
            sales->createSale(QStringLiteral("Kasiyer"),
                              QString(),
                              QStringLiteral("sync-bench-") + QString::number(i),
                              items,
                              QStringLiteral("cash"),
                              0.0,
                              total);
        }
    });
}

// `api` must be a client made on the cloud's origin, as the control paths hang there and not under
// the base URL the sync uses.
Json control(ApiClient &api, const char *name, Json args = Json::object())
{
    return await(api.post(QStringLiteral("/__control/") + QLatin1String(name), std::move(args)))
            .json();
}

// What our run leaves for the baseline: the bodies A pushed.
std::vector<QByteArray> &pushedBodies()
{
    // Filled after the timed loop of BM_SyncPushPull and read by BM_SyncPushPull_Baseline, which
    // therefore has to run second and in the same process.
    static std::vector<QByteArray> bodies;
    return bodies;
}

void BM_SyncPushPull(benchmark::State &state)
{
    // Two clients, because the sync calls go to the base URL and the control calls to the origin.
    // Both are declared before the stations and so outlive them.
    ApiClient api(cloud().baseUrl());
    ApiClient controlApi(cloud().origin());
    const QString company = signUp(api, "bench-a@example.com", "3333333333");
    Station a(api, company, QStringLiteral("bench-a"));
    Station b(api, company, QStringLiteral("bench-b"));
    // Both hold a cursor first, so the timed cycles page instead of bootstrapping.
    a.cycle();
    b.cycle();
    // Written after the first cycles, so that these rows are still waiting in the outbox when the
    // timed cycle of A begins.
    writeOutbox(a);
    control(controlApi, "reset");
    for (auto _ : state) {
        const auto start = Clock::now();
        // A has to finish before B starts, since B pulls what A has just pushed. The shared middle
        // time stamp splits the total into the two cycle counters.
        const SyncV4Result pushed = a.cycle();
        const auto middle = Clock::now();
        const SyncV4Result pulled = b.cycle();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["pushed"] = pushed.synced;
        state.counters["pulled"] = pulled.pulled;
        state.counters["push_cycle_ms"]
                = std::chrono::duration<double, std::milli>(middle - start).count();
        state.counters["pull_cycle_ms"]
                = std::chrono::duration<double, std::milli>(end - middle).count();
    }
    Json path = Json::object();
    path["path"] = "/api/v4/sync/push";
    // The requests are fetched from the cloud after the loop, so collecting them costs no measured
    // time.
    const Json pushes = control(controlApi, "received", path);
    for (const Json &request : pushes["requests"]) {
        // Pushes that carry no mutations, or whose body does not parse, are left out, both from
        // the replay and from the push_requests counter. The text is kept as it was received.
        const std::optional<Json> body = json::parse(request["body"].get<std::string>());
        if (body && body->is_object() && !(*body)["mutations"].empty())
            pushedBodies().push_back(QByteArray::fromStdString(request["body"].get<std::string>()));
    }
    path["path"] = "/api/v4/sync/pull";
    state.counters["push_requests"] = double(pushedBodies().size());
    state.counters["pull_requests"]
            = double(control(controlApi, "received", path)["requests"].size());
}

// One bare request; the answer's body.
QByteArray bareCall(QNetworkAccessManager &http,
                    const QString &url,
                    const QByteArray &token,
                    const QByteArray *body)
{
    // A null `body` makes this a GET, otherwise the body is posted. The call blocks in its own
    // event loop until the reply has finished, so requests go out strictly one after another.
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setRawHeader("x-sync-protocol-version", "6");
    request.setRawHeader("x-app-version", "1.0.0");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nullptr;
    if (body) {
        // A fresh key for each post, so that no batch is taken for a repeat of an earlier one.
        request.setRawHeader("Idempotency-Key",
                             QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        reply = http.post(request, *body);
    } else {
        reply = http.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The answer is read before the reply is handed to deleteLater(). A network or HTTP error
    // throws instead of returning a body.
    const QByteArray answer = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error("bare call failed: " + reply->errorString().toStdString());
    reply->deleteLater();
    return answer;
}

void BM_SyncPushPull_Baseline(benchmark::State &state)
{
    ApiClient api(cloud().baseUrl());
    const QString company = signUp(api, "bench-bare@example.com", "4444444444");
    InMemoryPreferences prefs;
    // The same device id that station A had, whose bodies are sent again below.
    prefs.setString(DeviceManager::deviceIdKey(), QStringLiteral("bench-a"));
    DeviceManager devices(prefs);
    const QString activation
            = await(DeviceActivationService::ensureActivation(api, devices, company));
    const QByteArray token = api.jwtToken().value_or(QString()).toUtf8();
    // The same batches, under this company's activation.
    std::vector<QByteArray> bodies;
    for (const QByteArray &pushed : pushedBodies()) {
        // The body parsed once already when it was collected, so the result is taken without a
        // check. The activation in it belongs to the other company and is replaced; this rewriting
        // happens before the clock starts.
        Json body = *json::parse(pushed.toStdString());
        body["device_activation_id"] = activation;
        bodies.push_back(QByteArray::fromStdString(json::dump(body)));
    }
    // One manager serves the whole run, so its connections can be reused between requests.
    QNetworkAccessManager http;
    const QString push = cloud().origin() + QStringLiteral("/api/v4/sync/push");
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const QByteArray &body : bodies)
            bareCall(http, push, token, &body);
        qint64 cursor = 0;
        int pages = 0;
        // Pages are fetched until one comes back empty, each starting at the cursor the previous
        // one gave. With 10,000 changes and 200 a page that is 50 pages and a 51st, empty request,
        // which is timed but not counted in `pages`.
        for (;;) {
            const QString url = cloud().origin()
                    + QStringLiteral(
                              "/api/v4/sync/"
                              "pull?cursor=%1&limit=200&device_activation_id=%2&device_id=bench-b")
                              .arg(cursor)
                              .arg(activation);
            // Parsing the page falls inside the measured time; it is needed to find the next
            // cursor.
            const Json page = *json::parse(bareCall(http, url, token, nullptr).toStdString());
            if (page["changes"].empty())
                break;
            ++pages;
            cursor = page["next_cursor"].get<qint64>();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["pages"] = pages;
    }
    state.counters["push_requests"] = double(bodies.size());
}

// The cached large shop, synchronised, with an empty outbox.
struct LargeShop
{
    // Declared before the database, so the file is closed before the directory is removed. The
    // shop is copied here, which keeps the passes from changing the cached file.
    QTemporaryDir dir;
    std::unique_ptr<LegacyDatabase> database;
    LargeShop()
    {
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        if (!QFile::copy(bench::largeShopFile(), path))
            throw std::runtime_error("cannot copy the large shop");
        database = std::make_unique<LegacyDatabase>(path);
    }
};

void BM_RecoveryPass(benchmark::State &state)
{
    LargeShop shop;
    DbGatewayImpl gateway(*shop.database);
    // One pass runs untimed first, so whatever it changes on a fresh copy is done and the loop
    // measures the pass as it repeats.
    SyncRecoveryPasses::recoverUnsyncedAndRejectedEntities(gateway);
    for (auto _ : state)
        SyncRecoveryPasses::recoverUnsyncedAndRejectedEntities(gateway);
    // The number of outbox rows left after the passes, which shows whether they queued anything
    // for the cloud.
    state.counters["outbox"]
            = double(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sync_outbox_v4"))
                             .at(0)["n"]
                             .get<qint64>());
}

// The shop's records as the cloud's bootstrap gives them: the newest change of every record.
std::vector<Json> bootstrapOf(DbGateway &gateway)
{
    std::vector<Json> changes;
    qint64 revision = 0;
    // Adds one change and numbers it. Revisions start at 1 and run on across the kinds, so the
    // last one equals the number of changes, which BM_BootstrapApply relies on.
    const auto add = [&](const char *kind, Json payload) {
        Json change = Json::object();
        change["revision"] = ++revision;
        change["mutation_id"] = QStringLiteral("m-boot-%1").arg(revision);
        change["device_id"] = "bench-device";
        change["entity_type"] = kind;
        // The id is copied out of the payload here, before the payload is moved into the change
        // below.
        change["entity_id"] = payload["id"];
        change["operation"] = "UPSERT";
        change["created_at"] = "2026-12-15T05:26:48.040Z";
        change["payload"] = std::move(payload);
        changes.push_back(std::move(change));
    };
    // Products and customers come before the sales, and the ledger rows last, so a record follows
    // those it may refer to. The rows are moved out because the query result is a temporary used
    // just once.
    for (Json &row : gateway.rawQuery(QStringLiteral("SELECT * FROM products")))
        add("product", std::move(row));
    for (Json &row : gateway.rawQuery(QStringLiteral("SELECT * FROM customers WHERE id != ''")))
        add("customer", std::move(row));
    // The sale lines are read once and grouped by sale id, which saves a query for each of the
    // sales.
    std::map<std::string, Json> items;
    for (Json &line : gateway.rawQuery(QStringLiteral("SELECT * FROM sale_items"))) {
        Json &list = items[line["sale_id"].get<std::string>()];
        // Looking up a new sale id inserts a null value, which has to become an array before the
        // first line is appended.
        if (list.is_null())
            list = Json::array();
        list.push_back(std::move(line));
    }
    for (Json &row : gateway.rawQuery(QStringLiteral("SELECT * FROM sales"))) {
        // The lines are put into the row before add() moves it away, so they travel inside the
        // sale's payload.
        row["items"] = std::move(items[row["id"].get<std::string>()]);
        add("sale", std::move(row));
    }
    for (Json &row : gateway.rawQuery(QStringLiteral("SELECT * FROM financial_transactions")))
        add("financial_transaction", std::move(row));
    return changes;
}

void BM_BootstrapApply(benchmark::State &state)
{
    std::vector<Json> changes;
    {
        // The inner scope closes the large shop and removes its copy before the timed part; the
        // changes live on in memory.
        LargeShop shop;
        DbGatewayImpl gateway(*shop.database);
        changes = bootstrapOf(gateway);
    }
    for (auto _ : state) {
        // Creating the empty database is kept out of the measurement. Each iteration gets a new
        // directory and file, so no record is already there when the changes are applied.
        state.PauseTiming();
        QTemporaryDir dir;
        LegacyDatabase empty(dir.filePath(QStringLiteral("korvane_pos.db")));
        // A first query while the clock is stopped, so that work the database may leave until its
        // first use is not counted.
        DbGatewayImpl(empty).rawQuery(QStringLiteral("SELECT 1"));
        QSet<QString> kinds;
        state.ResumeTiming();
        // The whole shop goes in as a single batch. The third argument is the number of changes,
        // which is also the highest revision bootstrapOf() gave out.
        const SyncBatchOutcome outcome = SyncBatchApplication::applyChangeBatchWithQuarantine(
                empty, changes, qint64(changes.size()), kinds, SyncQuarantineV4::sourceBootstrap);
        // The two counters show how the batch was split, so a fast run that set many records aside
        // can be told from one that applied them.
        state.counters["applied"] = outcome.applied;
        state.counters["quarantined"] = outcome.quarantined;
    }
    state.counters["changes"] = double(changes.size());
}

// The order of these lines matters, as benchmarks run in the order they are registered and the
// baseline needs the bodies left by the first. One iteration is fixed because the outbox is filled
// once, and manual time takes the value set in the loop.
BENCHMARK(BM_SyncPushPull)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SyncPushPull_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// The pass works on an already settled shop and can be repeated at will, so it runs for at least
// two seconds instead of a fixed count.
BENCHMARK(BM_RecoveryPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BootstrapApply)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace korvane
