// Customer list reads through the customer repository against bare SQLite statements returning
// the same rows, on a copy of the cached large shop (10,000 customers, 125,000 sales with their
// ledger) extended with one customer of 2,000 ledger rows and 3,000 installments:
//   BM_PageNameAsc, BM_PageOldestDebt: a page of 50 without text, cut in SQL with the ledger's
//     debt dates (the name order needs the dates of its page only, the debt order of everyone);
//   BM_PageText: a page of 50 for a text (the in-memory path: every active customer is matched);
//   BM_PageTextRanked: the same page beside a floor that ranks every match as the page must;
//   BM_SummaryText: the balance summary for the same text.
// Each _Baseline runs one hand-written statement for the same rows; before timing, each pair is
// checked to return the same customer ids.

#include "legacy_workload.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace korvane {
namespace {

const QString kHeavy = QStringLiteral("c-heavy");
const QString kText = QStringLiteral("müşteri 12");

// The large shop with one long-standing account on top.
void buildHeavyShop(const QString &path)
{
    if (!QFile::copy(bench::largeShopFile(), path))
        throw std::runtime_error("cannot copy the large shop");
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    db.exec("INSERT INTO customers (id, name, normalized_name, phone, balance, is_active,"
            " created_at, updated_at) VALUES ('c-heavy', 'MÜŞTERİ 12 YOĞUN HESAP',"
            " 'musteri 12 yogun hesap', '05559998877', 0, 1, '2024-01-01T09:00:00.000',"
            " '2024-01-01T09:00:00.000')");
    bench::addAccountHistory(db, "c-heavy", "trans-heavy-", 2000);
    SQLite::Statement installment(db,
                                  "INSERT INTO customer_installments (id, plan_id, customer_id,"
                                  " installment_no, amount, due_date, status, created_at,"
                                  " updated_at) VALUES (?, ?, 'c-heavy', ?, 25.0, ?, 'pending',"
                                  " '2024-01-01T09:00:00.000', '2024-01-01T09:00:00.000')");
    for (int i = 0; i < 3000; ++i) {
        char due[16];
        std::snprintf(due, sizeof due, "%04d-%02d-15", 2024 + i / 12 % 30, 1 + i % 12);
        installment.bind(1, "inst-heavy-" + std::to_string(i));
        installment.bind(2, "plan-heavy-" + std::to_string(i / 100));
        installment.bind(3, 1 + i % 100);
        installment.bind(4, due);
        installment.exec();
        installment.reset();
    }
    tx.commit();
}

// One copy of the shop for the whole run, opened as the program opens it.
struct Shop
{
    QTemporaryDir dir;
    ScopedPreferences prefs { std::make_shared<InMemoryPreferences>() };
    std::unique_ptr<LegacyDatabase> database;
    std::shared_ptr<DbGatewayImpl> gateway;
    std::unique_ptr<SqliteCustomerRepository> repository;

    Shop()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        const QString source
                = bench::cachedFile(QStringLiteral("legacy_v63_large_heavy_customer_g1.db"),
                                    &buildHeavyShop);
        const QString path = dir.filePath(QStringLiteral("korvane_pos.db"));
        if (!QFile::copy(source, path))
            throw std::runtime_error("cannot copy the benchmark file");
        database = std::make_unique<LegacyDatabase>(path);
        gateway = std::make_shared<DbGatewayImpl>(*database);
        repository = std::make_unique<SqliteCustomerRepository>(gateway);
    }

    SQLite::Database &db() { return gateway->connection(); }

    static Shop &instance()
    {
        static Shop shop;
        return shop;
    }
};

// The debt dates as one hand-written statement: over the whole ledger, or, given `page` (a
// query of customer ids), over that page's customers alone.
std::string debtDates(const std::string &page = {})
{
    const std::string scope = page.empty() ? "" : " AND customer_id IN (SELECT id FROM page)";
    return "WITH " + (page.empty() ? std::string() : "page AS (" + page + "), ") + R"sql(
     e AS (SELECT id, customer_id, created_at,
             CASE WHEN balance_effect < 0 THEN -balance_effect ELSE 0.0 END AS d,
             CASE WHEN balance_effect > 0 THEN balance_effect ELSE 0.0 END AS k
           FROM v_customer_ledger_effect WHERE 1 = 1)sql" + scope + R"sql(),
     credit AS (SELECT customer_id, SUM(k) AS k FROM e GROUP BY customer_id),
     run AS (SELECT customer_id, created_at, SUM(d) OVER (PARTITION BY customer_id
               ORDER BY created_at, id ROWS UNBOUNDED PRECEDING) AS r FROM e WHERE d > 0),
     oldest AS (SELECT run.customer_id, MIN(run.created_at) AS o FROM run
                LEFT JOIN credit ON credit.customer_id = run.customer_id
                WHERE run.r > COALESCE(credit.k, 0.0) + 0.001 GROUP BY run.customer_id),
     latest AS (SELECT customer_id, MAX(created_at) AS l FROM financial_transactions
                WHERE debt_amount > 0 AND (is_deleted IS NULL OR is_deleted = 0 OR is_deleted = '')
                  AND type IN ('sale', 'manual_debt'))sql" + scope + R"sql( GROUP BY customer_id)
SELECT c.id, c.name, c.balance, oldest.o, latest.l FROM customers c
LEFT JOIN oldest ON oldest.customer_id = c.id LEFT JOIN latest ON latest.customer_id = c.id
)sql";
}

QStringList bareIds(const std::string &sql)
{
    SQLite::Statement statement(Shop::instance().db(), sql);
    QStringList ids;
    while (statement.executeStep()) {
        ids << QString::fromUtf8(statement.getColumn(0).getText());
        benchmark::DoNotOptimize(statement.getColumn(1).getText());
        benchmark::DoNotOptimize(statement.getColumn(2).getDouble());
        benchmark::DoNotOptimize(statement.getColumn(3).getText());
        benchmark::DoNotOptimize(statement.getColumn(4).getText());
    }
    return ids;
}

QStringList idsOf(const QList<CustomerEntity> &list)
{
    QStringList ids;
    for (const CustomerEntity &c : list)
        ids << c.id;
    return ids;
}

struct PageCase
{
    CustomerSortOption sort;
    QString text;
    std::string bare;
};

// The text path's rows: folded name, e-mail or phone digits (the generated names fold like their
// stored normalized_name, and phones hold digits only), all at rank 4, by name.
const std::string kTextFilter
        = " WHERE c.is_active = 1 AND c.id != '' AND (c.normalized_name LIKE '%musteri 12%'"
          " OR c.email LIKE '%musteri 12%' OR c.phone LIKE '%12%')";

const std::string kNameOrder
        = " ORDER BY COALESCE(NULLIF(c.normalized_name, ''), LOWER(c.name)), c.name";

PageCase nameAscPage()
{
    return { CustomerSortOption::nameAsc, {},
             debtDates("SELECT c.id FROM customers c WHERE c.is_active = 1 AND c.id != ''"
                       + kNameOrder + " LIMIT 50")
                     + " WHERE c.id IN (SELECT id FROM page)" + kNameOrder };
}

PageCase oldestDebtPage()
{
    return { CustomerSortOption::oldestDebt, {},
             debtDates()
                     + " WHERE c.is_active = 1 AND c.id != '' ORDER BY CASE WHEN c.balance <"
                       " -0.009 AND oldest.o IS NOT NULL THEN 0 ELSE 1 END, oldest.o,"
                       " c.balance LIMIT 50 OFFSET 0" };
}

PageCase textPage()
{
    return { CustomerSortOption::nameAsc, kText,
             debtDates("SELECT c.id FROM customers c" + kTextFilter + " ORDER BY c.name LIMIT 50")
                     + " WHERE c.id IN (SELECT id FROM page) ORDER BY c.name" };
}

QList<CustomerEntity> ourPage(const PageCase &c)
{
    return Shop::instance().repository->findFiltered(CustomerBalanceFilter::all, 50, 0, c.text,
                                                     c.sort);
}

void runPage(benchmark::State &state, const PageCase &c)
{
    if (idsOf(ourPage(c)) != bareIds(c.bare)) {
        state.SkipWithError("the repository and the bare statement disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ourPage(c));
}

void runPageBaseline(benchmark::State &state, const PageCase &c)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareIds(c.bare));
}

void BM_PageNameAsc(benchmark::State &state) { runPage(state, nameAscPage()); }
void BM_PageNameAsc_Baseline(benchmark::State &state) { runPageBaseline(state, nameAscPage()); }
void BM_PageOldestDebt(benchmark::State &state) { runPage(state, oldestDebtPage()); }
void BM_PageOldestDebt_Baseline(benchmark::State &state)
{
    runPageBaseline(state, oldestDebtPage());
}
void BM_PageText(benchmark::State &state) { runPage(state, textPage()); }
void BM_PageText_Baseline(benchmark::State &state) { runPageBaseline(state, textPage()); }

// The bare page above finds its 50 by walking the name index and stopping at the 50th match,
// which gives our page only because no name here begins with or holds the text: the page ranks
// such names first, so every match has to be seen. This floor ranks every match as the page does
// (in SQLite's ASCII lower case, which ranks these rows alike) and sorts them.
PageCase rankedTextPage()
{
    const std::string rank = " ORDER BY CASE WHEN LOWER(c.name) LIKE 'musteri 12%' THEN 0"
                             " WHEN LOWER(c.name) LIKE '%musteri 12%' THEN 1"
                             " WHEN LOWER(c.email) LIKE 'musteri 12%' THEN 2"
                             " WHEN LOWER(c.email) LIKE '%musteri 12%' THEN 3 ELSE 4 END, c.name";
    return { CustomerSortOption::nameAsc,
             kText,
             debtDates("SELECT c.id FROM customers c NOT INDEXED" + kTextFilter + rank
                       + " LIMIT 50")
                     + " WHERE c.id IN (SELECT id FROM page) ORDER BY c.name" };
}
void BM_PageTextRanked(benchmark::State &state)
{
    runPage(state, rankedTextPage());
}
void BM_PageTextRanked_Baseline(benchmark::State &state)
{
    runPageBaseline(state, rankedTextPage());
}

// The summary's matches drop 90 and then 0 from the digits: "12" stays "12".
const std::string kSummaryBare
        = "SELECT COALESCE(SUM(CASE WHEN c.balance < -0.009 THEN -c.balance ELSE 0 END), 0),"
          " COALESCE(SUM(CASE WHEN c.balance > 0.009 THEN c.balance ELSE 0 END), 0),"
          " SUM(c.balance < -0.009), SUM(c.balance > 0.009), SUM(ABS(c.balance) <= 0.009)"
          " FROM customers c"
          + kTextFilter;

CustomerBalanceSummary bareSummary()
{
    SQLite::Statement statement(Shop::instance().db(), kSummaryBare);
    statement.executeStep();
    return { statement.getColumn(0).getDouble(), statement.getColumn(1).getDouble(),
             statement.getColumn(2).getInt64(), statement.getColumn(3).getInt64(),
             statement.getColumn(4).getInt64() };
}

void BM_SummaryText(benchmark::State &state)
{
    const CustomerBalanceSummary ours = Shop::instance().repository->getBalanceSummary(kText);
    const CustomerBalanceSummary bare = bareSummary();
    if (ours.debtorCount != bare.debtorCount || ours.clearCount != bare.clearCount
        || std::abs(ours.totalDebt - bare.totalDebt) > 0.005) {
        state.SkipWithError("the repository and the bare statement disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Shop::instance().repository->getBalanceSummary(kText));
}

void BM_SummaryText_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSummary());
}

BENCHMARK(BM_PageNameAsc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageNameAsc_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOldestDebt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOldestDebt_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageText_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTextRanked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTextRanked_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryText_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
