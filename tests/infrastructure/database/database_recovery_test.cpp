/*
 * Runs crash recovery, data resets, integrity diagnostics and repair against real SQLite files in
 * the fixture's directory. The tests write rows through the fixture's gateway, call one service,
 * then read tables, files or traced statements back to see what it changed. The integrity fixture
 * adds support, temporary and backup folders, and the repair fixture runs the same body over a
 * table of cases. State carries over between steps inside a test, so order matters: a database is
 * reset before a diagnostics case, and backups are made before the main file is damaged. Where a
 * written time must be matched exactly, a manual clock is installed first.
 */
#include "database_files_fixture.h"
#include "statement_trace.h"

#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/data_reset_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "support/await_task.h"
#include "support/telemetry_capture.h"
#include "support/test_support.h"

#include <algorithm>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace korvane {
namespace {

using test::DatabaseFilesTest;

// Builds one outbox row; the mutation id is reused as the entity id, so rows with distinct
// mutations also have distinct entities. State and attempts are parameters because recovery
// decides by them.
Json outboxRow(const QString &mutation, const char *entityType, const char *state, int attempts)
{
    Json row = Json::object();
    row["mutation_id"] = mutation;
    row["entity_type"] = entityType;
    row["entity_id"] = mutation;
    row["operation"] = "UPSERT";
    row["payload"] = "{}";
    row["state"] = state;
    row["attempts"] = attempts;
    row["created_at"] = "2026-12-15T05:26:48.040";
    return row;
}

// --- crash marker -------------------------------------------------------------------------------

TEST_F(DatabaseFilesTest, LeftCrashMarkerPutsInterruptedPushesBack)
{
    auto shared = std::make_shared<DbGatewayImpl>(database);
    CrashRecoveryManager crash(shared, m_dir.filePath(QStringLiteral("support")));
    // The check also creates the marker, as the next assertion shows, so a first start answers
    // false and still leaves something for the following start to find.
    EXPECT_FALSE(crash.checkForCrashOnStartup()) << "first start";
    ASSERT_TRUE(QFileInfo::exists(crash.markerPath()));
    EXPECT_EQ(crash.recoverInterruptedSyncJobs(), 0) << "an empty outbox";
    crash.markAppCleanShutdown();
    EXPECT_FALSE(QFileInfo::exists(crash.markerPath()));

    // One outbox row before recovery and the state expected after it.
    struct Row
    {
        const char *state;
        int attempts;
        const char *after;
    };
    // The attempt limit lies between 4 and 5: SENDING with 4 goes back to PENDING, SENDING with 5
    // becomes DEAD_LETTER. The limit also retires FAILED and PENDING rows, while REJECTED and
    // SYNCED stay as they are, even with 9 attempts.
    const Row rows[] = {
        { "SENDING", 4, "PENDING" },     { "SENDING", 0, "PENDING" },
        { "SENDING", 5, "DEAD_LETTER" }, { "FAILED", 7, "DEAD_LETTER" },
        { "PENDING", 2, "PENDING" },     { "PENDING", 5, "DEAD_LETTER" },
        { "REJECTED", 1, "REJECTED" },   { "SYNCED", 9, "SYNCED" },
    };
    // The array index becomes the mutation id, which lets the results be matched to the table by
    // position later.
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i)
        gateway.insert(QStringLiteral("sync_outbox_v4"),
                       outboxRow(QString::number(i), "sale", rows[i].state, rows[i].attempts));

    // The last run was killed: its lock names a process that is gone.
    ASSERT_TRUE(test::writeLockFileOf(
            crash.markerPath(), test::pidOfEndedProcess(), QCoreApplication::applicationName()));
    // Asking does not use up the answer: it stays true on a repeated call and for a second manager
    // on the same folder, until a clean shutdown is marked.
    EXPECT_TRUE(crash.checkForCrashOnStartup()) << "no clean shutdown since";
    EXPECT_TRUE(crash.checkForCrashOnStartup()) << "and again, until one";
    CrashRecoveryManager again(shared, m_dir.filePath(QStringLiteral("support")));
    EXPECT_TRUE(again.checkForCrashOnStartup()) << "one session lock in the process";
    // The result counts the rows put back from SENDING to PENDING, here the first two. The three
    // rows that end as DEAD_LETTER change as well but are not counted.
    EXPECT_EQ(crash.recoverInterruptedSyncJobs(), 2);
    // The ids are text, so the cast keeps numeric order; as text, "10" would sort before "2" once
    // the table grew past ten rows.
    const Rows after = gateway.rawQuery(QStringLiteral("SELECT state FROM sync_outbox_v4 ORDER BY "
                                                       "CAST(mutation_id AS INTEGER)"));
    // Must stop the test on a mismatch, because the loop below indexes the result by the table's
    // size.
    ASSERT_EQ(after.size(), std::size(rows));
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i)
        EXPECT_EQ(after[i]["state"], rows[i].after) << rows[i].state << " " << rows[i].attempts;

    crash.markAppCleanShutdown();
    EXPECT_FALSE(QFileInfo::exists(crash.markerPath()));
    EXPECT_FALSE(crash.checkForCrashOnStartup());
}

// --- data resets --------------------------------------------------------------------------------

TEST_F(DatabaseFilesTest, OperationalResetKeepsTwoCustomersAndTheLedgerTriggersAndRollsBackWhole)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("default")));
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    Json debt = Json::object();
    debt["id"] = "t1";
    debt["type"] = "manual_debt";
    debt["customer_id"] = "c1";
    debt["amount"] = 10.0;
    debt["debt_amount"] = 10.0;
    debt["created_at"] = "2026-12-15T05:26:48.040";
    gateway.insert(QStringLiteral("financial_transactions"), debt);
    gateway.insert(QStringLiteral("sync_outbox_v4"),
                   outboxRow(QStringLiteral("m1"), "sale", "PENDING", 0));

    // The reset runs inside the caller's transaction and the throw comes after it has finished. If
    // the reset committed on its own, the ledger row and the customer would be gone despite the
    // rollback.
    EXPECT_THROW(gateway.transaction([&] {
        DataResetService::clearOperationalTables(gateway);
        throw std::runtime_error("the caller's transaction fails afterwards");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), 1) << "rolled back with the caller";
    EXPECT_EQ(writtenCustomers(), 2);

    // The same call without the failure. It empties the ledger table although a plain DELETE on
    // that table is refused, as the end of this test shows.
    gateway.transaction([&] { DataResetService::clearOperationalTables(gateway); });
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), 0);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
    // Of the two customers inserted above, "default" survives and "c1" is removed together with
    // its debt.
    const Rows left = gateway.rawQuery(QStringLiteral("SELECT id FROM customers ORDER BY id"));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["id"], "");
    EXPECT_EQ(left[1]["id"], "default");
    EXPECT_TRUE(
            DatabaseTriggers::missingOrChangedTriggers(database.getDatabase())
                    .isEmpty());
    // SQLite triggers fire per row, so the DELETE below would succeed on an empty ledger and prove
    // nothing. The debt is moved to "default" because "c1" no longer exists; its id "t1" is free
    // again after the reset.
    debt["customer_id"] = "default";
    gateway.insert(QStringLiteral("financial_transactions"), debt);
    EXPECT_THROW(gateway.rawDelete(QStringLiteral("DELETE FROM financial_transactions")),
                 SqliteException)
            << "the installed triggers guard the ledger again";
}

TEST_F(DatabaseFilesTest, CatalogResetSoftDeletesEveryProductAsSynchronised)
{
    for (const char *id : { "p1", "p2" }) {
        Json product = Json::object();
        product["id"] = id;
        product["name"] = id;
        product["price"] = 1.0;
        product["quantity"] = 3;
        product["is_synced"] = 0;
        product["created_at"] = "2026-12-15T05:26:48.040";
        product["updated_at"] = "2026-12-15T05:26:48.040";
        // This product is already deleted before the reset, with an old deletion time that the
        // reset must not overwrite.
        if (std::string_view(id) == "p2") {
            product["is_deleted"] = 1;
            product["deleted_at"] = "2020-01-01T00:00:00.000Z";
        }
        gateway.insert(QStringLiteral("products"), product);
    }
    // Two pending changes of different entity types: the catalog reset drops the product one and
    // has to leave the customer one queued.
    gateway.insert(QStringLiteral("sync_outbox_v4"),
                   outboxRow(QStringLiteral("m1"), "product", "PENDING", 0));
    gateway.insert(QStringLiteral("sync_outbox_v4"),
                   outboxRow(QStringLiteral("m2"), "customer", "PENDING", 0));
    // With a manual clock the time written by the reset and the time computed in the expectation
    // are the same, so they can be compared for equality.
    ScopedClock clock(std::make_shared<ManualClock>());

    DataResetService::clearProductCatalog(gateway);
    const Rows products = gateway.rawQuery(QStringLiteral(
            "SELECT is_active, is_deleted, is_synced, deleted_at FROM products ORDER BY id"));
    ASSERT_EQ(products.size(), 2u);
    for (const Json &product : products) {
        EXPECT_EQ(product["is_active"], 0);
        EXPECT_EQ(product["is_deleted"], 1);
        EXPECT_EQ(product["is_synced"], 1) << "the deletion is not pushed";
    }
    // "p1" was live and gets the current time, whereas "p2" keeps its time from 2020.
    EXPECT_EQ(products[0]["deleted_at"], Json(json::toIso8601(Clock::instance().nowUtc())));
    EXPECT_EQ(products[1]["deleted_at"], "2020-01-01T00:00:00.000Z");
    const Rows outbox = gateway.rawQuery(QStringLiteral("SELECT entity_type FROM sync_outbox_v4"));
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0]["entity_type"], "customer");

    // The service is given the parent folder and finds this subfolder itself. It is called once
    // before the folder exists and once with a file inside, so both a missing and a non-empty
    // folder are covered.
    const QString images = m_dir.filePath(QStringLiteral("product_images"));
    DataResetService::clearProductImages(m_dir.path()) /* absent: nothing to do */;
    QDir().mkpath(images);
    writeBytes(images + QStringLiteral("/a.jpg"), "x");
    DataResetService::clearProductImages(m_dir.path());
    EXPECT_FALSE(QFileInfo::exists(images));
}

// --- integrity diagnostics and repair -----------------------------------------------------------

class IntegrityTest : public DatabaseFilesTest
{
public:
    using DatabaseFilesTest::gateway;

protected:
    // Built by position, so the order must match the members of Folders; the third one is read
    // back as backups below.
    IntegrityCheckService::Folders folders() const
    {
        return { support, temporary, m_dir.filePath(QStringLiteral("KorvaneBackups")) };
    }

    // The folders must exist before diagnostics run, since a missing temporary folder is itself
    // reported as a finding.
    void SetUp() override
    {
        DatabaseFilesTest::SetUp();
        QDir().mkpath(support);
        QDir().mkpath(temporary);
        QDir().mkpath(folders().backups);
    }

    // A closed copy of the current database as a backup with the given age in hours.
    void writeBackup(const QString &name, int hoursOld)
    {
        // The copy holds whatever rows the live database has at this moment, which is how the
        // repair test gives each backup its own content.
        const QString path = QDir(folders().backups).filePath(name);
        DatabaseFiles::writeCopy(database.getDatabase(), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Qt needs the file open to change its times. An age of 5 hours moves the modification
        // time back by 18000 seconds, counted from the system time and not from the replaceable
        // Clock.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursOld),
                         QFileDevice::FileModificationTime);
    }

public:
    // Public, like gateway, because the case lambdas reach them through an IntegrityTest
    // reference, where protected access from a derived test would not compile. Both initialisers
    // use m_dir, a base class member and therefore already constructed.
    QString support = m_dir.filePath(QStringLiteral("support"));
    QString temporary = m_dir.filePath(QStringLiteral("tmp"));
};

// Each case plants one condition and compares the complete issue list, so an additional,
// unexpected finding fails the test too.
TEST_F(IntegrityTest, DiagnosticsReportFindingsWithoutFailingOnThem)
{
    // The prepare step is a plain function pointer, so its lambdas cannot capture and get the
    // fixture as an argument.
    struct Case
    {
        const char *name;
        void (*prepare)(IntegrityTest &);
        bool databasePass;
        bool fileSystemPass;
        const char *issue; // empty: no issue at all
    };
    const Case cases[] = {
        { "sound", [](IntegrityTest &) {}, true, true, "" },
        { "foreign key anomaly",
          [](IntegrityTest &t) {
              // Enforcement is off just for this insert, which would otherwise be refused. The one
              // row breaks two references, its sale and its product, hence "2 row violations" from
              // a single row.
              t.gateway.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
              t.gateway.execute(QStringLiteral(
                      "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, "
                      "subtotal, created_at) VALUES ('i1', 'missing', 'missing', 1, 1, 1, 't')"));
              t.gateway.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
          },
          true,
          true,
          "Foreign key synchronization anomalies detected: 2 row violations (sale_items)" },
        { "bypass flag left on",
          [](IntegrityTest &t) {
              t.gateway.execute(QStringLiteral("UPDATE ledger_bypass_flag SET active = 1"));
          },
          true,
          true,
          "Ledger bypass flag was left active (1). Automatically restored to 0 for security." },
        { "temporary folder missing",
          [](IntegrityTest &t) { QDir(t.temporary).removeRecursively(); },
          true,
          false,
          "Temporary cache directory is missing" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case on a fresh database; otherwise the orphaned sale item of one case would
        // be reported again in the next.
        DatabaseManager::resetDatabase(database);
        database.reset();
        QDir().mkpath(temporary);
        c.prepare(*this);
        // Capture starts after the preparation, so that the events examined come from the
        // diagnostics run.
        test::TelemetryCapture capture(TelemetryService::instance());

        const IntegrityReport report
                = IntegrityCheckService(database, folders()).runDiagnostics();
        EXPECT_EQ(report.databasePass, c.databasePass);
        EXPECT_EQ(report.fileSystemPass, c.fileSystemPass);
        EXPECT_EQ(report.issues,
                  *c.issue ? QStringList { QString::fromUtf8(c.issue) } : QStringList {});
        // Checked in all cases: the flag reads 0 after diagnostics, whether it was left on or
        // never touched.
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT active FROM ledger_bypass_flag"))
                          .at(0)["active"],
                  0);
        if (std::string_view(c.name) == "bypass flag left on") {
            const auto repaired = capture.named(QStringLiteral("ledger_bypass_flag_repaired"));
            ASSERT_EQ(repaired.size(), 1u);
            EXPECT_EQ(repaired[0].level(), LogLevel::critical);
        }
    }
}

TEST_F(IntegrityTest, TheFirstDiagnosticsAfterTheOpeningDoNotReadTheWholeFileAgain)
{
    const auto ran = [](const test::StatementTrace &trace, const char *sql) {
        return std::count(trace.statements.begin(), trace.statements.end(), std::string(sql));
    };
    // Drops the connection so that the next line opens a new one. The trace is attached after
    // that, which keeps the opening's own integrity check out of the count.
    database.reset();
    SQLite::Database &db = database.getDatabase();
    {
        test::StatementTrace trace(db);
        const IntegrityReport report
                = IntegrityCheckService(database, folders()).runDiagnostics();
        EXPECT_TRUE(report.databasePass);
        EXPECT_EQ(ran(trace, "PRAGMA integrity_check"), 0) << "the opening has just run it";
        EXPECT_EQ(ran(trace, "PRAGMA foreign_key_check"), 1) << "foreign keys are checked again";
    }
    // Any later run, or one on a connection opened without that check, reads the file.
    test::StatementTrace trace(db);
    IntegrityCheckService(database, folders()).runDiagnostics();
    EXPECT_EQ(ran(trace, "PRAGMA integrity_check"), 1);
}

// Busy: sound, but held by another program so that nothing can read it now.
enum class DatabaseState { Sound, Busy, Damaged };
// What the user answers when the repair asks; NoHook: nobody can be asked.
enum class Answer { Yes, No, NoHook };

// One repair scenario. Backups are identified by "h" plus the age in hours: the name is both the
// customer stored in the backup and the last part of its file name, so "h5" in restored or asked
// means the five-hour-old one.
struct RepairCase
{
    const char *name;
    DatabaseState state;
    // Backups by age in hours; a negative age marks a damaged backup.
    std::vector<int> backups;
    bool repaired;
    const char *restored; // the backup now in place
    Answer answer = Answer::Yes;
    const char *asked = ""; // the backup the user was asked about; empty: not asked
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RepairCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const RepairCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds the parameter through WithParamInterface because the base is already a test fixture;
// TestWithParam would bring in a second testing::Test.
class RepairTest
    : public IntegrityTest
    , public ::testing::WithParamInterface<RepairCase>
{
};

// The first field becomes part of the test name, so it must be unique and free of spaces. With
// ages { 5, -1 } the newest backup is damaged, so the user is asked about "h5" and gets it. With {
// -1 } alone there is nothing sound to offer and the user is not asked.
const RepairCase kRepairCases[] = {
    { "SoundDatabaseIsNeverReplaced", DatabaseState::Sound, { 1 }, false, "" },
    { "BusyDatabaseIsNeverReplaced", DatabaseState::Busy, { 1 }, false, "" },
    { "DamagedDatabaseTakesTheNewestBackup",
      DatabaseState::Damaged,
      { 5, 1 },
      true,
      "h1",
      Answer::Yes,
      "h1" },
    { "DamagedBackupsAreSkipped",
      DatabaseState::Damaged,
      { 5, -1 },
      true,
      "h5",
      Answer::Yes,
      "h5" },
    { "NoSoundBackup", DatabaseState::Damaged, { -1 }, false, "" },
    { "NoBackupAtAll", DatabaseState::Damaged, {}, false, "" },
    { "UserDeclines", DatabaseState::Damaged, { 1 }, false, "", Answer::No, "h1" },
    { "NobodyToAskRefuses", DatabaseState::Damaged, { 1 }, false, "", Answer::NoHook },
};

TEST_P(RepairTest, RestoresOnlyOverADamagedFileAndKeepsIt)
{
    const RepairCase &c = GetParam();
    // Also fixes the millisecond value in the name of the file moved aside, which is rebuilt at
    // the end to find it.
    ScopedClock clock(std::make_shared<ManualClock>());
    for (const int age : c.backups) {
        // The sign is dropped here, so a case cannot hold a sound and a damaged backup of the same
        // age: both would get the same file name.
        const QString name = QStringLiteral("h%1").arg(std::abs(age));
        gateway.insert(QStringLiteral("customers"), customer(name));
        writeBackup(QStringLiteral("korvane_pos_backup_%1.db").arg(name), std::abs(age));
        if (age < 0)
            corruptPageInTheMiddle(
                    QDir(folders().backups)
                            .filePath(QStringLiteral("korvane_pos_backup_%1.db").arg(name)));
        // Removes the marker customer once it has been copied, so each backup contains just its
        // own and the restored id tells which backup was used.
        gateway.rawDelete(QStringLiteral("DELETE FROM customers WHERE id = ?"), { name });
    }
    writeDatabase(3000);
    if (c.state == DatabaseState::Damaged)
        corruptPageInTheMiddle(dbPath());
    // A log left beside the file belongs to it: it must never meet a restored copy.
    writeBytes(DatabaseFiles::walPath(dbPath()), "stale log");
    // Taken after the damage, so the comparisons below also prove that the damaged bytes
    // themselves were preserved.
    const QByteArray before = bytes(dbPath());

    // Optional so that it exists just for the busy case and can be closed before the files are
    // examined.
    std::optional<SQLite::Database> holder;
    if (c.state == DatabaseState::Busy) {
        holder.emplace(dbPath().toStdString(), SQLite::OPEN_READWRITE);
        // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read; the exclusive
        // locking mode shuts them out as well.
        holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");
    }

    IntegrityCheckService service(database, folders());
    // Shared between the hook and the test, and left untouched if the hook is never called.
    auto asked = std::make_shared<QString>();
    if (c.answer != Answer::NoHook) {
        const bool yes = c.answer == Answer::Yes;
        // Records which backup was proposed: "korvane_pos_backup_h5.db" loses its extension and
        // the part after the last underscore, "h5", is kept. The answer given is the one from the
        // case.
        service.setRepairConfirmation(
                [asked, yes](IntegrityCheckService::RepairProposal p) -> QCoro::Task<bool> {
                    *asked = QFileInfo(p.backup).completeBaseName().section(QLatin1Char('_'), -1);
                    EXPECT_TRUE(QFileInfo::exists(p.database)) << "asked before anything moves";
                    co_return yes;
                });
    }
    EXPECT_EQ(test::awaitTask(service.attemptDatabaseRepair()), c.repaired);
    EXPECT_EQ(*asked, QString::fromUtf8(c.asked));
    // Ends the other connection and its open transaction before the database file is read for
    // comparison.
    holder.reset();
    // Placed before the branch on the outcome, so a leftover working copy is ruled out for refused
    // and successful repairs alike.
    EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral(".repair_bak")));

    // A refused repair must leave no trace: same bytes, same log, nothing moved aside.
    if (!c.repaired) {
        EXPECT_EQ(bytes(dbPath()), before) << "left as it was";
        if (c.state != DatabaseState::Busy) { // the holder took the log over
            EXPECT_EQ(bytes(DatabaseFiles::walPath(dbPath())), "stale log");
        }
        EXPECT_TRUE(movedAside().isEmpty());
        return;
    }
    // The damaged file is renamed by appending ".corrupted_" and the clock's milliseconds; its log
    // has to move along under the matching name, or SQLite could take it for the log of the
    // restored copy.
    const QString aside
            = dbPath() + QStringLiteral(".corrupted_") + QString::number(Clock::instance().nowMs());
    EXPECT_TRUE(movedAside().contains(QFileInfo(aside).fileName())) << movedAside().join(' ');
    EXPECT_EQ(bytes(aside), before) << "the damaged file is kept";
    EXPECT_EQ(bytes(DatabaseFiles::walPath(aside)), "stale log") << "with its own log";
    // Read through the fixture's gateway, which shows that the running program sees the restored
    // content and not just that a file was replaced.
    const Rows restored
            = gateway.rawQuery(QStringLiteral("SELECT id FROM customers WHERE id != ''"));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]["id"], c.restored);
    EXPECT_EQ(database
                      .getDatabase()
                      .execAndGet("PRAGMA integrity_check")
                      .getString(),
              "ok");
}

INSTANTIATE_TEST_SUITE_P(Repairs,
                         RepairTest,
                         ::testing::ValuesIn(kRepairCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
