// The counter's 20-line sale (see year_figures.h) while long work writes the same shop-year file,
// each beside the same sale with nothing running:
//   BM_SaleDuringSyncPage: a full pulled page (as many changes as the cycle asks for: sales of
//     another counter with their lines, each with its ledger row) applied as the sync cycle
//     applies it, on a worker's own connection, the sale begun once the page holds the file and
//     timed from its start to its commit; beside it the same round with the page ended before
//     the sale (`_PageEndedBaseline`);
//   BM_SaleDuringCatalogueImport: a catalogue of the ready catalogue's size (15,173 new products)
//     written by the import's worker, the sale begun once the worker has written its first rows
//     and timed from its start to its commit.
// A sale the file's lock refused counts as "refused", timed to its refusal.

#include "year_figures.h"

#include "infrastructure/catalog_transfer/catalog_import_writer.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/sync_v4/sync_batch_application.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "infrastructure/sync_v4/sync_requests.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>


#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace korvane {
namespace {

using WallClock = std::chrono::steady_clock;

// A full page of what the cycle asks for: each sale travels with its ledger row.
constexpr int kPageSales = kSyncPullLimit / 2;
constexpr int kImportRows = 15'173;

double seconds(WallClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The last sales of the year that have a ledger row, with their lines and that row, read once:
// the page another counter's afternoon makes.
struct PulledSales
{
    std::vector<Json> sales;
    std::vector<Json> ledger;
};

PulledSales &pulledSales()
{
    static PulledSales made = [] {
        PulledSales out;
        DbGatewayImpl gateway(YearShop::instance().base.database());
        out.ledger = gateway.rawQuery(QStringLiteral(
                "SELECT * FROM financial_transactions WHERE type = 'sale' "
                "AND reference_id IN (SELECT id FROM sales) ORDER BY rowid DESC LIMIT ?"),
                                      { kPageSales });
        for (const Json &row : out.ledger) {
            const Json saleId = row["reference_id"];
            Rows sale = gateway.rawQuery(QStringLiteral("SELECT * FROM sales WHERE id = ?"), { saleId });
            Json payload = std::move(sale.front());
            payload["items"] = Json::array();
            for (Json &line :
                 gateway.rawQuery(QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ?"), { saleId }))
                payload["items"].push_back(std::move(line));
            out.sales.push_back(std::move(payload));
        }
        return out;
    }();
    return made;
}

Json pulledChange(const char *kind, const QString &id, Json payload, qint64 revision)
{
    Json change = Json::object();
    change["revision"] = revision;
    change["mutation_id"] = QString(QStringLiteral("m-pulled-") + id);
    change["device_id"] = "counter-b";
    change["entity_type"] = kind;
    change["entity_id"] = id;
    change["operation"] = "UPSERT";
    change["created_at"] = "2025-12-20T15:00:00.000Z";
    change["payload"] = std::move(payload);
    return change;
}

// The page of round `round`: the pulled sales under ids of their own, so every round inserts.
std::vector<Json> pulledPage(int round)
{
    const PulledSales &source = pulledSales();
    const QString prefix = QStringLiteral("pulled-%1-").arg(round);
    std::vector<Json> changes;
    qint64 revision = qint64(round) * 1000;
    for (std::size_t i = 0; i < source.sales.size(); ++i) {
        Json sale = source.sales[i];
        const QString saleId = prefix + sale["id"].get<QString>();
        sale["id"] = saleId;
        sale["idempotency_key"] = saleId;
        for (Json &line : sale["items"]) {
            line["id"] = QString(prefix + line["id"].get<QString>());
            line["sale_id"] = saleId;
        }
        Json ledger = source.ledger[i];
        const QString ledgerId = prefix + ledger["id"].get<QString>();
        ledger["id"] = ledgerId;
        ledger["reference_id"] = saleId;
        changes.push_back(pulledChange("sale", saleId, std::move(sale), ++revision));
        changes.push_back(pulledChange("financial_transaction", ledgerId, std::move(ledger), ++revision));
    }
    return changes;
}

// One sale attempt; whether the file's lock refused it.
bool trySell(YearShop &shop)
{
    try {
        benchmark::DoNotOptimize(shop.sell());
        return true;
    } catch (const std::exception &error) {
        if (!LocalDatabase::isDatabaseLocked(error))
            throw;
        return false;
    }
}

void warmSale(YearShop &shop)
{
    StatementCapture::uninstall();
    // The process's first sale prepares its statements and reads its pages cold; the baseline
    // never pays that, so neither side does.
    shop.sell();
}

// Whether another connection holds the file's write lock now: a probe that may not wait.
bool writeLockHeld(SQLite::Database &probe)
{
    try {
        probe.exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception &) {
        return true;
    }
    probe.exec("ROLLBACK");
    return false;
}

// `pageUnderWay` false: the same round with the page applied to its end before the sale.
void saleBesideSyncPage(benchmark::State &state, bool pageUnderWay)
{
    YearShop &shop = YearShop::instance();
    warmSale(shop);
    const QString path = shop.base.path();
    // What the sync cycle hands its worker: the counter's writes under way.
    const auto counter = shop.base.database().writesUnderWay();
    SQLite::Database probe(path.toStdString(), SQLite::OPEN_READWRITE);
    probe.exec("PRAGMA busy_timeout = 0");
    int round = 0;
    int refused = 0;
    double pageSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Json> page = pulledPage(++round);
        SyncBatchOutcome outcome;
        WallClock::time_point ended;
        const auto began = WallClock::now();
        std::thread worker([&] {
            QSet<QString> kinds;
            outcome = SyncBatchApplication::applyChangeBatchOnFile(
                    path, page, qint64(round) * 1000 + qint64(page.size()), kinds,
                    SyncQuarantineV4::sourcePull, {}, counter);
            ended = WallClock::now();
        });
        // The sale is asked for once the page's transaction holds the file, as a cashier's
        // click during it is.
        while (!writeLockHeld(probe))
            std::this_thread::yield();
        if (!pageUnderWay) {
            worker.join();
            shop.sell();
        }
        state.ResumeTiming();
        refused += trySell(shop) ? 0 : 1;
        state.PauseTiming();
        if (worker.joinable())
            worker.join();
        // The page's commit emptied the GUI connection's page cache; a sale outside the timing
        // fills it again, so the next round's sale starts as warm as the baseline's.
        shop.sell();
        pageSeconds += seconds(ended - began);
        if (outcome.quarantined > 0 || outcome.applied != int(page.size()))
            state.SkipWithError("the page was not applied whole");
        state.ResumeTiming();
    }
    state.counters["refused"] = refused;
    state.counters["page_ms"] = 1000.0 * pageSeconds / std::max(round, 1);
}

QList<CatalogRow> importRows(int round)
{
    QList<CatalogRow> rows;
    rows.reserve(kImportRows);
    for (int i = 0; i < kImportRows; ++i)
        rows.append(CatalogRow { QStringLiteral("87%1%2").arg(round, 2, 10, QLatin1Char('0')).arg(i, 9, 10, QLatin1Char('0')),
                                 QStringLiteral("Ürün %1").arg(i),
                                 QStringLiteral("Kategori %1").arg(i % 40),
                                 QStringLiteral("Marka %1").arg(i % 300),
                                 10.0 + i % 500,
                                 20,
                                 QString(),
                                 qint64(i % 50) });
    return rows;
}

void BM_SaleDuringCatalogueImport(benchmark::State &state)
{
    YearShop &shop = YearShop::instance();
    warmSale(shop);
    ImportStrategy strategy;
    strategy.addNewProducts = true;
    const QString path = shop.base.path();
    // What the import service hands its worker: the counter's writes under way.
    const auto counter = shop.base.database().writesUnderWay();
    // Every round's catalogue made once and kept: freeing 15,000 rows on the GUI thread leaves
    // its heap so many small free blocks that the next sales (the baseline's too) pay for
    // gathering them on every larger allocation.
    static const std::vector<QList<CatalogRow>> catalogues = [&] {
        std::vector<QList<CatalogRow>> made;
        for (int i = 1; i <= int(state.max_iterations); ++i)
            made.push_back(importRows(i));
        return made;
    }();
    int round = 0;
    int refused = 0;
    double importSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<CatalogRow> &rows = catalogues[std::size_t(round++)];
        std::atomic<bool> writing { false };
        int written = 0;
        WallClock::time_point ended;
        const auto began = WallClock::now();
        std::thread worker([&] {
            written = catalog_import::writeLegacyFile(
                              path, rows, strategy, {},
                              [&](qsizetype, qsizetype) { writing = true; }, counter)
                              .success;
            ended = WallClock::now();
        });
        while (!writing)
            std::this_thread::yield();
        state.ResumeTiming();
        refused += trySell(shop) ? 0 : 1;
        state.PauseTiming();
        worker.join();
        // The worker leaves the log to the GUI thread's connection: its frames are copied back
        // here, or the next round's sale (or the baseline's first) would. Its commit emptied
        // that connection's page cache, which a sale fills again, as the counter's next one
        // would: the round's sale then starts as warm as the baseline's.
        shop.base.db().exec("PRAGMA wal_checkpoint(PASSIVE)");
        shop.sell();
        importSeconds += seconds(ended - began);
        if (written != kImportRows)
            state.SkipWithError("the import lost rows");
        state.ResumeTiming();
    }
    state.counters["refused"] = refused;
    state.counters["import_ms"] = 1000.0 * importSeconds / std::max(round, 1);
}

void saleAlone(benchmark::State &state)
{
    YearShop &shop = YearShop::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(shop.sell());
}

void BM_SaleDuringSyncPage(benchmark::State &state)
{
    saleBesideSyncPage(state, true);
}

void BM_SaleDuringSyncPage_Baseline(benchmark::State &state)
{
    saleAlone(state);
}

// A fairer floor than sales one right after the other, whose caches stay warm: the sale of the
// same round, with the page's work just done on the other thread and the page's commit read in,
// only that the page no longer holds the file.
void BM_SaleDuringSyncPage_PageEndedBaseline(benchmark::State &state)
{
    saleBesideSyncPage(state, false);
}

void BM_SaleDuringCatalogueImport_Baseline(benchmark::State &state)
{
    saleAlone(state);
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_SaleDuringSyncPage)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SaleDuringSyncPage_Baseline)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SaleDuringSyncPage_PageEndedBaseline)->Iterations(8)->Unit(benchmark::kMillisecond);
// Each round waits for its import (seconds) outside the timing, so the rounds are few.
BENCHMARK(korvane::BM_SaleDuringCatalogueImport)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_SaleDuringCatalogueImport_Baseline)->Iterations(6)->Unit(benchmark::kMillisecond);
