// The e-Archive quick path beside the bare HTTP it stands on, both against the loopback portal
// served in the same event loop:
//   BM_GibQuickPath: a fresh client signs in and one sale's draft goes up through the invoice
//   service (its record fixed before the upload, saved with its outbox row after);
//   BM_GibQuickPath_Baseline: the same two form bodies (sign-in, then the draft under the token
//   it gave) posted through a bare QNetworkAccessManager with the same headers;
//   BM_GibQuickPath_StoredBaseline: those posts with the stores the program must make around
//   them in bare SQL: the record before the upload and again with its outbox row after, each
//   commit on disk.
#include "http_double/http_server.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/earchive/gib_earsiv_client.h"
#include "infrastructure/earchive/gib_invoice_service.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "platform/clock/clock.h"
#include "portal_double/portal_service.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

// Passed to awaitTask with each upload of the quick path; 60000 ms is one minute.
constexpr int kEarchiveBenchWaitMs = 60000;

// One portal per benchmark call, so its draft count starts at zero and can be compared with the
// rounds run. The request handler captures this, so the object has to stay where it was built.
struct EarchiveBenchPortal
{
    EarchiveBenchPortal()
        : server([this](const http_double::HttpRequest &request) { return service.handle(request); },
                 [](const http_double::HttpRequest &, QTcpSocket *) {
                     // Whatever reaches this second handler is answered with a 400 and an empty
                     // object; the form posts of the benchmarks go to service.handle above.
                     return std::optional(http_double::HttpResponse::json(400, Json::object()));
                 })
    {
        // The sign-ins of all three benchmarks use this same user and password, so a change here
        // has to be made there too.
        service.addUser(QStringLiteral("kasa01"), QStringLiteral("Gizli+1"));
        // Port 0 lets the system pick a free port, so the addresses below can be written only
        // after listen has succeeded.
        if (!server.listen(0))
            throw std::runtime_error("the portal double cannot listen");
        settings.productionBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        // Both addresses lead to the loopback portal, so the client's choice between production
        // and test cannot send a draft elsewhere.
        settings.testBaseUrl = settings.productionBaseUrl;
    }

    // Declared before server, whose handler calls it: members are destroyed in reverse order, so
    // the server goes first and never outlives the service it uses.
    portal_double::PortalService service;
    http_double::HttpServer server;
    GibPortalSettings settings;
    // Shared by the clients that BM_GibQuickPath makes each round, so a fresh client does not mean
    // a fresh network manager.
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

// Five lines whose quantity and price grow together: 1 x 10, 2 x 20, up to 5 x 50. The nets are
// 10, 40, 90, 160 and 250, in all 550. Each benchmark uploads this same list, which keeps their
// times comparable.
QList<GibInvoiceItem> earchiveBenchItems()
{
    QList<GibInvoiceItem> items;
    for (int i = 0; i < 5; ++i) {
        GibInvoiceItem item;
        item.name = QStringLiteral("Ürün %1").arg(i + 1);
        item.quantity = i + 1;
        item.unitPrice = 10.0 * (i + 1);
        item.vatRate = 20;
        items << item;
    }
    return items;
}

struct EarchiveBenchTotals
{
    double withoutVat = 0;
    double vat = 0;
};

// Sums net and VAT apart, because the callers pass net, VAT and their sum as separate amounts. VAT
// comes from each item's own vatAmount, so the rule for it is not written a second time here.
EarchiveBenchTotals earchiveBenchTotals(const QList<GibInvoiceItem> &items)
{
    EarchiveBenchTotals totals;
    for (const GibInvoiceItem &item : items) {
        totals.withoutVat += item.quantity * item.unitPrice;
        totals.vat += item.vatAmount();
    }
    return totals;
}

// Portal, database and repository are set up once, outside the timed loop; a round pays for the
// client, the service, the two posts and the stores. The file keeps the invoices of earlier
// rounds, so it grows during the run.
void BM_GibQuickPath(benchmark::State &state)
{
    EarchiveBenchPortal portal;
    // Declared before the database, so the file is closed before the directory is removed.
    QTemporaryDir dir;
    LegacyDatabase database(dir.filePath(QStringLiteral("korvane_pos.db")));
    auto gateway = std::make_shared<DbGatewayImpl>(database);
    auto repository = std::make_shared<SqliteInvoiceRepository>(gateway);
    const QList<GibInvoiceItem> items = earchiveBenchItems();
    const EarchiveBenchTotals totals = earchiveBenchTotals(items);
    int sale = 0;
    for (auto _ : state) {
        // A client of its own each time, so each upload signs in first.
        GibInvoiceService service(std::make_shared<GibEArsivClient>(portal.network, portal.settings, false),
                                  repository);
        // The sale id is new each round (sale-1, sale-2, ...), so no round meets the record of an
        // earlier one. The amounts go in as net, VAT, gross, an order that differs from
        // invoiceObject's in the baselines.
        const GibInvoiceRecord record = test::awaitTask(
                service.createAndSubmitDraft(std::nullopt, items, std::nullopt, {}, totals.withoutVat,
                                             totals.vat, totals.withoutVat + totals.vat,
                                             QStringLiteral("sale-%1").arg(++sale), "kasa01",
                                             "Gizli+1"),
                kEarchiveBenchWaitMs);
        if (record.status != GibInvoiceStatus::pendingSms) {
            state.SkipWithError("the draft was not kept");
            return;
        }
    }
    // sale went up once per round, so a mismatch means that some round left no draft at the portal
    // or more than one.
    if (portal.service.draftCount() != sale)
        state.SkipWithError("the portal holds a different number of drafts");
}
// A round waits on sockets and on the disk, which CPU time would largely miss, so the wall clock
// is used.
BENCHMARK(BM_GibQuickPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bare form post with the client's request and headers, answered as JSON.
Json earchiveBenchPost(QNetworkAccessManager &network, const QString &base, const QByteArray &body)
{
    QNetworkReply *reply = network.post(GibEArsivClient::dispatchRequest(base), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The portal answers from this same thread, so the wait has to run an event loop; a blocking
    // wait would keep the server from ever replying. Connecting after the post is early enough,
    // since finished arrives through the loop.
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const auto parsed = json::parse(answer);
    // A body that is not JSON comes back as a null Json; the reply's network error is not looked
    // at here.
    return parsed ? *parsed : Json();
}

void BM_GibQuickPath_Baseline(benchmark::State &state)
{
    EarchiveBenchPortal portal;
    const QString base = portal.settings.productionBaseUrl;
    const QList<GibInvoiceItem> items = earchiveBenchItems();
    const EarchiveBenchTotals totals = earchiveBenchTotals(items);
    // The sign-in fields are the same each round, so they are built once; the token and the ids
    // made with QUuid are new each time.
    Json signIn = Json::object();
    signIn["assoscmd"] = "LOGIN";
    signIn["userid"] = "kasa01";
    signIn["sifre"] = "Gizli+1";
    signIn["parola"] = "1";
    int drafts = 0;
    for (auto _ : state) {
        const Json session = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_GIRIS"), QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_GIRIS"), {}, signIn));
        const QString token = json::text(session.value("data", Json::object()), "token");
        // The amounts here go in as VAT, gross, net. All three are plain doubles, so the compiler
        // would not notice a swap.
        const Json invoice = GibEArsivClient::invoiceObject(
                items, std::nullopt, QUuid::createUuid().toString(QUuid::WithoutBraces), {},
                totals.vat, totals.withoutVat + totals.vat, totals.withoutVat,
                Clock::instance().now());
        const Json answer = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_FATURA_OLUSTUR"),
                                          QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_BASITTASLAKLAR"), token, invoice));
        // Checked after both posts, so a sign-in that gave no token still sends its draft before
        // the run is stopped.
        if (token.isEmpty() || !GibEArsivClient::draftSucceeded(answer)) {
            state.SkipWithError("the bare draft was refused");
            return;
        }
        ++drafts;
    }
    if (portal.service.draftCount() != drafts)
        state.SkipWithError("the portal holds a different number of drafts");
}
BENCHMARK(BM_GibQuickPath_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The invoice row and its outbox row as bare SQL on a file kept as the shop's is (WAL, every
// commit on disk): what the quick path must store whoever writes it.
struct EarchiveBenchStore
{
    // Makes the tables before any statement is prepared: the members below are compiled against
    // them as the store is built, and preparing on a missing table fails.
    static SQLite::Database open(const QString &path)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        // In WAL mode FULL syncs the log at each commit, while NORMAL would leave that to
        // checkpoints and make this baseline look faster than a durable store is.
        db.exec("PRAGMA synchronous = FULL");
        db.exec(SqliteInvoiceRepository::tableStatements());
        // There is no IF NOT EXISTS, so the path must name a new file. The two indexes are part of
        // the cost, as each outbox insert has to maintain them.
        db.exec("CREATE TABLE sync_outbox_v4 (id INTEGER PRIMARY KEY AUTOINCREMENT, mutation_id "
                "TEXT NOT NULL UNIQUE, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, "
                "operation TEXT NOT NULL, payload TEXT NOT NULL, base_revision INTEGER NOT NULL "
                "DEFAULT 0, state TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, created_at "
                "TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0);"
                "CREATE INDEX idx_sync_outbox_v4_state ON sync_outbox_v4 (state, id);"
                "CREATE INDEX idx_sync_outbox_v4_entity ON sync_outbox_v4 (entity_type, "
                "entity_id, state);");
        return db;
    }

    explicit EarchiveBenchStore(const QString &path)
        : db(open(path))
    { }

    // One write of the row's columns and its outbox row, in one transaction.
    void save(const Json &row, bool firstWrite)
    {
        // The statement is built from the first row's keys and then kept: keys a and b give "a, b"
        // and "?, ?". Later rows are bound by position alone, so they must have the same keys in
        // the same order.
        if (!insert) {
            std::string columns, marks;
            for (auto it = row.begin(); it != row.end(); ++it) {
                columns += (columns.empty() ? "" : ", ") + it.key();
                marks += marks.empty() ? "?" : ", ?";
            }
            // OR REPLACE lets one statement serve both saves of a record: a row that clashes on a
            // unique key takes the stored one's place.
            insert = std::make_unique<SQLite::Statement>(
                    db, "INSERT OR REPLACE INTO gib_invoices (" + columns + ") VALUES (" + marks + ")");
        }
        // IMMEDIATE takes the write lock at the start rather than at the first write. If a
        // statement throws before the commit, the transaction rolls back and neither row is kept.
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        int at = 0;
        for (auto it = row.begin(); it != row.end(); ++it) {
            ++at;
            // Integers are tested before numbers in general, because is_number is true for them
            // too and 3 would be bound as 3.0. What is neither text nor number is bound as NULL.
            if (it->is_string())
                insert->bind(at, it->get_ref<const std::string &>());
            else if (it->is_number_integer())
                insert->bind(at, int64_t(it->get<qint64>()));
            else if (it->is_number())
                insert->bind(at, it->get<double>());
            else
                insert->bind(at);
        }
        insert->exec();
        // A statement has to be reset before it can be bound again. Old bindings survive the
        // reset, but the loop above binds each position anew.
        insert->reset();
        const std::string payload = json::dump(row);
        const std::string id = row["id"].get<std::string>();
        // The first write queues an outbox row under a new mutation id; the second puts the new
        // payload into that waiting row, so a record keeps one outbox row, not two. The refresh
        // matches only a PENDING, unsent row with this id and changes nothing if there is none.
        if (firstWrite) {
            enqueue.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
            enqueue.bind(2, id);
            enqueue.bind(3, payload);
            enqueue.exec();
            enqueue.reset();
        } else {
            refresh.bind(1, payload);
            refresh.bind(2, id);
            refresh.exec();
            refresh.reset();
        }
        tx.commit();
    }

    // Must stay the first member: the statements are prepared on it, and they have to be finalized
    // before it closes.
    SQLite::Database db;
    // Empty until the first save, since the column list comes from the row itself.
    std::unique_ptr<SQLite::Statement> insert;
    SQLite::Statement enqueue { db, "INSERT INTO sync_outbox_v4 (mutation_id, entity_type, "
                                    "entity_id, operation, payload, state, created_at) VALUES (?, "
                                    "'gib_invoice', ?, 'UPSERT', ?, 'PENDING', "
                                    "'2026-12-18T00:00:00.000Z')" };
    SQLite::Statement refresh { db, "UPDATE sync_outbox_v4 SET payload = ?, attempts = 0, "
                                    "created_at = '2026-12-18T00:00:01.000Z' WHERE entity_type = "
                                    "'gib_invoice' AND entity_id = ? AND state = 'PENDING' AND "
                                    "sent = 0" };
    SQLite::Statement earlier { db, "SELECT * FROM gib_invoices WHERE sale_id = ? ORDER BY "
                                    "created_at DESC LIMIT 1" };
};

// The bare posts with the writes the program must make around them: the sale's earlier record
// looked up, the record with its uuid written before the draft leaves, and written again with
// its outbox row once the portal holds the draft.
void BM_GibQuickPath_StoredBaseline(benchmark::State &state)
{
    EarchiveBenchPortal portal;
    QTemporaryDir dir;
    EarchiveBenchStore store(dir.filePath(QStringLiteral("bare.db")));
    const QString base = portal.settings.productionBaseUrl;
    const QList<GibInvoiceItem> items = earchiveBenchItems();
    const EarchiveBenchTotals totals = earchiveBenchTotals(items);
    // One record serves all rounds: the items and totals stay, while the ids, status and time are
    // set anew in each.
    GibInvoiceRecord record;
    record.items = items;
    record.totalWithoutVat = totals.withoutVat;
    record.totalVat = totals.vat;
    record.totalAmount = totals.withoutVat + totals.vat;
    record.invoiceType = GibInvoiceType::satis;
    Json signIn = Json::object();
    signIn["assoscmd"] = "LOGIN";
    signIn["userid"] = "kasa01";
    signIn["sifre"] = "Gizli+1";
    signIn["parola"] = "1";
    int drafts = 0;
    for (auto _ : state) {
        const QString saleId = QStringLiteral("sale-%1").arg(drafts + 1);
        store.earlier.bind(1, saleId.toStdString());
        // Stepped to the end to pay for the whole lookup; the sale id is new, so it finds no row.
        // The reset then ends the read before save writes.
        while (store.earlier.executeStep()) { }
        store.earlier.reset();
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.gibUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        record.saleId = saleId;
        record.status = GibInvoiceStatus::draft;
        record.createdAt = Clock::instance().now();
        store.save(record.toMap(), true);
        const Json session = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_GIRIS"), QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_GIRIS"), {}, signIn));
        const QString token = json::text(session.value("data", Json::object()), "token");
        // The draft carries the uuid just stored in the record, so the stored row and the portal's
        // draft can be matched.
        const Json invoice = GibEArsivClient::invoiceObject(
                items, std::nullopt, *record.gibUuid, {}, totals.vat,
                totals.withoutVat + totals.vat, totals.withoutVat, Clock::instance().now());
        const Json answer = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_FATURA_OLUSTUR"),
                                          QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_BASITTASLAKLAR"), token, invoice));
        if (token.isEmpty() || !GibEArsivClient::draftSucceeded(answer)) {
            state.SkipWithError("the bare draft was refused");
            return;
        }
        record.status = GibInvoiceStatus::pendingSms;
        record.createdAt = Clock::instance().now();
        // The record's id is unchanged since the first save, so this updates the outbox row queued
        // there. A round thus makes two commits, each waiting for the disk.
        store.save(record.toMap(), false);
        ++drafts;
    }
    if (portal.service.draftCount() != drafts)
        state.SkipWithError("the portal holds a different number of drafts");
}
BENCHMARK(BM_GibQuickPath_StoredBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korvane
