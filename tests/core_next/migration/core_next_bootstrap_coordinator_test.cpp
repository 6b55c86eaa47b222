// The move of a workstation to Core Next on real files: a legacy database object, a Core Next
// file and a backup folder per test, with runners of the test's own in place of the copy.

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/core_next_bootstrap_coordinator.h"
#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "domain/services/error_boundary.h"
#include "infrastructure/database/file/checked_file.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/async/completer.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/json_file_preferences.h"
#include "support/await_task.h"
#include "support/child_process.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane::core_next {
namespace {

using State = CoreNextMigrationState;

constexpr int kRunLimitMs = 60000;

// What a runner saw when it was called.
struct RunnerLog
{
    int calls = 0;
    bool writeFlagHeld = false;
    bool legacyWriteRefused = false;
    std::optional<QString> backupPath;
};

class CoreNextBootstrapCoordinatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setInstance(m_clock);
        legacy.getDatabase();
        backupFolder = m_dir.filePath(QStringLiteral("KorvaneBackups"));
    }
    void TearDown() override
    {
        test::processEvents();
        Clock::setInstance(nullptr);
    }

    std::shared_ptr<CoreAppDatabase> target()
    {
        if (!m_target)
            m_target = CoreAppDatabase::open(m_dir.filePath(QStringLiteral("korvane_core_v2.db")));
        return m_target;
    }

    // A copy that satisfies the reconciliation of a fresh shop: the walk-in customer and the
    // completion record.
    static void writeGoodCopy(CoreAppDatabase &db)
    {
        db.targetDb().exec("INSERT OR IGNORE INTO customers (id, name, updated_at) VALUES "
                           "('customer-pesin-default', 'Peşin Müşteri', 0)");
        db.targetDb().exec("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES "
                           "('legacy_migration_completed', 'true', 0), ('legacy_migration_rules', '2', 0)");
    }

    // A runner that notes what it saw and answers `report` after `write` filled the target.
    MigrationRunner runner(std::function<MigrationReport(CoreAppDatabase &)> body)
    {
        auto log = m_log;
        LegacyDatabase *db = &legacy;
        return [log, db, body](MigrationRunnerArgs args) -> QCoro::Task<MigrationReport> {
            ++log->calls;
            log->writeFlagHeld = db->backupWriteFlag();
            log->backupPath = args.legacyFilePath;
            try {
                DbGatewayImpl gateway(*db);
                gateway.rawUpdate(QStringLiteral("UPDATE settings SET updated_at = updated_at"), {});
            } catch (const DatabaseLockedException &) {
                log->legacyWriteRefused = true;
            }
            co_return body(*args.targetDb);
        };
    }

    MigrationRunner succeeding()
    {
        return runner([](CoreAppDatabase &db) {
            writeGoodCopy(db);
            MigrationReport report;
            report.isSuccess = true;
            return report;
        });
    }

    MigrationRunner failing(std::optional<QString> message = std::nullopt)
    {
        return runner([message](CoreAppDatabase &) {
            MigrationReport report;
            report.errorMessage = message;
            return report;
        });
    }

    std::shared_ptr<CoreNextBootstrapCoordinator> coordinator(MigrationRunner run)
    {
        CoreNextBootstrapCoordinator::Dependencies deps;
        deps.legacy = &legacy;
        deps.prefs = &prefs;
        deps.runner = std::move(run);
        deps.openTarget = [this] { return target(); };
        deps.targetPath = m_dir.filePath(QStringLiteral("korvane_core_v2.db"));
        deps.backupFolder = backupFolder;
        return std::make_shared<CoreNextBootstrapCoordinator>(std::move(deps));
    }

    BootstrapCoordinatorResult coordinate(MigrationRunner run, bool forceRetry = false)
    {
        auto c = coordinator(std::move(run));
        progress.clear();
        auto result = test::awaitTask(
                c->coordinate([this](const MigrationProgress &p) { progress.push_back(p); }, forceRetry),
                kRunLimitMs);
        test::processEvents();
        return result;
    }

    State stored() const
    {
        return coreNextMigrationStateFromString(prefs.getString(CoreNextBootstrapCoordinator::kStateKey));
    }
    void store(State state)
    {
        prefs.setString(CoreNextBootstrapCoordinator::kStateKey, coreNextMigrationStateValue(state));
    }

    QStringList backups() const
    {
        return QDir(backupFolder).entryList({ QStringLiteral("*.db") }, QDir::Files, QDir::Name);
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    test::TempDir m_dir;
    LegacyDatabase legacy { m_dir.filePath(QStringLiteral("korvane_pos.db")) };
    InMemoryPreferences prefs;
    QString backupFolder;
    std::shared_ptr<CoreAppDatabase> m_target;
    std::shared_ptr<RunnerLog> m_log = std::make_shared<RunnerLog>();
    std::vector<MigrationProgress> progress;
};

TEST_F(CoreNextBootstrapCoordinatorTest, StateNamesReadBackAndUnknownTextIsNotStarted)
{
    for (State s : { State::notStarted, State::backupInProgress, State::migrationInProgress,
                     State::verificationInProgress, State::completed, State::failedRecoverable,
                     State::failedBlocked })
        EXPECT_EQ(coreNextMigrationStateFromString(coreNextMigrationStateValue(s)), s);
    EXPECT_EQ(coreNextMigrationStateValue(State::failedRecoverable), QStringLiteral("failed_recoverable"));
    EXPECT_EQ(coreNextMigrationStateFromString(QStringLiteral("Completed")), State::notStarted);
    EXPECT_EQ(coreNextMigrationStateFromString(std::nullopt), State::notStarted);
    EXPECT_EQ((MigrationProgress { MigrationStage::backupPreparing, QStringLiteral("Yedek"),
                                   QStringLiteral("d"), 0.355 })
                      .toString(),
              QStringLiteral("MigrationProgress(stage: backupPreparing, title: Yedek, progress: "
                             "35.5%, detail: d)"));
}

// Every state a start can find that leads to a run, with a copy that reconciles: the run ends
// completed, with the stages reported in order and the write flag held only while it ran.
TEST_F(CoreNextBootstrapCoordinatorTest, EveryStartStateThatRunsEndsCompletedWithAVerifiedBackup)
{
    const struct
    {
        std::optional<State> atStart;
        bool cutOff;
    } cases[] = {
        { std::nullopt, false },
        { State::notStarted, false },
        { State::failedRecoverable, false },
        { State::backupInProgress, true },
        { State::migrationInProgress, true },
        { State::verificationInProgress, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.atStart ? coreNextMigrationStateValue(*c.atStart) : QStringLiteral("none"));
        prefs.remove(CoreNextBootstrapCoordinator::kLastErrorKey);
        prefs.remove(CoreNextBootstrapCoordinator::kStateKey);
        if (c.atStart)
            store(*c.atStart);
        m_clock->advanceMs(1000);
        const BootstrapCoordinatorResult result = coordinate(succeeding());
        EXPECT_TRUE(result.isSuccess) << result.toString();
        EXPECT_FALSE(result.skipped);
        EXPECT_EQ(result.state, State::completed);
        EXPECT_EQ(stored(), State::completed);
        ASSERT_TRUE(result.backup);
        EXPECT_EQ(prefs.getString(CoreNextBootstrapCoordinator::kBackupPathKey), *result.backup);
        EXPECT_EQ(m_log->backupPath, result.backup);
        EXPECT_TRUE(QFileInfo::exists(*result.backup));
        EXPECT_TRUE(prefs.getString(CoreNextBootstrapCoordinator::kCompletedAtKey).has_value());
        EXPECT_EQ(prefs.getString(CoreNextBootstrapCoordinator::kLastErrorKey),
                  c.cutOff ? std::optional(QStringLiteral("Önceki oturum işlem ortasında sonlandı."))
                           : std::nullopt);
        EXPECT_TRUE(m_log->writeFlagHeld);
        EXPECT_TRUE(m_log->legacyWriteRefused);
        EXPECT_FALSE(legacy.backupWriteFlag());
        std::vector<MigrationStage> stages;
        for (const MigrationProgress &p : progress)
            stages.push_back(p.stage);
        const std::vector<MigrationStage> expected { MigrationStage::sourceVerifying,
                                                     MigrationStage::backupPreparing,
                                                     MigrationStage::dataMigrating,
                                                     MigrationStage::reconciliation,
                                                     MigrationStage::integrityChecking,
                                                     MigrationStage::completed };
        EXPECT_EQ(stages, expected);
        // A workstation that tried at every start keeps one copy, the newest.
        EXPECT_EQ(backups(), QStringList { QFileInfo(*result.backup).fileName() });
    }
}

// The failures after the source check: each ends recoverable with its reference, the write flag
// cleared, the pilot untouched and the legacy file writable again.
TEST_F(CoreNextBootstrapCoordinatorTest, FailuresEndRecoverableWithTheirReferenceAndFreeTheLegacyFile)
{
    const struct
    {
        const char *name;
        MigrationRunner run;
        QString error;
    } cases[] = {
        { "runner without message", failing(), QStringLiteral("Migration motoru aktarım hatası: Başarısız") },
        { "runner with message", failing(QStringLiteral("Bad state: Bakiye sapması")),
          QStringLiteral("Migration motoru aktarım hatası: Bad state: Bakiye sapması") },
        { "runner throws", runner([](CoreAppDatabase &) -> MigrationReport {
              throw std::runtime_error("disk I/O error");
          }),
          QStringLiteral("disk I/O error") },
        // A copy that claims success but holds nothing fails the reconciliation.
        { "reconciliation", runner([](CoreAppDatabase &) {
              MigrationReport report;
              report.isSuccess = true;
              return report;
          }),
          QStringLiteral("ReconciliationException: Müşteri mutabakat sapması: Hedef (0) < Kaynak (1)") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store(State::notStarted);
        m_clock->advanceMs(1000);
        const BootstrapCoordinatorResult result = coordinate(c.run);
        EXPECT_FALSE(result.isSuccess);
        EXPECT_FALSE(result.skipped);
        EXPECT_EQ(result.state, State::failedRecoverable);
        EXPECT_EQ(stored(), State::failedRecoverable);
        const QString error = result.error.value_or(QString());
        EXPECT_TRUE(error.endsWith(c.error)) << error;
        EXPECT_EQ(prefs.getString(CoreNextBootstrapCoordinator::kLastErrorKey), result.error);
        EXPECT_EQ(result.errorReference, ErrorBoundary::generateErrorReference(error));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().stage, MigrationStage::failed);
        EXPECT_EQ(progress.back().detail, error);
        EXPECT_FALSE(legacy.backupWriteFlag());
        EXPECT_NO_THROW(DbGatewayImpl(legacy).rawUpdate(
                QStringLiteral("UPDATE settings SET updated_at = updated_at"), {}));
        EXPECT_EQ(backups().size(), 1);
    }
}

TEST_F(CoreNextBootstrapCoordinatorTest, ADamagedLegacyFileBlocksForGoodWithoutACopy)
{
    // An index that no longer matches its table: SQLite's check answers rows, not "ok". A
    // connection of the test's own writes it, as an older program or a disk fault would.
    SQLite::Database db(legacy.path().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("CREATE TABLE damaged (a INTEGER, b INTEGER); INSERT INTO damaged VALUES (1, 2), (3, 4);"
            "CREATE INDEX damaged_a ON damaged (a); PRAGMA writable_schema = ON;"
            "UPDATE sqlite_master SET sql = 'CREATE INDEX damaged_a ON damaged (b)' "
            "WHERE name = 'damaged_a'; PRAGMA writable_schema = OFF;");

    const BootstrapCoordinatorResult result = coordinate(succeeding());
    const QString error = QStringLiteral("Kaynak veritabanı (korvane_pos.db) SQLite bütünlük testini "
                                         "geçemedi. Migration durduruldu.");
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.state, State::failedBlocked);
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(result.errorReference, ErrorBoundary::generateErrorReference(error));
    EXPECT_EQ(stored(), State::failedBlocked);
    EXPECT_EQ(m_log->calls, 0);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_FALSE(legacy.backupWriteFlag());

    // The next start does not try again.
    const BootstrapCoordinatorResult again = coordinate(succeeding());
    EXPECT_EQ(again.state, State::failedBlocked);
    EXPECT_EQ(again.error, QStringLiteral("Önceki migration denemesinde kritik blokaj oluştu. Manuel "
                                          "operatör müdahalesi gerekiyor."));
    EXPECT_FALSE(again.errorReference);
    EXPECT_EQ(m_log->calls, 0);
}

// VACUUM INTO refuses a file that is already there; the plain copy with its companions takes
// its place and is verified the same way.
TEST_F(CoreNextBootstrapCoordinatorTest, APlainCopyStandsInWhenVacuumIntoFails)
{
    ASSERT_TRUE(QDir().mkpath(backupFolder));
    const QString expected = QDir(backupFolder).filePath(
            CoreNextBootstrapCoordinator::kBackupPrefix + QString::number(m_clock->nowMs()) + ".db");
    ASSERT_TRUE(test::writeFile(expected, "not a database"));

    const BootstrapCoordinatorResult result = coordinate(succeeding());
    EXPECT_TRUE(result.isSuccess) << result.toString();
    EXPECT_EQ(result.backup, expected);
    EXPECT_TRUE(QFileInfo::exists(expected + "-wal"));
    SQLite::Database copy(expected.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM customers").getInt(), 1);
}

TEST_F(CoreNextBootstrapCoordinatorTest, ABackupThatCannotBeReadFailsBeforeTheCopy)
{
    ASSERT_TRUE(QDir().mkpath(QDir(backupFolder).filePath(
            CoreNextBootstrapCoordinator::kBackupPrefix + QString::number(m_clock->nowMs()) + ".db")));

    const BootstrapCoordinatorResult result = coordinate(succeeding());
    EXPECT_FALSE(result.isSuccess);
    EXPECT_EQ(result.state, State::failedRecoverable);
    EXPECT_TRUE(result.error.value_or(QString()).startsWith(
            QStringLiteral("Yedekleme ve doğrulama aşamasında hata: ")))
            << result.toString();
    EXPECT_TRUE(result.errorReference);
    EXPECT_EQ(m_log->calls, 0);
    EXPECT_FALSE(legacy.backupWriteFlag());
    EXPECT_FALSE(prefs.getString(CoreNextBootstrapCoordinator::kBackupPathKey));
}

TEST_F(CoreNextBootstrapCoordinatorTest, CompletedIsSkippedOnlyWhileTheTargetHoldsItsFlag)
{
    store(State::completed);
    writeGoodCopy(*target());
    const BootstrapCoordinatorResult skipped = coordinate(succeeding());
    EXPECT_TRUE(skipped.isSuccess);
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(m_log->calls, 0);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].stage, MigrationStage::completed);

    // A target that lost its flag (replaced, restored from an older copy), or holds a copy made by
    // older rules of the copy, is migrated again.
    const struct
    {
        const char *name;
        const char *change;
    } cases[] = {
        { "flag lost", "DELETE FROM app_settings WHERE key = 'legacy_migration_completed'" },
        { "first rules", "DELETE FROM app_settings WHERE key = 'legacy_migration_rules'" },
    };
    auto c = coordinator(succeeding());
    for (const auto &stale : cases) {
        SCOPED_TRACE(stale.name);
        store(State::completed);
        EXPECT_TRUE(c->isCopyByCurrentRules());
        target()->targetDb().exec(stale.change);
        EXPECT_EQ(c->isCopyByCurrentRules(), std::string(stale.name) != "first rules");
        const int before = m_log->calls;
        const BootstrapCoordinatorResult again = coordinate(succeeding());
        EXPECT_TRUE(again.isSuccess) << again.toString();
        EXPECT_FALSE(again.skipped);
        EXPECT_EQ(m_log->calls, before + 1);
    }
}

// The cut-over gate trusts the copy's checks instead of repeating them: the recorded stamp
// describes the file still after the program closes it (its log folded in on the way).
TEST_F(CoreNextBootstrapCoordinatorTest, AProvenCopyIsStampedAsChecked)
{
    const QString targetPath = QString::fromStdString(target()->targetDb().getFilename());
    ASSERT_TRUE(coordinate(succeeding()).isSuccess);
    EXPECT_TRUE(CheckedFile::isRecorded(prefs, PilotCutoverGate::kCheckedTargetKey, targetPath));
    m_target.reset();
    EXPECT_TRUE(CheckedFile::isRecorded(prefs, PilotCutoverGate::kCheckedTargetKey, targetPath));

    // A failed copy records nothing new.
    prefs.remove(PilotCutoverGate::kCheckedTargetKey);
    store(State::failedRecoverable);
    ASSERT_FALSE(coordinate(failing()).isSuccess);
    EXPECT_FALSE(prefs.getString(PilotCutoverGate::kCheckedTargetKey).has_value());
}

TEST_F(CoreNextBootstrapCoordinatorTest, WithoutARunnerNothingRuns)
{
    store(State::migrationInProgress);
    const BootstrapCoordinatorResult result = coordinate(MigrationRunner());
    EXPECT_FALSE(result.isSuccess);
    EXPECT_TRUE(result.skipped);
    EXPECT_EQ(result.error, QStringLiteral("MigrationRunner enjekte edilmedi. Koordinasyon durduruldu."));
    EXPECT_EQ(result.state, State::failedRecoverable);
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(CoreNextBootstrapCoordinatorTest, ASecondRunWhileOneRunsIsAnsweredAtOnce)
{
    Completer<> release;
    auto held = std::make_shared<bool>(false);
    MigrationRunner waiting = [release, held](MigrationRunnerArgs args) -> QCoro::Task<MigrationReport> {
        *held = true;
        auto released = release.future();
        co_await released;
        writeGoodCopy(*args.targetDb);
        MigrationReport report;
        report.isSuccess = true;
        co_return report;
    };
    auto first = coordinator(waiting);
    std::optional<BootstrapCoordinatorResult> firstResult;
    auto driving = [](std::shared_ptr<CoreNextBootstrapCoordinator> c,
                      std::optional<BootstrapCoordinatorResult> *into) -> QCoro::Task<> {
        auto running = c->coordinate([](const MigrationProgress &) { });
        *into = co_await running;
    };
    driving(first, &firstResult);
    test::waitForState([&] { return *held; });
    EXPECT_TRUE(CoreNextBootstrapCoordinator::isCoordinating());

    const BootstrapCoordinatorResult second = coordinate(succeeding());
    EXPECT_FALSE(second.isSuccess);
    EXPECT_FALSE(second.skipped);
    EXPECT_EQ(second.state, State::migrationInProgress);
    EXPECT_EQ(second.error, QStringLiteral("CoreNextBootstrapCoordinator işlemi şu anda başka bir "
                                           "akış tarafından yürütülüyor."));
    EXPECT_EQ(m_log->calls, 0);

    release.complete();
    test::waitForState([&] { return firstResult.has_value(); });
    EXPECT_TRUE(firstResult->isSuccess) << firstResult->toString();
    EXPECT_FALSE(CoreNextBootstrapCoordinator::isCoordinating());
}

// A copy proven equal stays current until the legacy file changes; then the migration is due.
TEST_F(CoreNextBootstrapCoordinatorTest, TheCopyIsStaleOnceTheLegacyFileChanges)
{
    auto c = coordinator(succeeding());
    EXPECT_FALSE(c->isCopyCurrent());
    ASSERT_TRUE(coordinate(succeeding()).isSuccess);
    EXPECT_TRUE(c->isCopyCurrent());
    DbGatewayImpl(legacy).rawInsert(
            QStringLiteral("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                           "('late', 'Geç', '2026-01-01T12:00:00.000', '2026-01-01T12:00:00.000')"),
            {});
    EXPECT_FALSE(c->isCopyCurrent());
}

// ---- A run cut off by the end of its process -------------------------------------------------

const char *const kChildFolderVariable = "KORVANE_MIGRATION_CHILD_FOLDER";

// Every row of the legacy tables a move reads, as text: the checkpoint moves pages, so the
// file's bytes say nothing.
QString dumpOf(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QStringList lines;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\"");
        while (rows.executeStep()) {
            QStringList values;
            for (int i = 0; i < rows.getColumnCount(); ++i)
                values << QString::fromStdString(rows.getColumn(i).getString());
            lines << QString::fromStdString(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// The workstation's start-up in a process of its own: its copy writes part of the Core Next file
// inside its transaction, says so on its output and waits there until the parent kills it.
TEST(CoreNextBootstrapInterruption, ChildCopiesUntilKilled)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by CoreNextBootstrapInterruption.AKilledCopyIsRecoverableAndMigratesAgain";
    LegacyDatabase legacy(QDir(folder).filePath(QStringLiteral("korvane_pos.db")));
    JsonFilePreferences prefs(QDir(folder).filePath(QStringLiteral("prefs.json")));
    CoreNextBootstrapCoordinator::Dependencies deps;
    deps.legacy = &legacy;
    deps.prefs = &prefs;
    deps.backupFolder = QDir(folder).filePath(QStringLiteral("KorvaneBackups"));
    const QString targetPath = QDir(folder).filePath(QStringLiteral("korvane_core_v2.db"));
    deps.openTarget = [targetPath] { return CoreAppDatabase::open(targetPath); };
    deps.runner = [](MigrationRunnerArgs args) -> QCoro::Task<MigrationReport> {
        SQLite::Database &target = args.targetDb->targetDb();
        target.exec("BEGIN IMMEDIATE");
        target.exec("INSERT INTO customers (id, name, updated_at) VALUES ('half', 'Yarım', 0)");
        target.exec("INSERT INTO app_settings (key, value, updated_at) VALUES "
                    "('legacy_migration_completed', 'true', 0)");
        std::fputs("copying\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1); // until the parent ends this process
        co_return MigrationReport();
    };
    auto coordinator = std::make_shared<CoreNextBootstrapCoordinator>(std::move(deps));
    test::awaitTask(coordinator->coordinate([](const MigrationProgress &) { }), 600000);
}

TEST(CoreNextBootstrapInterruption, AKilledCopyIsRecoverableAndMigratesAgain)
{
    test::TempDir dir;
    const QString legacyPath = dir.filePath(QStringLiteral("korvane_pos.db"));
    {
        LegacyDatabase legacy(legacyPath);
        DbGatewayImpl(legacy).rawInsert(
                QStringLiteral("INSERT INTO customers (id, name, created_at, updated_at) "
                               "VALUES ('c1', 'Ayşe', 't', 't')"),
                {});
    }
    // What the legacy opening itself settles (search columns) is settled before the dump.
    { LegacyDatabase settled(legacyPath); settled.getDatabase(); }
    const QString before = dumpOf(legacyPath);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildFolderVariable), dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=CoreNextBootstrapInterruption.ChildCopiesUntilKilled") });
    ASSERT_TRUE(child.waitForStarted(60000));
    QString line;
    while (line != QLatin1String("copying") && child.state() == QProcess::Running)
        line = test::readChildLine(child, 600000);
    ASSERT_EQ(line, QStringLiteral("copying")) << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));

    JsonFilePreferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    EXPECT_EQ(prefs.getString(CoreNextBootstrapCoordinator::kStateKey),
              QStringLiteral("migration_in_progress"));
    EXPECT_EQ(dumpOf(legacyPath), before);

    // The next start: the half copy never committed, the run is recorded as cut off and done
    // again in full.
    LegacyDatabase legacy(legacyPath);
    const QString targetPath = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    std::shared_ptr<CoreAppDatabase> target = CoreAppDatabase::open(targetPath);
    EXPECT_EQ(target->targetDb().execAndGet("SELECT COUNT(*) FROM customers WHERE id = 'half'").getInt(), 0);
    CoreNextBootstrapCoordinator::Dependencies deps;
    deps.legacy = &legacy;
    deps.prefs = &prefs;
    deps.backupFolder = dir.filePath(QStringLiteral("KorvaneBackups"));
    deps.openTarget = [target] { return target; };
    auto states = std::make_shared<QStringList>();
    Preferences *watched = &prefs;
    deps.runner = [states, watched](MigrationRunnerArgs args) -> QCoro::Task<MigrationReport> {
        *states << watched->getString(CoreNextBootstrapCoordinator::kLastErrorKey).value_or(QString());
        args.targetDb->targetDb().exec(
                "INSERT OR IGNORE INTO customers (id, name, updated_at) VALUES "
                "('customer-pesin-default', 'Peşin Müşteri', 0), ('c1', 'Ayşe', 0);"
                "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES "
                "('legacy_migration_completed', 'true', 0)");
        MigrationReport report;
        report.isSuccess = true;
        co_return report;
    };
    auto coordinator = std::make_shared<CoreNextBootstrapCoordinator>(std::move(deps));
    const BootstrapCoordinatorResult result = test::awaitTask(
            coordinator->coordinate([](const MigrationProgress &) { }), kRunLimitMs);
    EXPECT_TRUE(result.isSuccess) << result.toString();
    EXPECT_EQ(*states, QStringList { QStringLiteral("Önceki oturum işlem ortasında sonlandı.") });
    EXPECT_EQ(dumpOf(legacyPath), before);
    // The killed run's copy and this run's: only the newest stays.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("KorvaneBackups")))
                      .entryList({ QStringLiteral("*.db") }, QDir::Files)
                      .size(),
              1);
}

} // namespace
} // namespace korvane::core_next
