// The move of a large shop (the cached ~210 MB version-63 file) to Core Next, and the cut-over
// decision on the file it leaves behind:
//   BM_Coordinate: the whole start-up move, with the time of each of its phases (source check,
//     verified copy aside, copy into Core Next, reconciliation) and the process's peak memory;
//   BM_BackupSteps: the two halves of the verified copy on their own (VACUUM INTO, then the
//     copy's integrity_check), which the move reports as one phase;
//   BM_Copy: the copy into a fresh Core Next file by the program's engine alone;
//   BM_Copy_Baseline: bare SQLite doing the same rows with the same conversions: ATTACH, then
//     INSERT … SELECT per table, in one transaction;
//   BM_GateDecision: the cut-over gate's whole decision on the migrated file, with and without
//     the move's record of the check it passed;
//   BM_GateDecision_Baseline: one bare integrity_check of that file;
//   BM_GateQuickCheck_Baseline: one bare quick_check of it.
// The gate's pair runs on the large shop (/0) and on a fifth of it (/1).
// Each runs once: a single pass over the large file is the figure a shop meets at its start.

#include "legacy_workload.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/core_next_bootstrap_coordinator.h"
#include "core_next/infrastructure/migration/migration_bridge_engine.h"
#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "infrastructure/database/file/checked_file.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/logging/process_memory.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/core_next_routing_overrides.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane {
namespace {

using core_next::CoreAppDatabase;
using core_next::CoreNextBootstrapCoordinator;
using core_next::MigrationProgress;

constexpr int kMoveLimitMs = 30 * 60 * 1000;
const QString kTenant = QStringLiteral("company-42");

double fileMb(const QString &path)
{
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The process's peak resident memory since the last reset, in MB (Linux; 0 elsewhere).
double peakMb()
{
    return double(processPeakResidentBytes().value_or(0)) / (1024.0 * 1024.0);
}

double residentMb()
{
    return double(processResidentBytes().value_or(0)) / (1024.0 * 1024.0);
}

// Starts the peak over from what is resident now ("5" to clear_refs resets VmHWM).
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The large shop with its collections in whole kuruş. The plain large shop collects half of a
// sale's total, often half a kuruş; the figures of earlier runs were taken on this file, so it
// stays the default and KORVANE_BENCH_ORIGINAL_SHOP=1 moves the plain one instead.
void roundCollections(const QString &path)
{
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        // The ledger's guards refuse any edit of a movement; they are set aside for this one and
        // put back as they were.
        std::vector<std::string> triggers;
        {
            SQLite::Statement guards(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                         "tbl_name IN ('financial_transactions', 'customers')");
            while (guards.executeStep()) {
                triggers.push_back(guards.getColumn(1).getString());
                db.exec("DROP TRIGGER \"" + guards.getColumn(0).getString() + "\"");
            }
        }
        db.exec("UPDATE financial_transactions SET amount = ROUND(amount, 2), "
                "paid_amount = ROUND(paid_amount, 2), debt_amount = ROUND(debt_amount, 2)");
        db.exec("UPDATE financial_transactions SET amount_minor = CAST(ROUND(amount * 100) AS INTEGER), "
                "paid_amount_minor = CAST(ROUND(paid_amount * 100) AS INTEGER), "
                "debt_amount_minor = CAST(ROUND(debt_amount * 100) AS INTEGER)");
        db.exec("UPDATE customers SET balance = COALESCE((SELECT ROUND(SUM(v.balance_effect), 2) FROM "
                "v_customer_ledger_effect v WHERE v.customer_id = customers.id), 0)");
        bool balanceMinor = false;
        {
            SQLite::Statement info(db, "PRAGMA table_info(customers)");
            while (info.executeStep())
                balanceMinor = balanceMinor || info.getColumn("name").getString() == "balance_minor";
        }
        if (balanceMinor)
            db.exec("UPDATE customers SET balance_minor = CAST(ROUND(balance * 100) AS INTEGER)");
        for (const std::string &trigger : triggers)
            db.exec(trigger);
        transaction.commit();
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
}

QString wholeKurusShopFile()
{
    return bench::cachedFile(QStringLiteral("legacy_v63_large_whole_kurus_g1.db"), [](const QString &path) {
        if (!QFile::copy(bench::largeShopFile(), path))
            throw std::runtime_error("cannot copy the large shop");
        roundCollections(path);
    });
}

// A fifth of the large shop, the same way: a second point for the gate's rate.
constexpr bench::WorkloadSize kFifthShop { 4'000, 2'000, 25'000, 3 };

QString fifthShopFile()
{
    return bench::cachedFile(QStringLiteral("legacy_v63_fifth_whole_kurus_g1.db"), [](const QString &path) {
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("PRAGMA journal_mode = WAL");
            DatabaseOpening::onCreate(db);
            db.exec("PRAGMA user_version = " + std::to_string(kLegacySchemaVersion));
            bench::fillShop(db, kFifthShop);
        }
        roundCollections(path);
    });
}

QString largeShopSource()
{
    return qEnvironmentVariableIntValue("KORVANE_BENCH_ORIGINAL_SHOP") == 1 ? bench::largeShopFile()
                                                                          : wholeKurusShopFile();
}

// 0: the large shop, 1: a fifth of it.
QString shopSource(int kind)
{
    return kind == 0 ? largeShopSource() : fifthShopFile();
}

// One work folder: the program's home, the legacy file and the Core Next file beside it.
struct MigrationWorkspace
{
    QTemporaryDir dir;
    ScopedPreferences scoped { std::make_shared<InMemoryPreferences>() };

    MigrationWorkspace()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString placeLegacy(const QString &source = largeShopSource()) const
    {
        const QString legacy = path(QStringLiteral("korvane_pos.db"));
        for (const char *suffix : { "", "-wal", "-shm" })
            QFile::remove(legacy + QLatin1String(suffix));
        if (!QFile::copy(source, legacy))
            throw std::runtime_error("cannot copy the large shop");
        return legacy;
    }
};

// What the last move left: its workspace (kept for the gate) and its figures.
struct MovedShop
{
    std::unique_ptr<MigrationWorkspace> workspace;
    QString legacyPath;
    QString targetPath;
    QString backupPath;
    // What the move recorded of the Core Next file its checks passed on.
    QString integrityStamp;
    bool succeeded = false;
    QString error;
};

MovedShop &movedShop(int kind = 0)
{
    static std::map<int, MovedShop> shops;
    return shops[kind];
}

// Times between the stages and between the engine's step texts, as the splash receives them.
struct PhaseClock
{
    QElapsedTimer clock;
    QString lastKey;
    qint64 lastAt = 0;
    std::vector<std::pair<QString, qint64>> spans; // in order of first appearance
    std::map<QString, qint64> stageStart;

    void mark(const MigrationProgress &progress)
    {
        const qint64 now = clock.nsecsElapsed();
        const QString stage = core_next::migrationStageName(progress.stage);
        if (!stageStart.count(stage))
            stageStart[stage] = now;
        // The engine's steps arrive as detail texts; its running counts ("1000 satış") are not
        // steps of their own.
        QString key = stage;
        if (progress.stage == core_next::MigrationStage::dataMigrating
            && !progress.detail.isEmpty() && !progress.detail.at(0).isDigit())
            key += QStringLiteral(": ") + progress.detail;
        if (key == lastKey || (progress.stage == core_next::MigrationStage::dataMigrating
                               && !progress.detail.isEmpty() && progress.detail.at(0).isDigit()))
            return;
        close(now);
        lastKey = key;
        lastAt = now;
    }
    void close(qint64 now)
    {
        if (!lastKey.isEmpty())
            spans.emplace_back(lastKey, now - lastAt);
    }
    double secondsBetween(const char *from, const char *to) const
    {
        const auto a = stageStart.find(QString::fromLatin1(from));
        const auto b = stageStart.find(QString::fromLatin1(to));
        if (a == stageStart.end() || b == stageStart.end())
            return -1;
        return double(b->second - a->second) / 1e9;
    }
};

// `timing` is paused around the preparation when the move runs inside a benchmark's loop.
core_next::BootstrapCoordinatorResult runMove(MovedShop &shop, PhaseClock &phases, benchmark::State *timing,
                                              const QString &source)
{
    if (timing)
        timing->PauseTiming();
    shop = MovedShop {};
    shop.workspace = std::make_unique<MigrationWorkspace>();
    shop.legacyPath = shop.workspace->placeLegacy(source);
    shop.targetPath = shop.workspace->path(QStringLiteral("korvane_core_v2.db"));
    auto legacy = std::make_unique<LegacyDatabase>(shop.legacyPath);
    // The program's own opening of the legacy file comes before the move at every start.
    legacy->getDatabase();
    InMemoryPreferences prefs;
    CoreNextBootstrapCoordinator::Dependencies deps;
    deps.legacy = legacy.get();
    deps.prefs = &prefs;
    deps.runner = core_next::makeMigrationRunner();
    const QString targetPath = shop.targetPath;
    deps.openTarget = [targetPath] { return CoreAppDatabase::open(targetPath); };
    deps.backupFolder = shop.workspace->path(QStringLiteral("KorvaneBackups"));
    auto coordinator = std::make_shared<CoreNextBootstrapCoordinator>(std::move(deps));
    const double before = residentMb();
    resetPeak();
    if (timing)
        timing->ResumeTiming();

    phases.clock.start();
    auto result = test::awaitTask(
            coordinator->coordinate([&phases](const MigrationProgress &p) { phases.mark(p); }),
            kMoveLimitMs);
    phases.close(phases.clock.nsecsElapsed());

    if (timing) {
        timing->PauseTiming();
        timing->counters["peak_MB"] = peakMb();
        timing->counters["resident_before_MB"] = before;
    }
    shop.succeeded = result.isSuccess;
    shop.error = result.error.value_or(QString());
    shop.backupPath = result.backup.value_or(QString());
    shop.integrityStamp = prefs.getString(core_next::PilotCutoverGate::kCheckedTargetKey).value_or(QString());
    legacy.reset();
    if (timing)
        timing->ResumeTiming();
    return result;
}

void BM_Coordinate(benchmark::State &state)
{
    for (auto _ : state) {
        PhaseClock phases;
        const auto result = runMove(movedShop(), phases, &state, shopSource(0));
        if (!result.isSuccess) {
            state.SkipWithError(("the move failed: " + result.error.value_or(QString()).toStdString()).c_str());
            return;
        }
        state.counters["source_check_s"] = phases.secondsBetween("sourceVerifying", "backupPreparing");
        state.counters["backup_s"] = phases.secondsBetween("backupPreparing", "dataMigrating");
        state.counters["copy_s"] = phases.secondsBetween("dataMigrating", "reconciliation");
        state.counters["reconciliation_s"] = phases.secondsBetween("reconciliation", "completed");
        state.counters["legacy_MB"] = fileMb(movedShop().legacyPath);
        state.counters["core_next_MB"] = fileMb(movedShop().targetPath);
        std::fprintf(stderr, "The move, step by step (s):\n");
        for (const auto &[name, ns] : phases.spans)
            std::fprintf(stderr, "  %-60s %8.2f\n", name.toStdString().c_str(), double(ns) / 1e9);
        if (result.report)
            std::fprintf(stderr, "  %s\n", result.report->toString().toStdString().c_str());
        std::fflush(stderr);
    }
}
BENCHMARK(BM_Coordinate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The two halves of the verified copy, on a copy of the shop as the move finds it.
void BM_BackupSteps(benchmark::State &state)
{
    MigrationWorkspace workspace;
    const QString legacy = workspace.placeLegacy();
    const QString copy = workspace.path(QStringLiteral("copy.db"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            SQLite::Database db(legacy.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement vacuum(db, "VACUUM INTO ?");
            vacuum.bind(1, copy.toStdString());
            vacuum.exec();
        }
        const qint64 vacuumNs = clock.nsecsElapsed();
        {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement check(db, "PRAGMA integrity_check");
            check.executeStep();
            benchmark::DoNotOptimize(check.getColumn(0).getString());
        }
        state.counters["vacuum_into_s"] = double(vacuumNs) / 1e9;
        state.counters["copy_check_s"] = double(clock.nsecsElapsed() - vacuumNs) / 1e9;
        state.counters["copy_MB"] = fileMb(copy);
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackupSteps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A fresh Core Next file for each copy, its schema made before the clock runs.
struct CopyTarget
{
    MigrationWorkspace workspace;
    QString legacy = workspace.placeLegacy();
    std::shared_ptr<CoreAppDatabase> target
            = CoreAppDatabase::open(workspace.path(QStringLiteral("korvane_core_v2.db")));
};

void copyCounters(benchmark::State &state, CoreAppDatabase &target)
{
    for (const char *table : { "products", "customers", "sales", "sale_payments", "sale_items",
                               "ledger_entries" }) {
        SQLite::Statement count(target.targetDb(), std::string("SELECT COUNT(*) FROM ") + table);
        count.executeStep();
        state.counters[std::string(table)] = double(count.getColumn(0).getInt64());
    }
}

void BM_Copy(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<CopyTarget>();
        SQLite::Database legacy(copy->legacy.toStdString(), SQLite::OPEN_READONLY);
        const core_next::MigrationBridgeEngine engine(copy->target);
        resetPeak();
        state.ResumeTiming();
        // No safety copy of a backup here: the bare copy makes none either (the move's copy
        // phase includes it).
        const core_next::MigrationReport report = engine.run(legacy, true, std::nullopt);
        state.PauseTiming();
        state.counters["peak_MB"] = peakMb();
        if (!report.isSuccess)
            state.SkipWithError(report.errorMessage.value_or(QString()).toStdString().c_str());
        else
            copyCounters(state, *copy->target);
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Copy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- The bare copy ------------------------------------------------------------------------------

// The columns a legacy table has, so each expression names only what the file holds.
class LegacyColumns
{
public:
    LegacyColumns(SQLite::Database &db, const char *table)
    {
        SQLite::Statement info(db, std::string("PRAGMA src.table_info(") + table + ")");
        while (info.executeStep())
            m_names.insert(QString::fromStdString(info.getColumn("name").getString()));
    }
    bool has(const char *name) const { return m_names.contains(QString::fromLatin1(name)); }
    bool exists() const { return !m_names.isEmpty(); }
    // The first of `names` the table has, as "l.<name>", else NULL.
    std::string first(std::initializer_list<const char *> names) const
    {
        std::string present;
        for (const char *name : names) {
            if (has(name))
                present += (present.empty() ? "" : ", ") + std::string("l.") + name;
        }
        if (present.empty())
            return "NULL";
        return present.find(',') == std::string::npos ? present : "COALESCE(" + present + ")";
    }

private:
    QSet<QString> m_names;
};

std::string liraCents(const std::string &lira)
{
    return "CAST(ROUND(COALESCE(" + lira + ", 0) * 100.0) AS INTEGER)";
}

// The engine's amount rule: the lira column wins, its kuruş twin only where it agrees or the
// lira is empty.
std::string amountCents(const std::string &lira, const std::string &minor)
{
    const std::string fromLira = liraCents(lira);
    const std::string m = "CAST(" + minor + " AS INTEGER)";
    return "(CASE WHEN " + minor + " IS NULL THEN " + fromLira + " WHEN " + m + " = " + fromLira
            + " OR (" + fromLira + " = 0 AND " + m + " <> 0) THEN " + m + " ELSE " + fromLira + " END)";
}

// Local ISO text to milliseconds since the epoch, as the legacy program wrote its times.
std::string timeMs(const std::string &text, const std::string &fallback)
{
    return "COALESCE(CAST(ROUND((julianday(" + text + ", 'utc') - 2440587.5) * 86400000.0) AS INTEGER), "
            + fallback + ")";
}

std::string deletedTest(const LegacyColumns &table)
{
    std::string test = "0";
    if (table.has("is_deleted"))
        test += " OR LOWER(CAST(l.is_deleted AS TEXT)) IN ('1', 'true')";
    if (table.has("deleted_at"))
        test += " OR TRIM(COALESCE(l.deleted_at, '')) <> ''";
    return "(" + test + ")";
}

void bareCopy(SQLite::Database &db, const QString &legacyPath)
{
    const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS src");
    attach.bind(1, legacyPath.toStdString());
    attach.exec();
    db.exec("PRAGMA foreign_keys = ON");
    const LegacyColumns users(db, "users");
    const LegacyColumns categories(db, "categories");
    const LegacyColumns customers(db, "customers");
    const LegacyColumns products(db, "products");
    const LegacyColumns sales(db, "sales");
    const LegacyColumns payments(db, "sale_payments");
    const LegacyColumns lines(db, "sale_items");
    const LegacyColumns ledger(db, "financial_transactions");

    SQLite::Transaction transaction(db);
    if (users.exists()) {
        db.exec("INSERT OR IGNORE INTO users (id, username, display_name, role, pin_hash, is_active, created_at) "
                "SELECT COALESCE(" + users.first({ "id" }) + ", 'usr-' || " + users.first({ "username" }) + "), "
                "COALESCE(NULLIF(TRIM(" + users.first({ "username", "email", "name" }) + "), ''), 'user_' || "
                + users.first({ "id" }) + "), COALESCE(" + users.first({ "name", "display_name", "username" })
                + ", 'Kullanıcı'), COALESCE(" + users.first({ "role" }) + ", 'cashier'), "
                + users.first({ "pin_hash" }) + ", COALESCE(" + users.first({ "is_active" }) + ", 1), "
                + timeMs(users.first({ "created_at" }), now) + " FROM src.users l");
    }
    if (categories.exists()) {
        db.exec("INSERT INTO categories (id, name, color_hex, sort_order, is_active, updated_at) "
                "SELECT l.id, l.name, " + categories.first({ "color_hex" }) + ", CAST(COALESCE("
                + categories.first({ "sort_order" }) + ", 0) AS INTEGER), COALESCE("
                + categories.first({ "is_active" }) + ", 1), " + now
                + " FROM src.categories l WHERE TRIM(COALESCE(l.id, '')) <> '' AND TRIM(COALESCE(l.name, '')) <> '' "
                  "ON CONFLICT (id) DO UPDATE SET name = excluded.name");
    }
    // The proof the engine runs before writing a customer: each balance equals its ledger.
    {
        SQLite::Statement drift(
                db, "SELECT COUNT(*) FROM src.customers c LEFT JOIN (SELECT customer_id, "
                    "ROUND(SUM(balance_effect), 2) AS b FROM src.v_customer_ledger_effect WHERE "
                    "customer_id IS NOT NULL AND customer_id <> '' GROUP BY customer_id) e ON e.customer_id = c.id "
                    "WHERE " + liraCents("e.b") + " <> " + liraCents("c.balance"));
        drift.executeStep();
        if (drift.getColumn(0).getInt64() != 0)
            throw std::runtime_error("balance drift in the large shop");
    }
    db.exec("INSERT INTO customers (id, name, phone, email, tax_number, tax_office, balance_cents, "
            "credit_limit_cents, notes, is_active, is_deleted, updated_at) "
            "SELECT CASE WHEN TRIM(COALESCE(l.id, '')) = '' THEN 'customer-pesin-default' ELSE l.id END, "
            "COALESCE(l.name, 'İsimsiz Müşteri'), " + customers.first({ "phone" }) + ", "
            + customers.first({ "email" }) + ", " + customers.first({ "tax_number" }) + ", "
            + customers.first({ "tax_office" }) + ", " + liraCents(customers.first({ "balance" })) + ", "
            + amountCents(customers.first({ "credit_limit" }), customers.first({ "credit_limit_minor" })) + ", "
            + customers.first({ "notes" }) + ", COALESCE(" + customers.first({ "is_active" }) + ", 1), COALESCE("
            + customers.first({ "is_deleted" }) + ", 0), " + now + " FROM src.customers l");

    const std::string category = products.has("category_id")
            ? std::string("l.category_id")
            : products.has("category") ? std::string("(SELECT c.id FROM main.categories c WHERE c.name = l.category)")
                                       : std::string("NULL");
    const std::string cost = products.has("purchase_price") || products.has("purchase_price_minor")
            ? amountCents(products.first({ "purchase_price" }), products.first({ "purchase_price_minor" }))
            : products.has("cost_price") ? liraCents("l.cost_price") : std::string("NULL");
    const std::string byWeight = "(" + products.first({ "sale_type" }) + " = 'weighed' OR "
            + products.first({ "unit" }) + " = 'kg')";
    db.exec("INSERT INTO products (id, barcode, name, category_id, price_cents, cost_price_cents, vat_rate, "
            "unit, stock_quantity, critical_threshold, image_url, is_active, is_deleted, updated_at) "
            "SELECT COALESCE(" + products.first({ "id" }) + ", TRIM(" + products.first({ "barcode", "sku", "id" })
            + ")), TRIM(" + products.first({ "barcode", "sku", "id" }) + "), COALESCE(l.name, 'İsimsiz Ürün'), "
            + category + ", " + amountCents(products.first({ "price" }), products.first({ "price_minor" })) + ", "
            + cost + ", CAST(COALESCE(" + products.first({ "vat_rate", "vat" }) + ", 20) AS INTEGER), "
            "CASE WHEN " + byWeight + " THEN 'kg' ELSE 'piece' END, COALESCE("
            + products.first({ "stock_quantity", "quantity" }) + ", 0.0), COALESCE("
            + products.first({ "min_stock" }) + ", 5.0), " + products.first({ "image_url" }) + ", COALESCE("
            + products.first({ "is_active" }) + ", 1), COALESCE(" + products.first({ "is_deleted" }) + ", 0), "
            + now + " FROM src.products l WHERE TRIM(COALESCE(" + products.first({ "barcode", "sku", "id" })
            + ", '')) <> '' ON CONFLICT (id) DO UPDATE SET name = excluded.name");

    const std::string total = amountCents(sales.first({ "total_amount", "total" }), sales.first({ "total_amount_minor" }));
    const std::string paid = amountCents("COALESCE(" + sales.first({ "paid_amount", "paid" }) + ", " + total + " / 100.0)",
                                         sales.first({ "paid_amount_minor" }));
    const std::string discount = amountCents(sales.first({ "discount_amount", "discount" }),
                                             sales.first({ "discount_amount_minor" }));
    db.exec("CREATE TEMP TABLE bare_sales AS SELECT l.id AS id, " + total + " AS total, " + paid + " AS paid, "
            + discount + " AS discount, LOWER(TRIM(COALESCE(" + sales.first({ "payment_method" })
            + ", 'cash'))) AS method FROM src.sales l WHERE NOT " + deletedTest(sales));
    {
        SQLite::Statement wrong(db, "SELECT COUNT(*) FROM temp.bare_sales b JOIN src.sales l ON l.id = b.id "
                                    "WHERE COALESCE(l.status, 'COMPLETED') <> 'REFUND' AND "
                                    "(b.total < 0 OR b.paid < 0 OR b.paid > b.total)");
        wrong.executeStep();
        if (wrong.getColumn(0).getInt64() != 0)
            throw std::runtime_error("a sale's amounts do not hold together");
    }
    db.exec("INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, discount_cents, vat_total_cents, "
            "total_cents, paid_cents, debt_cents, status, idempotency_key, created_at) "
            "SELECT l.id, COALESCE(" + sales.first({ "receipt_no" }) + ", l.id), "
            "(SELECT c.id FROM main.customers c WHERE c.id = TRIM(l.customer_id)), b.total + b.discount, "
            "b.discount, 0, b.total, b.paid, b.total - b.paid, COALESCE(l.status, 'COMPLETED'), COALESCE("
            + sales.first({ "idempotency_key" }) + ", l.id), " + timeMs("l.created_at", now)
            + " FROM temp.bare_sales b JOIN src.sales l ON l.id = b.id");
    const std::string saleTime = "(SELECT s.created_at FROM main.sales s WHERE s.id = b.id)";
    if (payments.exists()) {
        db.exec("INSERT OR IGNORE INTO sale_payments (id, sale_id, payment_type, amount_cents, reference_note, created_at) "
                "SELECT COALESCE(l.id, l.sale_id || '-pay-' || COALESCE(l.payment_type, '')), l.sale_id, "
                "COALESCE(l.payment_type, 'cash'), " + amountCents(payments.first({ "amount" }), payments.first({ "amount_minor" }))
                + ", " + payments.first({ "reference_note" }) + ", s.created_at FROM src.sale_payments l "
                  "JOIN main.sales s ON s.id = l.sale_id");
    }
    const std::string noPayments = payments.exists()
            ? " AND NOT EXISTS (SELECT 1 FROM src.sale_payments p WHERE p.sale_id = b.id)"
            : "";
    db.exec("INSERT OR IGNORE INTO sale_payments (id, sale_id, payment_type, amount_cents, reference_note, created_at) "
            "SELECT b.id || '-pay-legacy-paid', b.id, CASE "
            "WHEN b.method LIKE '%mixed%' OR b.method LIKE '%karma%' OR b.method LIKE '%split%' OR b.method LIKE '%parcali%' THEN 'mixed' "
            "WHEN b.method LIKE '%card%' OR b.method LIKE '%kart%' THEN 'creditCard' "
            "WHEN b.method LIKE '%bank%' OR b.method LIKE '%havale%' OR b.method LIKE '%eft%' THEN 'bankTransfer' "
            "WHEN b.method LIKE '%debt%' OR b.method LIKE '%veresiye%' THEN 'onAccount' ELSE 'cash' END, b.paid, "
            "CASE WHEN b.method LIKE '%mixed%' OR b.method LIKE '%karma%' OR b.method LIKE '%split%' OR b.method LIKE '%parcali%' "
            "THEN 'Eski Karma Satış (Tarihsel Parçalı Kırılım Bilinmiyor: ' || b.method || ')' "
            "ELSE 'Eski Satış Aktarımı (' || b.method || ')' END, " + saleTime
            + " FROM temp.bare_sales b WHERE b.paid > 0" + noPayments);
    db.exec("INSERT OR IGNORE INTO sale_payments (id, sale_id, payment_type, amount_cents, reference_note, created_at) "
            "SELECT b.id || '-pay-legacy-debt', b.id, 'onAccount', b.total - b.paid, 'Eski Satış Vadeli Borç', "
            + saleTime + " FROM temp.bare_sales b WHERE b.total - b.paid > 0" + noPayments);

    const std::string unitPrice = amountCents(lines.first({ "unit_price" }), lines.first({ "unit_price_minor" }));
    const std::string lineTotal = lines.has("subtotal") || lines.has("subtotal_minor")
            ? amountCents(lines.first({ "subtotal" }), lines.first({ "subtotal_minor" }))
            : unitPrice;
    // Grams for a product sold by weight, as the move writes them.
    const std::string lineQuantity = "CASE WHEN p.sale_type = 'weighed' OR p.unit IN ('kg', 'gram') THEN ROUND(COALESCE("
            + lines.first({ "quantity" }) + ", 1.0) * 1000) ELSE COALESCE(" + lines.first({ "quantity" }) + ", 1.0) END";
    db.exec("INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, unit_price_cents, quantity, "
            "discount_cents, vat_rate, total_cents) "
            "SELECT COALESCE(l.id, l.sale_id || '-item-' || l.rowid), l.sale_id, p.id, p.barcode, COALESCE("
            + lines.first({ "product_name" }) + ", 'Ürün'), " + unitPrice + ", " + lineQuantity
            + ", CAST(COALESCE(" + lines.first({ "discount_amount_minor" }) + ", 0) AS INTEGER), CAST(COALESCE("
            + lines.first({ "vat_rate", "vat" }) + ", 20) AS INTEGER), " + lineTotal
            + " FROM src.sale_items l JOIN main.sales s ON s.id = l.sale_id JOIN main.products p ON p.id = l.product_id");

    // The ledger with each customer's running balance, booked as the engine books a movement.
    const std::string amount = amountCents(ledger.first({ "amount" }), ledger.first({ "amount_minor" }));
    const std::string ledgerPaid = amountCents(ledger.first({ "paid_amount" }), ledger.first({ "paid_amount_minor" }));
    const std::string ledgerDebt = amountCents(ledger.first({ "debt_amount" }), ledger.first({ "debt_amount_minor" }));
    db.exec("CREATE TEMP TABLE bare_ledger AS SELECT l.id AS id, l.customer_id AS customer_id, "
            "l.reference_id AS reference_id, LOWER(TRIM(COALESCE(l.type, 'ADJUSTMENT'))) AS type, "
            + amount + " AS amount, " + ledgerPaid + " AS paid, " + ledgerDebt + " AS debt, "
            "COALESCE(l.description, 'Eski Finansal Hareket') AS description, " + timeMs("l.created_at", now)
            + " AS at, l.created_at AS created_text FROM src.financial_transactions l "
              "JOIN main.customers c ON c.id = l.customer_id WHERE NOT " + deletedTest(ledger));
    db.exec("INSERT INTO ledger_entries (id, customer_id, reference_sale_id, entry_type, amount_cents, "
            "balance_after_cents, description, created_at) "
            "SELECT id, customer_id, CASE WHEN reference_id IN (SELECT id FROM src.sales) OR reference_id LIKE 'ord-%' "
            "OR reference_id LIKE 'refund-%' THEN reference_id END, entry, booked, "
            "SUM(CASE WHEN entry IN ('SALE_PAID', 'REFUND_CASH') THEN 0 "
            "WHEN entry LIKE '%SALE%' OR entry LIKE '%DEBT%' OR entry LIKE '%BORC%' THEN -booked ELSE booked END) "
            "OVER (PARTITION BY customer_id ORDER BY created_text, id ROWS UNBOUNDED PRECEDING), "
            "CASE WHEN annotate AND INSTR(description, '[ft:total=') = 0 THEN description || ' [ft:total=' || amount "
            "|| ',paid=' || paid || ',debt=' || debt || ']' ELSE description END, at FROM ("
            "SELECT *, CASE WHEN type = 'sale' AND debt = 0 AND paid > 0 THEN 'SALE_PAID' "
            "WHEN type = 'refund' AND paid = amount AND paid > 0 THEN 'REFUND_CASH' ELSE UPPER(type) END AS entry, "
            "CASE WHEN type = 'sale' AND paid > 0 AND debt > 0 THEN debt "
            "WHEN type = 'cancellation' AND debt <> amount THEN debt ELSE amount END AS booked, "
            "(type = 'sale' AND paid > 0 AND debt > 0) OR (type = 'cancellation' AND debt <> amount) "
            "OR (type = 'refund' AND NOT (paid = amount AND paid > 0) AND paid > 0) AS annotate "
            "FROM temp.bare_ledger)");
    db.exec("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('legacy_migration_completed', 'true', "
            + now + ")");
    transaction.commit();
    db.exec("DROP TABLE temp.bare_sales");
    db.exec("DROP TABLE temp.bare_ledger");
    db.exec("DETACH DATABASE src");
}

void BM_Copy_Baseline(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<CopyTarget>();
        resetPeak();
        state.ResumeTiming();
        try {
            bareCopy(copy->target->targetDb(), copy->legacy);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        state.PauseTiming();
        state.counters["peak_MB"] = peakMb();
        copyCounters(state, *copy->target);
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Copy_Baseline)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- The gate -----------------------------------------------------------------------------------

// The migrated file of the last move, moving the shop first when no move ran in this process.
const MovedShop *migratedShop(int kind)
{
    MovedShop &shop = movedShop(kind);
    if (!shop.succeeded) {
        PhaseClock phases;
        runMove(shop, phases, nullptr, shopSource(kind));
    }
    return shop.succeeded ? &shop : nullptr;
}

QString storedTenant(const QString &targetPath)
{
    SQLite::Database db(targetPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement row(db, "SELECT value FROM app_settings WHERE key = 'tenant_id'");
    return row.executeStep() ? QString::fromStdString(row.getColumn(0).getString()) : kTenant;
}

// Arg 1: the shop; arg 2: 1 when the move's stamp of its checked file is kept (the gate then
// trusts that check), 0 for a workstation without it (the gate checks the whole file).
void BM_GateDecision(benchmark::State &state)
{
    const MovedShop *shop = migratedShop(int(state.range(0)));
    if (!shop) {
        state.SkipWithError("the move failed");
        return;
    }
    CoreNextRoutingOverrides::installRuntimeOverrideGenerator();
    InMemoryPreferences prefs;
    if (state.range(1) != 0)
        prefs.setString(core_next::PilotCutoverGate::kCheckedTargetKey, shop->integrityStamp);
    prefs.setBool(QStringLiteral("core_next_pilot_enabled"), true);
    prefs.setString(CoreNextBootstrapCoordinator::kStateKey, QStringLiteral("completed"));
    prefs.setString(CoreNextBootstrapCoordinator::kBackupPathKey, shop->backupPath);
    prefs.setBool(QStringLiteral("core_next_sales_engine_enabled"), true);
    const QString tenant = storedTenant(shop->targetPath);
    core_next::PilotGateOptions options;
    options.legacyDbPath = shop->legacyPath;
    options.targetDbPath = shop->targetPath;
    core_next::PilotGateResult result;
    for (auto _ : state)
        result = core_next::PilotCutoverGate::evaluate(prefs, tenant, options);
    core_next::PilotCutoverGate::setRuntimeOverrideGenerator(std::nullopt);
    state.counters["core_next_MB"] = fileMb(shop->targetPath);
    state.counters["limit_ms"] = 2500;
    state.counters["stamp_trusted"] = CheckedFile::isRecorded(prefs, core_next::PilotCutoverGate::kCheckedTargetKey, shop->targetPath) ? 1 : 0;
    state.SetLabel(core_next::pilotGateStatusText(result.status).toStdString());
    std::fprintf(stderr, "The gate's answer: %s\n", result.toString().toStdString().c_str());
    std::fflush(stderr);
}
BENCHMARK(BM_GateDecision)->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 })->Args({ 1, 1 })->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bare check of the migrated file by `pragma`, with the file size at which it alone reaches
// the gate's limit at this rate.
void runBareCheck(benchmark::State &state, const char *pragma)
{
    const MovedShop *shop = migratedShop(int(state.range(0)));
    if (!shop) {
        state.SkipWithError("the move failed");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        SQLite::Database db(shop->targetPath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement check(db, pragma);
        check.executeStep();
        benchmark::DoNotOptimize(check.getColumn(0).getString());
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double mb = fileMb(shop->targetPath);
    state.counters["core_next_MB"] = mb;
    state.counters["MB_per_s"] = mb / seconds;
    state.counters["MB_at_2500ms"] = mb / seconds * 2.5;
}

void BM_GateDecision_Baseline(benchmark::State &state)
{
    runBareCheck(state, "PRAGMA integrity_check");
}
BENCHMARK(BM_GateDecision_Baseline)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// quick_check leaves out the comparison of each index with its table; whether it could stand in
// for the full check on a changed file depends on this figure.
void BM_GateQuickCheck_Baseline(benchmark::State &state)
{
    runBareCheck(state, "PRAGMA quick_check");
}
BENCHMARK(BM_GateQuickCheck_Baseline)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korvane
