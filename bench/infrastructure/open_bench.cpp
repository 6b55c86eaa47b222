// The start-up of a large shop's legacy database against bare SQLite doing the checks alone:
//   BM_OpenAndDiagnose: the program's whole opening (header and version gate, integrity check,
//     safety copy, invariants, trigger repair, balance reconciliation, name fix-up) followed by
//     the start-up diagnostics, on a copy of a cached ~200 MB version-63 file;
//   BM_OpenAndDiagnose_Baseline: a bare connection running the diagnostics' own checks
//     (integrity_check and foreign_key_check) on the same file; _SnapshotBaseline also copies the
//     open file once through SQLite, as the start keeps a last good copy of what it checked;
//   BM_Upgrade: the opening of a version-45 file, which upgrades it to the current version;
//   BM_Upgrade_Baseline: copying that file, the least an upgrade that keeps a backup must do.

#include "legacy_workload.h"

#include "fixtures/legacy_fixture.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/prefs/in_memory_preferences.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvane {
namespace {

// Bumped whenever the generator changes what it writes, so an old cached file is not reused.
const QString kUpgradeFile = QStringLiteral("legacy_v45_g1.db");
// The v45 file carries a fifth of the large shop on top of the fixture's own rows.
constexpr bench::WorkloadSize kUpgradeShop { 4'000, 2'000, 25'000, 3 };

void buildUpgrade(const QString &path)
{
    test::writeLegacyFixture(path, 45);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    bench::fillShop(db, kUpgradeShop);
}

// A work folder of its own for every benchmark, with the program's folders inside it.
struct Workspace
{
    QTemporaryDir dir;
    ScopedPreferences prefs { std::make_shared<InMemoryPreferences>() };

    Workspace()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        for (const char *sub : { "db", "support", "tmp", "backups" })
            QDir().mkpath(dir.filePath(QLatin1String(sub)));
    }

    QString folder() const { return dir.filePath(QStringLiteral("db")); }
    QString database() const { return QDir(folder()).filePath(QStringLiteral("korvane_pos.db")); }

    // The database folder emptied and `source` copied in as the database.
    void placeCopy(const QString &source)
    {
        QDir db(folder());
        db.removeRecursively();
        QDir().mkpath(folder());
        if (!QFile::copy(source, database()))
            throw std::runtime_error("cannot copy the benchmark file");
    }

    IntegrityCheckService::Folders folders() const
    {
        return { dir.filePath(QStringLiteral("support")),
                 dir.filePath(QStringLiteral("tmp")),
                 dir.filePath(QStringLiteral("backups")) };
    }
};

void setFileCounters(benchmark::State &state, const QString &path)
{
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void BM_OpenAndDiagnose(benchmark::State &state)
{
    const QString source = bench::largeShopFile();
    Workspace work;
    work.placeCopy(source);
    LegacyDatabase manager(work.database());
    bool pass = true;
    for (auto _ : state) {
        manager.getDatabase();
        const IntegrityReport report
                = IntegrityCheckService(manager, work.folders()).runDiagnostics();
        pass = pass && report.isAllPass();
        manager.close();
    }
    if (!pass)
        state.SkipWithError("the diagnostics did not pass");
    setFileCounters(state, work.database());
}

void BM_OpenAndDiagnose_Baseline(benchmark::State &state)
{
    const QString source = bench::largeShopFile();
    Workspace work;
    work.placeCopy(source);
    bool pass = true;
    for (auto _ : state) {
        SQLite::Database db(work.database().toStdString(), SQLite::OPEN_READWRITE);
        pass = pass && db.execAndGet("PRAGMA integrity_check").getString() == "ok";
        SQLite::Statement foreignKeys(db, "PRAGMA foreign_key_check");
        int violations = 0;
        while (foreignKeys.executeStep())
            ++violations;
        benchmark::DoNotOptimize(violations);
    }
    if (!pass)
        state.SkipWithError("the integrity check did not pass");
    setFileCounters(state, work.database());
}

// The fairer floor: the start keeps a last good copy of the file it checked, so beside the checks
// the least it must do is copy the open database once, through SQLite as any consistent copy of a
// file in use must be made.
void BM_OpenAndDiagnose_SnapshotBaseline(benchmark::State &state)
{
    const QString source = bench::largeShopFile();
    Workspace work;
    work.placeCopy(source);
    const QString copy = work.database() + QStringLiteral(".copy");
    bool pass = true;
    for (auto _ : state) {
        SQLite::Database db(work.database().toStdString(), SQLite::OPEN_READWRITE);
        pass = pass && db.execAndGet("PRAGMA integrity_check").getString() == "ok";
        SQLite::Statement foreignKeys(db, "PRAGMA foreign_key_check");
        int violations = 0;
        while (foreignKeys.executeStep())
            ++violations;
        benchmark::DoNotOptimize(violations);
        QFile::remove(copy);
        {
            SQLite::Database target(copy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Backup backup(target, db);
            backup.executeStep();
        }
    }
    if (!pass)
        state.SkipWithError("the integrity check did not pass");
    setFileCounters(state, work.database());
}

void BM_Upgrade(benchmark::State &state)
{
    const QString source = bench::cachedFile(kUpgradeFile, &buildUpgrade);
    Workspace work;
    int version = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work.placeCopy(source);
        state.ResumeTiming();
        OpenedDatabase opened = DatabaseOpening::initializeDatabase(
                work.database(), LocalDatabase::kBusyTimeoutMs);
        version = opened.db->execAndGet("PRAGMA user_version").getInt();
    }
    if (version != kLegacySchemaVersion)
        state.SkipWithError("the file was not upgraded");
    setFileCounters(state, source);
}

void BM_Upgrade_Baseline(benchmark::State &state)
{
    const QString source = bench::cachedFile(kUpgradeFile, &buildUpgrade);
    Workspace work;
    for (auto _ : state) {
        state.PauseTiming();
        work.placeCopy(source);
        const QString copy = work.database() + QStringLiteral(".copy");
        state.ResumeTiming();
        if (!QFile::copy(work.database(), copy))
            state.SkipWithError("cannot copy the file");
    }
    setFileCounters(state, source);
}

BENCHMARK(BM_OpenAndDiagnose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenAndDiagnose_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenAndDiagnose_SnapshotBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upgrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Upgrade_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace korvane
