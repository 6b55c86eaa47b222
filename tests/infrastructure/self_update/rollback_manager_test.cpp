#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/update/rollback_manager.h"
#include "infrastructure/update/update_scripts.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/shell/recording_system_shell.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_support.h"
#include "support/update_stand_ins.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

constexpr qint64 kGiB = 1073741824;

// Members are built in declaration order and legacy takes its path from files, so files must stay
// declared first. The recorders are shared pointers, so what several managers do lands in one
// place the test can read.
class UpdateRollback : public ::testing::Test
{
protected:
    UpdateRollback()
        : legacy(files.supportFolder() + "/databases/korvane_pos.db",
                 [](const QString &path, int) {
                     LocalDatabase::Opening opening;
                     opening.db = std::make_unique<SQLite::Database>(
                             path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                     // In WAL mode a commit goes to a separate log file first, and the main file
                     // receives the pages at a checkpoint.
                     opening.db->exec("PRAGMA journal_mode=WAL");
                     // Keep every write in the log, as a busy shop's file is between checkpoints.
                     opening.db->exec("PRAGMA wal_autocheckpoint=0");
                     return opening;
                 })
    {
        // SQLite creates a missing file but not a missing folder, so this has to come before the
        // first getDatabase() call below.
        QDir().mkpath(files.supportFolder() + "/databases");
        legacy.getDatabase().exec("CREATE TABLE sales(id INTEGER PRIMARY KEY, total INTEGER)");
        legacy.getDatabase().exec("INSERT INTO sales(total) VALUES (100), (250)");
    }

    // Builds a fresh manager on each call, so a rollback through a second one cannot lean on what
    // the first kept in memory. The second database entry has no LocalDatabase behind it and the
    // fixture makes no file for it, which gives the case of a database that is absent.
    RollbackManager manager()
    {
        RollbackManager::Options options;
        options.backupFolder = files.backupFolder();
        options.runningExecutable = files.runningExecutable();
        options.databases = { { legacy.path(), "korvane_pos.db.bak", &legacy },
                              { files.supportFolder() + "/databases/korvane_core_v2.db",
                                "korvane_core_v2.db.bak", nullptr } };
        options.shell = shell;
        options.exit = exit;
        return RollbackManager(std::move(options));
    }

    // Counts through a connection of its own, so the answer is what another reader of the file
    // sees. Read-only mode turns a missing file into an exception instead of creating an empty
    // one.
    static int salesIn(const QString &path)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM sales").getInt();
    }

    UpdateStandIns files;
    LocalDatabase legacy;
    std::shared_ptr<RecordingSystemShell> shell = std::make_shared<RecordingSystemShell>();
    std::shared_ptr<RecordingAppExit> exit = std::make_shared<RecordingAppExit>();
};

TEST_F(UpdateRollback, systemChecksReadTheShellsFiguresAndPassWhatCannotBeAsked)
{
    using Kind = SystemShellError::Kind;
    struct Case
    {
        const char *name;
        // Holds a byte count, raw output text or a kind of failure; the set lambda below turns
        // each into the matching shell behaviour.
        std::variant<qint64, QString, Kind> disk;
        std::variant<qint64, QString, Kind> memory;
        bool diskOk;
        bool memoryOk;
    };
    const Case cases[] = {
        { "0.35 GiB and 2 GiB", qint64(0.35 * kGiB), 2 * kGiB, true, true },
        { "0.25 GiB and 1.9 GiB", qint64(0.25 * kGiB), qint64(1.9 * kGiB), false, false },
        { "empty output reads as nothing free", QString(), 8 * kGiB, false, true },
        { "commands missing", Kind::notStarted, Kind::notStarted, true, true },
        { "commands out of time", Kind::timedOut, Kind::timedOut, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A byte count is sent with a line break behind it, so the manager must cope with that
        // before it converts the text. Both queries are set anew for each case, or the answers of
        // the case before would carry over.
        const auto set = [&](SystemShellQuery query, const std::variant<qint64, QString, Kind> &v) {
            if (const auto *kind = std::get_if<Kind>(&v))
                shell->fail(query, *kind);
            else if (const auto *bytes = std::get_if<qint64>(&v))
                shell->answer(query, { 0, QString::number(*bytes) + "\r\n", {} });
            else
                shell->answer(query, { 0, std::get<QString>(v), {} });
        };
        set(SystemShellQuery::freeDiskBytes, c.disk);
        set(SystemShellQuery::totalMemoryBytes, c.memory);
        const SystemSpecCheckResult result = awaitTask(manager().verifyInstallationSpecs());
        EXPECT_EQ(result.diskOk, c.diskOk);
        EXPECT_EQ(result.memoryOk, c.memoryOk);
        // The two checks report independently: the second case fails both and expects two
        // messages, disk before memory.
        QStringList expected;
        if (!c.diskOk)
            expected << "Yetersiz disk alanı. En az 300MB boş alan gereklidir.";
        if (!c.memoryOk)
            expected << "Yetersiz RAM kapasitesi. En az 2GB RAM gereklidir.";
        EXPECT_EQ(result.errors, expected);
    }
    // Each query has six seconds.
    for (const auto &[query, timeout] : shell->calls())
        EXPECT_EQ(timeout, 6000);
    // A command that failed says nothing about the machine.
    shell->answer(SystemShellQuery::freeDiskBytes, { 1, "0", "Access denied" });
    // Read as a figure, the output "0" would fail the disk check, just as the empty output did in
    // the table. Exit code 1 is what keeps it from counting.
    EXPECT_TRUE(awaitTask(manager().verifyInstallationSpecs()).diskOk);
}

TEST_F(UpdateRollback, theBackupIsAConsistentCopyOfTheLiveDatabase)
{
    // The rows are still only in the log: a copy of the main file alone would miss them.
    ASSERT_GT(QFileInfo(DatabaseFiles::walPath(legacy.path())).size(), 0);
    // Counts how often the backup asks whether to cancel; the callback's false means carry on. The
    // steps are the executable and the two database entries, so 1 + 3 gives the 4 expected below.
    int asked = 0;
    RollbackManager backup = manager();
    ASSERT_TRUE(backup.backupCurrentVersion([&] {
        ++asked;
        return false;
    }));
    // At the start and after each of the three copies.
    EXPECT_EQ(asked, 4);
    // The flag on the live database must be down again once the backup has returned.
    EXPECT_FALSE(legacy.backupWriteFlag());
    EXPECT_EQ(salesIn(files.backupFolder() + "/korvane_pos.db.bak"), 2);
    EXPECT_EQ(readFile(files.backupFolder() + "/korvane_running.exe.bak"),
              readFile(files.runningExecutable()));
    // No Core Next file, no copy of one.
    EXPECT_FALSE(QFileInfo::exists(files.backupFolder() + "/korvane_core_v2.db.bak"));

    // A cancel after the executable copy leaves the databases uncopied.
    QDir(files.backupFolder()).removeRecursively();
    asked = 0;
    // The first call makes asked 1 and answers false, the second makes it 2 and answers true. The
    // backup then stops with the executable already copied and reports false.
    EXPECT_FALSE(manager().backupCurrentVersion([&] { return ++asked == 2; }));
    EXPECT_TRUE(QFileInfo::exists(files.backupFolder() + "/korvane_running.exe.bak"));
    EXPECT_FALSE(QFileInfo::exists(files.backupFolder() + "/korvane_pos.db.bak"));
}

TEST_F(UpdateRollback, aFailureBeforeTheInstallerRanKeepsTheSalesMadeSinceTheBackup)
{
    ASSERT_TRUE(manager().backupCurrentVersion([] { return false; }));
    // The backup holds two sales and the live file now three, so the counts below tell a kept
    // database from a restored one.
    legacy.getDatabase().exec("INSERT INTO sales(total) VALUES (999)");

    // With false the databases stay as they are, yet the call still succeeds because the
    // executable can be put back.
    EXPECT_TRUE(manager().triggerRollback(false));
    EXPECT_EQ(salesIn(legacy.path()), 3);
    // The executable comes back through the script, after this program has ended.
    ASSERT_EQ(shell->started().size(), 1);
    const QString script = files.backupFolder() + "/apply_rollback.sh";
    EXPECT_EQ(shell->started()[0].second,
              QStringList({ script, files.backupFolder() + "/korvane_running.exe.bak",
                            files.runningExecutable() }));
    EXPECT_EQ(QString::fromUtf8(readFile(script)), posixRollbackScript());
    // The script replaces the running executable, so the program has to be asked to end as well,
    // here without delay.
    ASSERT_EQ(exit->requests().size(), 1u);
    EXPECT_EQ(exit->requests()[0].delayMs, 0);
}

TEST_F(UpdateRollback, afterTheInstallerRanTheDatabasesComeBack)
{
    ASSERT_TRUE(manager().backupCurrentVersion([] { return false; }));
    legacy.getDatabase().exec("INSERT INTO sales(total) VALUES (999)");
    // Without the executable copy the program keeps running.
    QFile::remove(files.backupFolder() + "/korvane_running.exe.bak");

    CapturedLog log;
    EXPECT_TRUE(manager().triggerRollback(true));
    EXPECT_EQ(salesIn(legacy.path()), 2);
    // With no executable copy there is nothing to swap, so neither the script nor the exit request
    // may follow.
    EXPECT_TRUE(shell->started().isEmpty());
    EXPECT_FALSE(exit->requested());
    EXPECT_EQ(CapturedLog::startingWith(
                      "[RollbackManager] Automated rollback restore completed successfully.")
                      .size(),
              1);
    // The next use opens the restored file.
    EXPECT_EQ(legacy.getDatabase().execAndGet("SELECT COUNT(*) FROM sales").getInt(), 2);

    // Without a backup folder nothing is touched.
    QDir(files.backupFolder()).removeRecursively();
    EXPECT_FALSE(manager().triggerRollback(true));
}

} // namespace
} // namespace korvane::test
