// Two workstations of one shop, each a process of its own with its own home folder, selling,
// taking returns and collecting while the line between them and the cloud misbehaves. Once the
// faults stop and both have synced to rest, both must hold the same records, the cloud each
// change once, and the quarantine only the change that can never apply.
#include "config/id_shortener.h"
#include "infrastructure/network/api_client.h"
#include "platform/json/json.h"
#include "support/await_task.h"
#include "support/child_process.h"
#include "support/cloud_double_process.h"
#include "support/sync_workstation_process.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace korvane {
namespace {

using test::awaitTask;

// One driver process and what it answers.
class Workstation : public test::SyncWorkstationProcess
{
public:
    Workstation(const QString &name, const QString &baseUrl)
        : SyncWorkstationProcess(name, baseUrl)
    { }

    // Every mutation id the outbox holds now, kept across pushes: the set this workstation has
    // written so far.
    void noteOutbox()
    {
        for (const QString &line : call(QStringLiteral("query outbox"))) {
            if (line.startsWith(QLatin1String("row ")))
                written.insert((*json::parse(line.mid(4).toStdString()))["mutation_id"]
                                       .get<std::string>());
        }
    }
    // A write, then the outbox it left.
    void write(const QString &command)
    {
        must(command);
        noteOutbox();
    }
    struct Sync
    {
        QString status;
        qint64 pending = -1;
        qint64 conflicts = -1;
        QString answer;
    };
    Sync sync()
    {
        noteOutbox();
        const QString answer = must(QStringLiteral("sync"));
        const QStringList words = answer.split(u' ');
        return { words.value(0), words.value(1).toLongLong(), words.value(2).toLongLong(), answer };
    }
    // "table <name> <rows> <sha1>" lines, and every row by table.
    std::map<QString, QString> digest(std::map<QString, QStringList> *rows = nullptr)
    {
        std::map<QString, QString> tables;
        for (const QString &line : call(QStringLiteral("digest"))) {
            if (line.startsWith(QLatin1String("table "))) {
                const QStringList words = line.split(u' ');
                tables[words.at(1)] = words.at(2) + u' ' + words.at(3);
            } else if (rows && line.startsWith(QLatin1String("row "))) {
                const qsizetype space = line.indexOf(u' ', 4);
                (*rows)[line.mid(4, space - 4)] << line.mid(space + 1);
            }
        }
        return tables;
    }
    std::vector<Json> rows(const QString &queryName)
    {
        std::vector<Json> found;
        for (const QString &line : call(QStringLiteral("query ") + queryName))
            if (line.startsWith(QLatin1String("row ")))
                found.push_back(*json::parse(line.mid(4).toStdString()));
        return found;
    }

    QString deviceId;
    std::set<std::string> written;
};

class SyncPairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        const Json registered
                = awaitTask(api.post(QStringLiteral("/auth/register"),
                                     test::ownerRegistration(
                                             kEmail, kPassword, "Çınar Market", "1111111111")),
                            10000)
                          .json();
        companyId = registered["company_id"].get<QString>();
        a = std::make_unique<Workstation>(QStringLiteral("A"), cloud.baseUrl());
        b = std::make_unique<Workstation>(QStringLiteral("B"), cloud.baseUrl());
        ASSERT_TRUE(a->ready() && b->ready());
        const QString signIn = QStringLiteral("signin %1 %2")
                                       .arg(QLatin1String(kEmail), QLatin1String(kPassword));
        a->deviceId = a->must(signIn);
        b->deviceId = b->must(signIn);
        ASSERT_NE(a->deviceId, b->deviceId);
    }

    Json control(const char *name, Json args = Json::object())
    {
        return awaitTask(controlApi.post(QStringLiteral("/__control/") + QLatin1String(name),
                                         std::move(args)),
                         10000)
                .json();
    }
    size_t received(const char *path)
    {
        Json args = Json::object();
        args["path"] = path;
        return control("received", args)["requests"].size();
    }
    void script(const char *path, Json args)
    {
        args["path"] = path;
        control("script", std::move(args));
    }

    // Syncs both, in turn, until two rounds in a row find both at rest with equal tables.
    // Bounded: a healthy pair settles in two or three rounds.
    bool syncToRest()
    {
        int quiet = 0;
        for (int round = 0; round < 8 && quiet < 2; ++round) {
            const Workstation::Sync first = a->sync();
            const Workstation::Sync second = b->sync();
            lastRounds << QStringLiteral("A %1 %2, B %3 %4")
                                  .arg(first.answer,
                                       QString::number(first.pending),
                                       second.answer,
                                       QString::number(second.pending));
            const bool rest = first.status == QLatin1String("success")
                    && second.status == QLatin1String("success") && first.pending == 0
                    && second.pending == 0 && first.conflicts == 0 && second.conflicts == 0
                    && a->digest() == b->digest();
            quiet = rest ? quiet + 1 : 0;
        }
        return quiet == 2;
    }

    // The changes the cloud stored, as (device, mutation id, kind, record).
    struct Stored
    {
        QString device, mutation, kind, record, payload;
    };
    std::vector<Stored> stored()
    {
        SQLite::Database db(
                QDir(cloud.dataPath()).filePath(QStringLiteral("cloud_double.db")).toStdString(),
                SQLite::OPEN_READONLY);
        SQLite::Statement select(db,
                                 "SELECT device_id, mutation_id, entity_type, entity_id, payload "
                                 "FROM sync_changes WHERE company_id = ? ORDER BY revision");
        select.bind(1, companyId.toStdString());
        std::vector<Stored> changes;
        while (select.executeStep()) {
            changes.push_back({ QString::fromStdString(select.getColumn(0).getString()),
                                QString::fromStdString(select.getColumn(1).getString()),
                                QString::fromStdString(select.getColumn(2).getString()),
                                QString::fromStdString(select.getColumn(3).getString()),
                                QString::fromStdString(select.getColumn(4).getString()) });
        }
        return changes;
    }

    // The newest stock figure the cloud holds of a product.
    double cloudStock(const char *productId)
    {
        double stock = -1;
        for (const Stored &change : stored()) {
            if (change.kind == QLatin1String("product") && change.record == QLatin1String(productId))
                stock = (*json::parse(change.payload.toStdString()))["quantity"].get<double>();
        }
        return stock;
    }
    // A product's stock on a workstation.
    static double stockOn(Workstation &station, const char *productId)
    {
        std::map<QString, QStringList> rows;
        station.digest(&rows);
        for (const QString &row : rows[QStringLiteral("products")]) {
            const Json product = *json::parse(row.toStdString());
            if (product["id"] == productId)
                return product["quantity"].get<double>();
        }
        return -1;
    }

    static constexpr const char *kEmail = "ayse@example.com";
    static constexpr const char *kPassword = "Gizli-Parola-1";
    test::CloudDoubleProcess cloud;
    ApiClient api { cloud.baseUrl() };
    ApiClient controlApi { cloud.origin() };
    QString companyId;
    std::unique_ptr<Workstation> a;
    std::unique_ptr<Workstation> b;
    QStringList lastRounds;
};

TEST_F(SyncPairTest, TwoWorkstationsSellingThroughFaultsEndWithTheSameRecordsOnce)
{
    // The catalogue and the customers come from A; B sees them before anyone sells.
    a->write(QStringLiteral("product p-cay 12.5 50"));
    a->write(QStringLiteral("product p-seker 40 20"));
    a->write(QStringLiteral("product p-un 30 30"));
    a->write(QStringLiteral("customer c-ayse AYŞE YILMAZ"));
    EXPECT_EQ(a->sync().status, "success");
    EXPECT_EQ(b->sync().status, "success");

    // A's sale is stored, but its answer never comes back: the next push is answered from what
    // the cloud already holds.
    Json drop = Json::object();
    drop["fault"] = "drop";
    drop["handle"] = true;
    script("/api/v4/sync/push", drop);
    const QString cashSale = a->must(QStringLiteral("sale k-a1 - all p-cay:3:12.5,p-seker:1:40"));
    a->noteOutbox();
    const size_t pushesBefore = received("/api/v4/sync/push");
    a->sync();
    // The lost answer made the client send the push again.
    EXPECT_GE(received("/api/v4/sync/push") - pushesBefore, 2u);

    // B sells on account and takes a customer while the cloud answers 503 to its pull.
    b->write(QStringLiteral("customer c-mehmet MEHMET KAYA"));
    const QString creditSale = b->must(QStringLiteral("sale k-b1 c-ayse 10 p-un:4:12.5"));
    b->noteOutbox();
    Json unavailable = Json::object();
    unavailable["status"] = 503;
    script("/api/v4/sync/pull", unavailable);
    EXPECT_EQ(b->sync().status, "error");

    // Pages now repeat what an earlier page gave, and a change nobody can apply sits in the log.
    Json options = Json::object();
    options["duplicate_deliveries"] = 3;
    control("sync/options", options);
    control("sync/inject", test::unapplicableRefundChange(companyId));

    // A returns one glass of tea of its sale and collects from Ayşe; its push is slow, its pull
    // body stalls halfway.
    a->write(QStringLiteral("return ") + cashSale + QStringLiteral(" p-cay:1"));
    a->write(QStringLiteral("collect c-ayse 20"));
    Json slow = Json::object();
    slow["delay_ms"] = 300;
    script("/api/v4/sync/push", slow);
    Json stall = Json::object();
    stall["fault"] = "stall";
    script("/api/v4/sync/pull", stall);
    EXPECT_EQ(a->sync().status, "error");

    // B takes an order of what only it sells (the order runs a cycle of its own), then a
    // customer, and syncs through a 500 on its push.
    b->write(QStringLiteral("order o-b1 c-mehmet p-un:2:30"));
    b->write(QStringLiteral("customer c-fatma FATMA ŞAHİN"));
    Json failing = Json::object();
    failing["status"] = 500;
    script("/api/v4/sync/push", failing);
    EXPECT_EQ(b->sync().status, "error");

    // Both sync once more while the deliveries still repeat; A, holding B's sale now, takes a
    // later payment on it. Then the faults stop.
    a->sync();
    b->sync();
    a->write(QStringLiteral("pay ") + creditSale + QStringLiteral(" 5"));
    Json calm = Json::object();
    calm["duplicate_deliveries"] = 0;
    control("sync/options", calm);
    ASSERT_TRUE(syncToRest()) << lastRounds.join(u'\n').toStdString();

    // The same records on both.
    std::map<QString, QStringList> rowsA, rowsB;
    const auto digestA = a->digest(&rowsA);
    const auto digestB = b->digest(&rowsB);
    for (const auto &[table, figure] : digestA) {
        EXPECT_EQ(figure, digestB.at(table))
                << table.toStdString() << "\nA: " << rowsA[table].join(u'\n').toStdString()
                << "\nB: " << rowsB[table].join(u'\n').toStdString();
    }

    // Every change each workstation wrote is stored, none twice, and every append-only record
    // once.
    const std::vector<Stored> changes = stored();
    std::map<QString, std::set<std::string>> byDevice;
    std::map<std::pair<QString, QString>, int> perRecord;
    std::set<QString> contents;
    for (const Stored &change : changes) {
        EXPECT_TRUE(byDevice[change.device].insert(change.mutation.toStdString()).second)
                << change.mutation.toStdString();
        ++perRecord[{ change.kind, change.record }];
        // A change sent again under a new mutation id would be stored a second time.
        EXPECT_TRUE(contents.insert(change.device + change.kind + change.record + change.payload)
                            .second)
                << "stored twice: " << change.kind.toStdString() << " "
                << change.record.toStdString();
    }
    // What the cycles themselves queued (the recovery pass picks up stock the sales moved) is
    // stored too, so the written changes are a part of what each device stored.
    for (Workstation *station : { a.get(), b.get() }) {
        const std::set<std::string> &mine = byDevice[station->deviceId];
        for (const std::string &mutation : station->written)
            EXPECT_TRUE(mine.contains(mutation)) << "never stored: " << mutation;
    }
    for (const auto &[record, times] : perRecord) {
        // Ledger rows and refunds are written once and never changed.
        if (record.first == QLatin1String("financial_transaction")
            || record.first == QLatin1String("refund")) {
            EXPECT_EQ(times, 1) << record.first.toStdString() << " " << record.second.toStdString();
        }
    }

    // Ledger rows and refunds once on both, and stock counted once: the pulled sales and the
    // pulled refund moved nothing on the workstation that did not make them.
    for (Workstation *station : { a.get(), b.get() }) {
        const auto figures = station->digest();
        EXPECT_EQ(figures.at(QStringLiteral("refunds")).section(u' ', 0, 0), "1");
        EXPECT_EQ(figures.at(QStringLiteral("refund_items")).section(u' ', 0, 0), "1");
        EXPECT_EQ(figures.at(QStringLiteral("sales")).section(u' ', 0, 0), "2");
        EXPECT_EQ(figures.at(QStringLiteral("orders")).section(u' ', 0, 0), "1");
        qint64 ledger = 0;
        for (const Stored &change : changes)
            ledger += change.kind == QLatin1String("financial_transaction") ? 1 : 0;
        EXPECT_EQ(figures.at(QStringLiteral("financial_transactions")).section(u' ', 0, 0),
                  QString::number(ledger));
    }
    const auto stockOf = [&](const QStringList &products, const char *id) {
        for (const QString &row : products) {
            const Json product = *json::parse(row.toStdString());
            if (product["id"] == id)
                return product["quantity"].get<qint64>();
        }
        return qint64(-1);
    };
    for (const auto *rows : { &rowsA, &rowsB }) {
        EXPECT_EQ(stockOf(rows->at(QStringLiteral("products")), "p-cay"), 50 - 3 + 1);
        EXPECT_EQ(stockOf(rows->at(QStringLiteral("products")), "p-seker"), 20 - 1);
        EXPECT_EQ(stockOf(rows->at(QStringLiteral("products")), "p-un"), 30 - 4 - 2);
    }
    // Ayşe owes B's credit sale less what she paid at B, later at A and what A collected (a debt
    // is negative).
    const auto balanceOf = [&](const QStringList &customers, const char *id) {
        for (const QString &row : customers) {
            const Json customer = *json::parse(row.toStdString());
            if (customer["id"] == id)
                return customer["balance"].get<double>();
        }
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(balanceOf(rowsA[QStringLiteral("customers")], "c-ayse"),
                     -(50.0 - 10 - 5 - 20));
    EXPECT_DOUBLE_EQ(balanceOf(rowsB[QStringLiteral("customers")], "c-ayse"),
                     -(50.0 - 10 - 5 - 20));

    // The change that cannot apply is the one thing quarantined, on both.
    for (Workstation *station : { a.get(), b.get() }) {
        const std::vector<Json> quarantined = station->rows(QStringLiteral("quarantine"));
        ASSERT_EQ(quarantined.size(), 1u);
        EXPECT_EQ(quarantined[0]["entity_id"], "r-poison");
        EXPECT_EQ(quarantined[0]["mutation_id"], "m-poison");
    }
}

TEST_F(SyncPairTest, SalesAndReturnsOfOneProductAtBothWorkstationsAreEachCountedOnce)
{
    a->write(QStringLiteral("product p-cay 12.5 50"));
    a->write(QStringLiteral("product p-peynir 120 10 kg"));
    ASSERT_EQ(a->sync().status, "success");
    ASSERT_EQ(b->sync().status, "success");

    // Both sell tea and cheese before either syncs; B takes one glass back at once, before its
    // sale ever reached the cloud.
    a->must(QStringLiteral("sale k-a1 - all p-cay:3:12.5,p-peynir:1500g:120"));
    const QString bSale = b->must(QStringLiteral("sale k-b1 - all p-cay:5:12.5"));
    b->write(QStringLiteral("return ") + bSale + QStringLiteral(" p-cay:1"));
    // A syncs, then B sells again while A's derived figures are already in the cloud.
    a->sync();
    b->must(QStringLiteral("sale k-b2 - all p-cay:2:12.5,p-peynir:250g:120"));
    ASSERT_TRUE(syncToRest()) << lastRounds.join(u'\n').toStdString();

    // A pair of figures at rest, on both and in the cloud: the seed less everything sold plus
    // what came back, whichever workstation sold it.
    for (Workstation *station : { a.get(), b.get() }) {
        EXPECT_DOUBLE_EQ(stockOn(*station, "p-cay"), 50 - 3 - 5 + 1 - 2)
                << station->name().toStdString();
        EXPECT_DOUBLE_EQ(stockOn(*station, "p-peynir"), 10 - 1.5 - 0.25)
                << station->name().toStdString();
    }
    EXPECT_DOUBLE_EQ(cloudStock("p-cay"), 50 - 3 - 5 + 1 - 2);
    EXPECT_DOUBLE_EQ(cloudStock("p-peynir"), 10 - 1.5 - 0.25);
    EXPECT_EQ(a->digest(), b->digest());
    for (Workstation *station : { a.get(), b.get() })
        EXPECT_TRUE(station->rows(QStringLiteral("quarantine")).empty());
}

// Both workstations, before either has seen the other's record, take back the last glasses of
// one sale and collect the whole of another sale's debt. The money went out (and came in) twice
// at the counters: both keep both returns and both payments, quarantine nothing, hold the same
// balances, which the ledger bears out, and each names the sale and the amount it noted.
TEST_F(SyncPairTest, ReturnsAndPaymentsTakenTwiceAreKeptOnBothAndNamed)
{
    a->write(QStringLiteral("product p-cay 12.5 50"));
    a->write(QStringLiteral("product p-un 10 30"));
    a->write(QStringLiteral("customer c-ayse AYŞE YILMAZ"));
    const QString cashSale = a->must(QStringLiteral("sale k-a1 c-ayse all p-cay:3:12.5"));
    const QString creditSale = a->must(QStringLiteral("sale k-a2 c-ayse 0 p-un:2:10"));
    ASSERT_TRUE(syncToRest()) << lastRounds.join(u'\n').toStdString();

    for (Workstation *station : { a.get(), b.get() }) {
        station->write(QStringLiteral("return ") + cashSale + QStringLiteral(" p-cay:3"));
        station->write(QStringLiteral("pay ") + creditSale + QStringLiteral(" 20"));
    }
    lastRounds.clear();
    ASSERT_TRUE(syncToRest()) << lastRounds.join(u'\n').toStdString();

    std::map<QString, QStringList> rowsA, rowsB;
    const auto digestA = a->digest(&rowsA);
    const auto digestB = b->digest(&rowsB);
    for (const auto &[table, figure] : digestA)
        EXPECT_EQ(figure, digestB.at(table))
                    << table.toStdString() << "\nA: " << rowsA[table].join(u'\n').toStdString()
                    << "\nB: " << rowsB[table].join(u'\n').toStdString();

    for (Workstation *station : { a.get(), b.get() }) {
        SCOPED_TRACE(station->name().toStdString());
        const auto figures = station->digest();
        EXPECT_EQ(figures.at(QStringLiteral("refunds")).section(u' ', 0, 0), "2");
        // Both returns put their glasses back, as both counters took them in.
        EXPECT_DOUBLE_EQ(stockOn(*station, "p-cay"), 50 - 3 + 3 + 3);
        EXPECT_TRUE(station->rows(QStringLiteral("quarantine")).empty());
        // 37.50 each: both returns paid cash. The debt of 20.00 was paid at both counters, so
        // Ayşe has 20.00 to her credit, as her ledger says.
        for (const Json &customer : station->rows(QStringLiteral("balance_ledger"))) {
            EXPECT_NEAR(customer["balance"].get<double>(), customer["ledger"].get<double>(), 0.009);
            if (customer["id"] == "c-ayse")
                EXPECT_DOUBLE_EQ(customer["balance"].get<double>(), 20.0);
        }

        // Each notes the other's return and payment, once.
        const std::vector<Json> noted = station->rows(QStringLiteral("overlaps"));
        ASSERT_EQ(noted.size(), 2u);
        std::map<std::string, std::pair<std::string, qint64>> byKind;
        for (const Json &row : noted)
            byKind[row["kind"].get<std::string>()]
                    = { row["sale_id"].get<std::string>(), row["amount_minor"].get<qint64>() };
        EXPECT_EQ(byKind["refund"], std::pair(cashSale.toStdString(), qint64(3750)));
        EXPECT_EQ(byKind["payment"], std::pair(creditSale.toStdString(), qint64(2000)));

        const QStringList texts = station->call(QStringLiteral("state"));
        EXPECT_TRUE(texts.contains(QStringLiteral("overlaps 2")))
                << texts.join(u'\n').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("overlap ") + IdShortener::toShortId(cashSale)
                                   + QStringLiteral(" numaralı satışta aynı ürünler iki terminalde "
                                                    "iade edildi; ₺37,50 fazla iade yapıldı.")))
                << texts.join(u'\n').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("overlap ") + IdShortener::toShortId(creditSale)
                                   + QStringLiteral(" numaralı satışa iki terminalde ödeme alındı; "
                                                    "₺20,00 fazla tahsil edildi.")))
                << texts.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace korvane
