// Three workstations of one shop, each a process of its own, doing a shop's everyday work on the
// same products and customers while the line to the cloud misbehaves (the fault proxy between
// them drops, fails, delays and cuts sync calls, delivers pushes twice and replays old ones) and
// now and then one of them is killed and started again over its own files. The test keeps its
// own ledger of every write a workstation reported done. Once the faults stop and every
// workstation has synced to rest, every workstation and the cloud must agree with that ledger:
// stock, each sale's paid and refunded amounts, every customer's balance to the kuruş, each
// sale, line, payment and return once; outboxes empty, and nothing a sound peer sent quarantined.
//
// KORVANE_CONVERGENCE_SEED and KORVANE_CONVERGENCE_ROUNDS replay or lengthen a run
// (scripts/soak-sync runs it long).
#include "infrastructure/network/api_client.h"
#include "platform/json/json.h"
#include "support/await_task.h"
#include "support/child_process.h"
#include "support/cloud_double_process.h"
#include "support/sync_workstation_process.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <set>

namespace korvane {
namespace {

using test::awaitTask;

quint64 seedFromEnvironment()
{
    bool ok = false;
    const quint64 fixed = qEnvironmentVariable("KORVANE_CONVERGENCE_SEED").toULongLong(&ok);
    return ok ? fixed : 56;
}

int roundsFromEnvironment()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("KORVANE_CONVERGENCE_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : 16;
}

QString lira(qint64 cents)
{
    return QString::number(double(cents) / 100.0, 'f', 2);
}

qint64 kurus(const Json &value)
{
    return value.is_number() ? std::llround(value.get<double>() * 100.0) : -1;
}

// What the test knows happened, from the writes the workstations answered "ok" to.
struct LedgerSale
{
    QString id;
    QString customer; // empty: none
    bool paidInFull = false;
    qint64 total = 0;
    qint64 paid = 0;
    qint64 refunded = 0;
    qint64 toBalance = 0;
    int payments = 0;
    std::map<QString, qint64> sold; // product → pieces
    std::map<QString, qint64> returned;
    std::map<QString, qint64> price; // product → unit price in kuruş
    std::set<QString> refunds;
};

struct Ledger
{
    std::map<QString, qint64> stock;
    std::map<QString, qint64> price;
    std::map<QString, qint64> balance; // negative: the customer owes
    std::vector<LedgerSale> sales;
};

// One driver process and what it answers.
class Workstation : public test::SyncWorkstationProcess
{
public:
    Workstation(const QString &name, const QString &baseUrl, const QString &home)
        : SyncWorkstationProcess(name, baseUrl, {}, home)
    { }

    // "ok <status> <pending> <conflicts> …"
    QString sync() { return call(QStringLiteral("sync")).last(); }

    // Every row of every synchronised table, by table.
    std::map<QString, std::vector<Json>> tables()
    {
        std::map<QString, std::vector<Json>> rows;
        for (const QString &line : call(QStringLiteral("digest"))) {
            if (!line.startsWith(QLatin1String("row ")))
                continue;
            const qsizetype space = line.indexOf(u' ', 4);
            rows[line.mid(4, space - 4)].push_back(*json::parse(line.mid(space + 1).toStdString()));
        }
        return rows;
    }
    std::vector<Json> rows(const QString &queryName)
    {
        std::vector<Json> found;
        for (const QString &line : call(QStringLiteral("query ") + queryName))
            if (line.startsWith(QLatin1String("row ")))
                found.push_back(*json::parse(line.mid(4).toStdString()));
        return found;
    }
};

class SyncConvergenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        QString error;
        proxyPort = test::startListeningChild(proxy,
                                              QStringLiteral(KORVANE_FAULT_PROXY_PATH),
                                              { QStringLiteral("--upstream"),
                                                QString::number(cloud.port()),
                                                QStringLiteral("--seed"),
                                                QString::number(seed),
                                                QStringLiteral("--calm") },
                                              QStringLiteral("fault proxy"),
                                              error);
        ASSERT_NE(proxyPort, 0) << error.toStdString();
        proxyApi
                = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:%1").arg(proxyPort));
        const Json registered
                = awaitTask(api.post(QStringLiteral("/auth/register"),
                                     test::ownerRegistration(
                                             kEmail, kPassword, "Üç Kasa Market", "2222222222")),
                            10000)
                          .json();
        companyId = registered["company_id"].get<QString>();
        Json derived = Json::object();
        derived["derived_records"] = true;
        cloudControl("sync/options", derived);
        for (int i = 0; i < kStations; ++i) {
            start(i);
            ASSERT_TRUE(stations[i] && stations[i]->ready());
        }
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(proxyPort); }
    QString signIn() const
    {
        return QStringLiteral("signin %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword));
    }

    // Starts workstation i over its home; a restarted one resumes its stored sign-in, or signs
    // in again when none is stored.
    void start(int i)
    {
        const QString name = QStringLiteral("W%1").arg(i);
        stations[i] = std::make_unique<Workstation>(name, baseUrl(), homes[i].path());
        if (!stations[i]->ready())
            return;
        const QStringList resumed = stations[i]->call(QStringLiteral("resume"));
        const QString answer = resumed.last().startsWith(QLatin1String("ok"))
                ? resumed.last().mid(3)
                : stations[i]->must(signIn());
        if (deviceIds[i].isEmpty())
            deviceIds[i] = answer;
        EXPECT_EQ(answer, deviceIds[i]) << "a restart changed the device id";
        log << name + QStringLiteral(" started: ") + resumed.last();
    }

    Json cloudControl(const char *name, Json args = Json::object())
    {
        return awaitTask(cloudControlApi.post(QStringLiteral("/__control/") + QLatin1String(name),
                                              std::move(args)),
                         10000)
                .json();
    }
    Json proxyControl(const char *name, Json args = Json::object())
    {
        return awaitTask(proxyApi->post(QStringLiteral("/__proxy/") + QLatin1String(name),
                                        std::move(args)),
                         10000)
                .json();
    }

    // Syncs all in turn until two rounds in a row find every one at rest. Bounded.
    bool syncToRest()
    {
        int quiet = 0;
        for (int round = 0; round < 10 && quiet < 2; ++round) {
            bool rest = true;
            QStringList answers;
            for (int i = 0; i < kStations; ++i) {
                const QStringList words = stations[i]->sync().split(u' ');
                answers << stations[i]->name() + u' ' + words.mid(1).join(u' ');
                rest = rest && words.value(1) == QLatin1String("success")
                        && words.value(2) == QLatin1String("0");
                lastConflicts[i] = words.value(3).toInt();
            }
            log << QStringLiteral("rest round %1: ").arg(round)
                            + answers.join(QStringLiteral(", "));
            quiet = rest ? quiet + 1 : 0;
        }
        return quiet == 2;
    }

    // The newest stored payload of each record of a kind, by record id.
    std::map<QString, Json> newestInCloud(const char *kind)
    {
        SQLite::Database db(
                QDir(cloud.dataPath()).filePath(QStringLiteral("cloud_double.db")).toStdString(),
                SQLite::OPEN_READONLY);
        SQLite::Statement select(db,
                                 "SELECT entity_id, payload FROM sync_changes "
                                 "WHERE company_id = ? AND entity_type = ? ORDER BY revision");
        select.bind(1, companyId.toStdString());
        select.bind(2, kind);
        std::map<QString, Json> newest;
        while (select.executeStep()) {
            newest[QString::fromStdString(select.getColumn(0).getString())]
                    = json::parse(select.getColumn(1).getString()).value_or(Json::object());
        }
        return newest;
    }
    // The device that wrote each stored mutation.
    std::map<QString, QString> mutationDevices()
    {
        SQLite::Database db(
                QDir(cloud.dataPath()).filePath(QStringLiteral("cloud_double.db")).toStdString(),
                SQLite::OPEN_READONLY);
        SQLite::Statement select(
                db, "SELECT mutation_id, device_id FROM sync_changes WHERE company_id = ?");
        select.bind(1, companyId.toStdString());
        std::map<QString, QString> devices;
        while (select.executeStep())
            devices[QString::fromStdString(select.getColumn(0).getString())]
                    = QString::fromStdString(select.getColumn(1).getString());
        return devices;
    }

    // One random piece of a shop's work on workstation i.
    void work(int i, int step);
    void sell(int i, int step);
    void takeBack(int i, LedgerSale &sale, bool whole);
    // Kills workstation i in the middle of a cycle and starts it again.
    void crash(int i);

    static constexpr int kStations = 3;
    static constexpr const char *kEmail = "ayse@example.com";
    static constexpr const char *kPassword = "Gizli-Parola-1";
    const quint64 seed = seedFromEnvironment();
    const int rounds = roundsFromEnvironment();
    std::mt19937_64 random { seed };
    test::CloudDoubleProcess cloud;
    QProcess proxy;
    quint16 proxyPort = 0;
    ApiClient api { cloud.baseUrl() };
    ApiClient cloudControlApi { cloud.origin() };
    std::unique_ptr<ApiClient> proxyApi;
    QString companyId;
    QTemporaryDir homes[kStations];
    std::unique_ptr<Workstation> stations[kStations];
    QString deviceIds[kStations];
    int lastConflicts[kStations] = {};
    Ledger ledger;
    QStringList log;

    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
};

const char *const kProducts[] = { "p-cay", "p-seker", "p-un", "p-yag" };
const char *const kCustomers[] = { "c-ayse", "c-mehmet", "c-fatma" };
// What the fault proxy can do to a call; each comes at least once in a run.
const char *const kFaultKinds[] = { "replay",   "drop_after",  "twice", "status_after",
                                    "cut_body", "drop_before", "delay", "status_before" };

void SyncConvergenceTest::sell(int i, int step)
{
    LedgerSale sale;
    QStringList lines;
    const int lineCount = 1 + pick(2);
    std::set<QString> used;
    for (int n = 0; n < lineCount; ++n) {
        const QString product = QLatin1String(kProducts[pick(std::size(kProducts))]);
        if (!used.insert(product).second)
            continue;
        const qint64 count = 1 + pick(3);
        const qint64 price = ledger.price[product];
        sale.sold[product] = count;
        sale.price[product] = price;
        sale.total += count * price;
        lines << QStringLiteral("%1:%2:%3").arg(product).arg(count).arg(lira(price));
    }
    // Cash, card, on account, or a part paid and the rest on account.
    const int kind = pick(4);
    sale.customer = kind >= 2 || pick(2) == 0
            ? QString(QLatin1String(kCustomers[pick(std::size(kCustomers))]))
            : QString();
    QString paid;
    if (kind == 0) {
        paid = QStringLiteral("all");
        sale.paid = sale.total;
    } else if (kind == 1) {
        paid = QStringLiteral("card");
        sale.paid = sale.total;
    } else if (kind == 2) {
        paid = QStringLiteral("0");
    } else {
        sale.paid = (sale.total / 200) * 100; // whole lira, about half
        paid = lira(sale.paid);
    }
    sale.paidInFull = sale.paid == sale.total;
    const QString key = QStringLiteral("k-%1-%2-%3").arg(seed).arg(step).arg(i);
    const QStringList answer = stations[i]->call(
            QStringLiteral("sale %1 %2 %3 %4")
                    .arg(key,
                         sale.customer.isEmpty() ? QStringLiteral("-") : sale.customer,
                         paid,
                         lines.join(u',')));
    log << stations[i]->name() + QStringLiteral(" sale ") + lines.join(u',') + u' ' + paid
                    + QStringLiteral(" -> ") + answer.last();
    if (!answer.last().startsWith(QLatin1String("ok ")))
        return;
    sale.id = answer.last().mid(3);
    for (const auto &[product, count] : sale.sold)
        ledger.stock[product] -= count;
    if (!sale.customer.isEmpty())
        ledger.balance[sale.customer] -= sale.total - sale.paid;
    ledger.sales.push_back(sale);
    // Now and then the customer brings something back before the sale has ever synced.
    if (pick(4) == 0)
        takeBack(i, ledger.sales.back(), pick(2) == 0);
}

void SyncConvergenceTest::takeBack(int i, LedgerSale &sale, bool whole)
{
    QStringList lines;
    qint64 amount = 0;
    std::map<QString, qint64> taken;
    for (const auto &[product, count] : sale.sold) {
        const qint64 left = count - sale.returned[product];
        if (left <= 0 || (!whole && !taken.empty()))
            continue;
        const qint64 back = whole ? left : 1 + pick(int(left));
        taken[product] = back;
        amount += back * sale.price[product];
        lines << QStringLiteral("%1:%2").arg(product).arg(back);
    }
    if (lines.isEmpty())
        return;
    // A sale paid in full pays back in cash; one on account puts it back on the account.
    const QString method = sale.paidInFull ? QStringLiteral("cash") : QStringLiteral("balance");
    const QStringList answer = stations[i]->call(
            QStringLiteral("return %1 %2 %3").arg(sale.id, lines.join(u','), method));
    log << stations[i]->name() + QStringLiteral(" return ") + sale.id + u' ' + lines.join(u',')
                    + u' ' + method + QStringLiteral(" -> ") + answer.last();
    if (!answer.last().startsWith(QLatin1String("ok")))
        return;
    sale.refunds.insert(answer.last().mid(3));
    sale.refunded += amount;
    for (const auto &[product, back] : taken) {
        sale.returned[product] += back;
        ledger.stock[product] += back;
    }
    if (method == QLatin1String("balance")) {
        sale.toBalance += amount;
        ledger.balance[sale.customer] += amount;
    }
}

void SyncConvergenceTest::work(int i, int step)
{
    const int what = pick(20);
    if (what < 8) {
        sell(i, step);
    } else if (what < 11 && !ledger.sales.empty()) {
        // A return at any workstation that holds the sale by now.
        takeBack(i, ledger.sales[pick(int(ledger.sales.size()))], pick(3) == 0);
    } else if (what < 13 && !ledger.sales.empty()) {
        LedgerSale &sale = ledger.sales[pick(int(ledger.sales.size()))];
        const qint64 owed = sale.total - sale.paid - sale.toBalance;
        if (sale.customer.isEmpty() || owed < 100)
            return;
        const qint64 amount = 100 * (1 + pick(int(owed / 100)));
        const QStringList answer
                = stations[i]->call(QStringLiteral("pay %1 %2").arg(sale.id, lira(amount)));
        log << stations[i]->name() + QStringLiteral(" pay ") + sale.id + u' ' + lira(amount)
                        + QStringLiteral(" -> ") + answer.last();
        if (answer.last().startsWith(QLatin1String("ok"))) {
            sale.paid += amount;
            ++sale.payments;
            ledger.balance[sale.customer] += amount;
        }
    } else if (what < 14) {
        const QString product = QLatin1String(kProducts[pick(std::size(kProducts))]);
        const qint64 price = 100 * (5 + pick(40)) + 50 * pick(2);
        const QStringList answer
                = stations[i]->call(QStringLiteral("reprice %1 %2").arg(product, lira(price)));
        log << stations[i]->name() + QStringLiteral(" reprice ") + product + u' ' + lira(price)
                        + QStringLiteral(" -> ") + answer.last();
        if (answer.last().startsWith(QLatin1String("ok")))
            ledger.price[product] = price;
    } else if (what < 16) {
        const QString product = QLatin1String(kProducts[pick(std::size(kProducts))]);
        const qint64 delta = pick(3) == 0 ? -(1 + pick(4)) : 5 + pick(20);
        const QStringList answer = stations[i]->call(
                QStringLiteral("stock %1 %2%3")
                        .arg(product, delta > 0 ? QStringLiteral("+") : QString())
                        .arg(delta));
        log << stations[i]->name() + QStringLiteral(" stock ") + product + u' '
                        + QString::number(delta) + QStringLiteral(" -> ") + answer.last();
        if (answer.last().startsWith(QLatin1String("ok")))
            ledger.stock[product] += delta;
    } else {
        log << stations[i]->name() + QStringLiteral(" sync -> ") + stations[i]->sync();
    }
}

void SyncConvergenceTest::crash(int i)
{
    // Killed once the proxy has met the first, second or third sync call of this cycle (the
    // push, then pull pages), or at rest when the cycle ends with fewer. Bounded.
    const qint64 reach = proxyControl("stats")["requests"].get<qint64>() + 1 + pick(3);
    stations[i]->send(QStringLiteral("sync"));
    for (int turn = 0; turn < 3000 && !stations[i]->answered(10)
         && proxyControl("stats")["requests"].get<qint64>() < reach;
         ++turn) {
    }
    stations[i]->kill();
    log << stations[i]->name() + QStringLiteral(" killed");
    stations[i].reset();
    start(i);
}

TEST_F(SyncConvergenceTest, ThreeWorkstationsThroughFaultsAndKillsAgreeWithTheLedger)
{
    QElapsedTimer clock;
    clock.start();
    // The catalogue and the customers come from W0; everyone holds them before anyone sells.
    qint64 price = 1250;
    for (const char *product : kProducts) {
        stations[0]->must(
                QStringLiteral("product %1 %2 500").arg(QLatin1String(product), lira(price)));
        ledger.stock[QLatin1String(product)] = 500;
        ledger.price[QLatin1String(product)] = price;
        price += 750;
    }
    for (const char *customer : kCustomers) {
        stations[0]->must(
                QStringLiteral("customer %1 MÜŞTERİ %2")
                        .arg(QLatin1String(customer), QString::fromLatin1(customer + 2).toUpper()));
        ledger.balance[QLatin1String(customer)] = 0;
    }
    for (auto &station : stations)
        station->must(QStringLiteral("sync"));
    for (auto &station : stations)
        station->must(QStringLiteral("sync"));

    // A change nobody can apply sits in the log, from a device that is not one of the shop's.
    cloudControl("sync/inject", test::unapplicableRefundChange(companyId));

    Json faults = Json::object();
    faults["seed"] = seed;
    faults["rate"] = 0.35;
    proxyControl("faults", faults);
    // Every kind comes once early on, whatever the draws.
    for (const char *kind : kFaultKinds) {
        Json queued = Json::object();
        queued["kind"] = kind;
        proxyControl("fault", queued);
    }
    int step = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int n = 0; n < 6; ++n, ++step)
            work(pick(kStations), step);
        const int i = pick(kStations);
        log << stations[i]->name() + QStringLiteral(" sync -> ") + stations[i]->sync();
        if (round % 3 == 2)
            crash(pick(kStations));
    }

    // The line is sound again; everyone syncs until nothing moves.
    const Json faultStats = proxyControl("calm");
    for (const char *kind : kFaultKinds)
        EXPECT_GE(faultStats["faults"].value(kind, 0), 1) << kind << " never happened";
    const bool rested = syncToRest();
    const std::string trail = log.join(u'\n').toStdString();
    EXPECT_TRUE(rested) << trail;

    std::map<QString, std::vector<Json>> tables[kStations];
    for (int i = 0; i < kStations; ++i)
        tables[i] = stations[i]->tables();
    const auto byId = [](const std::vector<Json> &rows) {
        std::map<QString, Json> found;
        for (const Json &row : rows)
            found[row["id"].get<QString>()] = row;
        return found;
    };

    // Stock = seed − sold + returned ± moves, on every workstation and in the cloud; one price.
    const std::map<QString, Json> cloudProducts = newestInCloud("product");
    for (const auto &[product, stock] : ledger.stock) {
        for (int i = 0; i < kStations; ++i) {
            const std::map<QString, Json> products = byId(tables[i]["products"]);
            EXPECT_EQ(products.contains(product) ? products.at(product)["quantity"].get<double>()
                                                 : -1.0,
                      double(stock))
                    << "stock of " << product.toStdString() << " on W" << i;
            EXPECT_EQ(products.contains(product) ? kurus(products.at(product)["price"]) : -1,
                      products.contains(product) && byId(tables[0]["products"]).contains(product)
                              ? kurus(byId(tables[0]["products"]).at(product)["price"])
                              : -2)
                    << "price of " << product.toStdString() << " on W" << i << " and W0";
        }
        const Json stored = cloudProducts.contains(product) ? cloudProducts.at(product) : Json();
        const Json figure = stored.contains("stock_quantity") ? stored["stock_quantity"]
                : stored.contains("quantity")                 ? stored["quantity"]
                                                              : Json();
        EXPECT_EQ(figure.is_number() ? figure.get<double>() : -1.0, double(stock))
                << "stock of " << product.toStdString() << " in the cloud";
    }

    // Each sale once, with its lines once, its paid and refunded amounts, its payments and its
    // returns, on every workstation; and its amounts in the cloud.
    const std::map<QString, Json> cloudSales = newestInCloud("sale");
    std::set<QString> ledgerSales;
    for (const LedgerSale &sale : ledger.sales)
        ledgerSales.insert(sale.id);
    std::set<QString> lineIds[kStations];
    for (int i = 0; i < kStations; ++i) {
        std::set<QString> saleIds;
        for (const Json &row : tables[i]["sales"])
            saleIds.insert(row["id"].get<QString>());
        EXPECT_EQ(saleIds, ledgerSales) << "the sales on W" << i;
        const std::map<QString, Json> sales = byId(tables[i]["sales"]);
        std::map<QString, std::map<QString, qint64>> lines;
        for (const Json &row : tables[i]["sale_items"]) {
            lines[row["sale_id"].get<QString>()][row["product_id"].get<QString>()]
                    += std::llround(row["quantity"].get<double>());
            lineIds[i].insert(row["id"].get<QString>());
        }
        std::map<QString, int> payments;
        for (const Json &row : tables[i]["financial_transactions"]) {
            if (row["type"] == "payment")
                ++payments[row["reference_id"].is_string() ? row["reference_id"].get<QString>()
                                                           : QString()];
        }
        std::map<QString, std::set<QString>> refunds;
        for (const Json &row : tables[i]["refunds"])
            refunds[row["sale_id"].get<QString>()].insert(row["id"].get<QString>());
        for (const LedgerSale &sale : ledger.sales) {
            const std::string what = "sale " + sale.id.toStdString() + " on W" + std::to_string(i);
            if (!sales.contains(sale.id))
                continue;
            const Json &row = sales.at(sale.id);
            EXPECT_EQ(kurus(row["paid_amount"]), sale.paid) << "paid of " << what;
            EXPECT_EQ(kurus(row["refunded_amount"]), sale.refunded) << "refunded of " << what;
            EXPECT_EQ(lines[sale.id], sale.sold) << "lines of " << what;
            EXPECT_EQ(payments[sale.id], sale.payments) << "later payments of " << what;
            EXPECT_EQ(refunds[sale.id], sale.refunds) << "returns of " << what;
        }
        if (i > 0)
            EXPECT_EQ(lineIds[i], lineIds[0]) << "the sale lines' ids on W" << i << " and W0";
    }
    // The cloud: the sale's paid amount, and its returns once each with the pieces taken back
    // (a refund travels as its lines; the sale's refunded amount only where its payload has it).
    std::map<QString, std::set<QString>> cloudRefunds;
    std::map<QString, qint64> cloudReturned;
    for (const auto &[refund, payload] : newestInCloud("refund")) {
        if (!payload.contains("sale_id") || !payload["sale_id"].is_string())
            continue;
        const QString saleId = payload["sale_id"].get<QString>();
        cloudRefunds[saleId].insert(refund);
        for (const Json &item : payload.value("items", Json::array()))
            cloudReturned[saleId] += std::llround(item.value("quantity", 0.0));
    }
    for (const LedgerSale &sale : ledger.sales) {
        const Json stored = cloudSales.contains(sale.id) ? cloudSales.at(sale.id) : Json::object();
        EXPECT_EQ(kurus(stored.value("paid_amount", Json())), sale.paid)
                << "paid of sale " << sale.id.toStdString() << " in the cloud";
        if (stored.contains("refunded_amount"))
            EXPECT_EQ(kurus(stored["refunded_amount"]), sale.refunded)
                    << "refunded of sale " << sale.id.toStdString() << " in the cloud";
        qint64 returned = 0;
        for (const auto &[product, back] : sale.returned)
            returned += back;
        EXPECT_EQ(cloudRefunds[sale.id], sale.refunds)
                << "returns of sale " << sale.id.toStdString() << " in the cloud";
        EXPECT_EQ(cloudReturned[sale.id], returned)
                << "pieces returned of sale " << sale.id.toStdString() << " in the cloud";
    }

    // The same ledger rows everywhere, and every customer's balance to the kuruş.
    for (int i = 0; i < kStations; ++i) {
        const auto ledgerRows = [&](int j) {
            std::set<QString> ids;
            for (const Json &row : tables[j]["financial_transactions"])
                ids.insert(row["id"].get<QString>());
            return ids;
        };
        EXPECT_EQ(ledgerRows(i), ledgerRows(0)) << "ledger rows of W" << i << " and W0";
        const std::map<QString, Json> customers = byId(tables[i]["customers"]);
        for (const auto &[customer, balance] : ledger.balance) {
            EXPECT_EQ(customers.contains(customer) ? kurus(customers.at(customer)["balance"]) : -1,
                      balance)
                    << "balance of " << customer.toStdString() << " on W" << i;
        }
    }

    // Conflicts the last cycles left open, outboxes empty; what is quarantined has a reason and
    // never came from the shop's own.
    const std::map<QString, QString> writers = mutationDevices();
    const std::set<QString> shop(std::begin(deviceIds), std::end(deviceIds));
    for (int i = 0; i < kStations; ++i) {
        EXPECT_EQ(lastConflicts[i], 0) << "open conflicts on W" << i;
        for (const Json &row : stations[i]->rows(QStringLiteral("outbox")))
            ADD_FAILURE() << "outbox of W" << i << " holds " << json::dump(row);
        bool poisonHeld = false;
        for (const Json &row : stations[i]->rows(QStringLiteral("quarantine"))) {
            const QString mutation = row["mutation_id"].is_string()
                    ? row["mutation_id"].get<QString>()
                    : QString();
            poisonHeld = poisonHeld || mutation == QLatin1String("m-poison");
            EXPECT_FALSE(row["error_message"].get<QString>().trimmed().isEmpty())
                    << "W" << i << ": " << json::dump(row);
            EXPECT_FALSE(writers.contains(mutation) && shop.contains(writers.at(mutation)))
                    << "W" << i << " quarantined a change of the shop's own: " << json::dump(row);
        }
        EXPECT_TRUE(poisonHeld) << "W" << i << " did not quarantine the change nobody can apply";
    }

    std::cout << "seed " << seed << ", " << rounds << " rounds, " << ledger.sales.size()
              << " sales, faults " << json::dump(faultStats) << ", " << clock.elapsed() / 1000
              << " s\n";
    if (HasFailure())
        std::cout << trail << '\n';
}

} // namespace
} // namespace korvane
