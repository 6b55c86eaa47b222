/*
 * Opens database files on disk and checks both what the open connection shows and what lies in the
 * directory afterwards. One table of scenarios puts a file into a given state, opens it and
 * compares version, customers, safety copy, upgrade backup and moved-aside file with the row's
 * expectations; a second table swaps the upgrade steps for a fake that completes, throws or leaves
 * a table out. The single tests cover refusal messages, reuse of an earlier file check, header
 * reading, repairs made on opening, and the reset. Order matters in the scenarios: the file is
 * prepared first, opened through getDatabase(), and closed before its neighbours are inspected.
 */
#include "database_files_fixture.h"
#include "fixtures/legacy_fixture.h"
#include "support/captured_log.h"
#include "support/every_connection_trace.h"

#include "config/turkish_normalization.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/file/opening_repairs.h"
#include "infrastructure/database/schema/schema_invariants.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/prefs/in_memory_preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace korvane {
namespace {

using test::DatabaseFilesTest;

// --- opening by file scenario ------------------------------------------------------------------

enum class Outcome { Opens, Refused, Damaged };

// Declared ahead because the two types need each other: a scenario's prepare step takes the
// fixture, and the fixture takes the scenario as its parameter type.
class FileScenarioTest;

struct FileScenario
{
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
    // test's files only through the fixture passed to them.
    void (*prepare)(FileScenarioTest &);
    Outcome outcome;
    // Customers (besides the walk-in one) in the database that opens.
    qint64 customers;
    // Whether a safety copy exists once the database is closed. Where it does, it must also pass
    // the file check and carry version 63.
    bool snapshotAfter;
    bool recovered; // a damaged file was moved aside and something took its place
    bool upgradeBackupAfter = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure output instead
// of the raw bytes of the struct.
void PrintTo(const FileScenario &scenario, std::ostream *os)
{
    *os << scenario.name;
}

// The using-declarations make these helpers public, because the lambdas in the scenario table
// stand outside the class and call them through a reference.
class FileScenarioTest
    : public DatabaseFilesTest
    , public ::testing::WithParamInterface<FileScenario>
{
public:
    using DatabaseFilesTest::bytes;
    using DatabaseFilesTest::corruptPageInTheMiddle;
    using DatabaseFilesTest::dbPath;
    using DatabaseFilesTest::exec;
    using DatabaseFilesTest::openAndClose;
    using DatabaseFilesTest::snapshotPath;
    using DatabaseFilesTest::writeBytes;
    using DatabaseFilesTest::writeDatabase;
};

// The length is given because the ninth byte is zero: built from the bare literal, the array would
// stop there and hold 8 bytes instead of 10.
const QByteArray kRandomBytes("\x8f\x13\xe2\x07\xc4\x5a\x91\x3d\x00\x6b", 10);

// Rows that end with a newly created database, such as NoFile and RandomBytes, expect no safety
// copy after that opening. Rows that open, upgrade or restore an existing file expect one.
const FileScenario kFileScenarios[] = {
    { "NoFile", [](FileScenarioTest &) {}, Outcome::Opens, 0, false, false },
    { "CurrentVersion",
      [](FileScenarioTest &t) { t.writeDatabase(3); },
      Outcome::Opens,
      3,
      true,
      false },
    { "OlderVersion",
      [](FileScenarioTest &t) { test::writeLegacyFixture(t.dbPath(), 45); },
      Outcome::Opens,
      3,
      true,
      false,
      true },
    { "NewerVersion",
      [](FileScenarioTest &t) {
          t.writeDatabase(3);
          // One above the 63 that a successful opening ends with, so this is the nearest version
          // that must be refused.
          t.exec(t.dbPath(), "PRAGMA user_version = 64");
      },
      Outcome::Refused,
      0,
      false,
      false },
    { "CoreNextFile",
      [](FileScenarioTest &t) {
          // Version 3 alone would look like an old file to upgrade. The table names together with
          // the low version mark it as a Core Next file, which is refused before anything in it is
          // changed.
          t.exec(t.dbPath(),
                 "CREATE TABLE ledger_entries (id TEXT); CREATE TABLE sync_events (id TEXT); "
                 "PRAGMA user_version = 3");
      },
      Outcome::Refused,
      0,
      false,
      false },
    { "RandomBytes",
      [](FileScenarioTest &t) { t.writeBytes(t.dbPath(), kRandomBytes); },
      Outcome::Opens,
      0,
      false,
      true },
    { "RandomBytesOverACheckedDatabase",
      [](FileScenarioTest &t) {
          t.writeDatabase(3);
          t.openAndClose(); // the opening of a sound file keeps its snapshot
          // Overwritten only after the opening above has left its snapshot, so the three customers
          // can come back from there.
          t.writeBytes(t.dbPath(), kRandomBytes);
      },
      Outcome::Opens,
      3,
      true,
      true },
    { "CorruptedPageWithoutACopy",
      [](FileScenarioTest &t) {
          t.writeDatabase(3000);
          // No opening came before the damage, so there is no snapshot to restore. Unlike random
          // bytes, this file is not replaced by a new database: the opening fails and leaves it in
          // place.
          t.corruptPageInTheMiddle(t.dbPath());
      },
      Outcome::Damaged,
      0,
      false,
      false },
    { "CorruptedPageOverACheckedDatabase",
      [](FileScenarioTest &t) {
          t.writeDatabase(3000);
          // The one step that differs from the row above. It leaves a snapshot, which turns the
          // expected outcome from Damaged into a recovery with all 3000 customers.
          t.openAndClose();
          t.corruptPageInTheMiddle(t.dbPath());
      },
      Outcome::Opens,
      3000,
      true,
      true },
    // An empty file where a database was is the database cut to nothing, not a new one.
    { "EmptyFileOverACheckedDatabase",
      [](FileScenarioTest &t) {
          t.writeDatabase(3);
          t.openAndClose();
          t.writeBytes(t.dbPath(), {});
      },
      Outcome::Opens,
      3,
      true,
      true },
    { "EmptyFileWhereADatabaseWasWithoutACopy",
      [](FileScenarioTest &t) {
          t.writeDatabase(3);
          t.openAndClose();
          // A failed assertion here leaves only the lambda, and the test body carries on. With the
          // copy gone a new database is created, yet the empty file is still set aside, which sets
          // this row apart from NoFile.
          ASSERT_TRUE(QFile::remove(t.snapshotPath()));
          t.writeBytes(t.dbPath(), {});
      },
      Outcome::Opens,
      0,
      false,
      true },
};

TEST_P(FileScenarioTest, OpensRefusesOrRecoversAndNeverLosesTheFile)
{
    const FileScenario &scenario = GetParam();
    // Time stands still under the manual clock, so the stamp in the moved-aside file's name can be
    // rebuilt from nowMs() at the end of the test.
    ScopedClock clock(std::make_shared<ManualClock>());
    // A workstation that has opened nothing yet, but what the scenario opens.
    ScopedPreferences prefs(std::make_shared<InMemoryPreferences>());
    // Runs after the clock and preferences are replaced, because some scenarios open the database
    // themselves and must do so against the replacements.
    scenario.prepare(*this);
    // Both references are read between preparation and opening. The first proves that the file was
    // kept unchanged, in place or set aside; the second tells whether there was a snapshot to
    // restore from.
    const QByteArray prepared = bytes(dbPath());
    const QByteArray snapshotBefore = bytes(snapshotPath());

    switch (scenario.outcome) {
    case Outcome::Opens: {
        SQLite::Database &db = database.getDatabase();
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 63);
        EXPECT_EQ(db.execAndGet("PRAGMA foreign_keys").getInt(), 1) << "the opening check ran";
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM settings").getInt(), 1);
        EXPECT_EQ(db.execAndGet("SELECT name FROM customers WHERE id = ''").getString(),
                  "Peşin Müşteri");
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'").getInt(),
                  2);
        EXPECT_EQ(storedCustomers(), scenario.customers);
        break;
    }
    case Outcome::Refused:
        EXPECT_THROW(database.getDatabase(),
                     IncompatibleDatabaseSchemaException);
        break;
    case Outcome::Damaged:
        EXPECT_THROW(database.getDatabase(), DatabaseIntegrityException);
        EXPECT_THROW(database.getDatabase(), DatabaseIntegrityException)
                << "the next start meets the same file, not a new empty one";
        break;
    }
    // Taken before the backup check below opens the database again, so that it describes the
    // opening under test.
    const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery();
    database.close();

    EXPECT_EQ(QFileInfo::exists(upgradeBackupPath()), scenario.upgradeBackupAfter);
    if (scenario.upgradeBackupAfter) {
        // 45 is the version written by the OlderVersion row, the one row that sets this flag. A
        // further row starting from another version would need its own expected number.
        EXPECT_EQ(DatabaseFileChecks::checkDatabaseFile(upgradeBackupPath()).version, 45);
        // This opens the database again after the close above, hence the second close() before the
        // other files are looked at.
        EXPECT_TRUE(SchemaInvariants::missingSchemaObjects(
                            database.getDatabase())
                            .isEmpty());
        database.close();
    }
    EXPECT_EQ(QFileInfo::exists(snapshotPath()), scenario.snapshotAfter);
    if (scenario.snapshotAfter) {
        const DatabaseFileCheck snapshot
                = DatabaseFileChecks::checkDatabaseFile(snapshotPath());
        EXPECT_TRUE(snapshot.isSound()) << "only a checked file is ever kept as a safety copy";
        EXPECT_EQ(snapshot.version, 63);
    }
    if (scenario.outcome != Outcome::Opens) {
        EXPECT_EQ(bytes(dbPath()), prepared) << "a refused or damaged file is left as it was";
    }

    // An assertion rather than an expectation, because the lines below dereference the recovery
    // whenever the scenario expects one.
    ASSERT_EQ(recovery.has_value(), scenario.recovered);
    if (!scenario.recovered) {
        EXPECT_TRUE(movedAside().isEmpty());
        return;
    }
    const QString aside
            = dbPath() + QStringLiteral(".corrupted_") + QString::number(Clock::instance().nowMs());
    EXPECT_EQ(movedAside(), QStringList { QFileInfo(aside).fileName() });
    EXPECT_EQ(recovery->damagedFile, aside);
    EXPECT_EQ(bytes(aside), prepared) << "the damaged file is kept, byte for byte";
    // With no snapshot before the opening, as in RandomBytes, the source is an empty string: a new
    // database took the file's place. In RandomBytesOverACheckedDatabase it is the snapshot's
    // path.
    EXPECT_EQ(recovery->restoredFrom, snapshotBefore.isEmpty() ? QString() : snapshotPath());
    EXPECT_TRUE(recovery->message().contains(QFileInfo(aside).fileName()));

    // The next start finds the file it left: nothing more to tell, nothing more set aside.
    const auto setAside = [this] {
        // Matches any name ending in an underscore and digits, not just the ".corrupted_" form, so
        // a file set aside under another prefix would be noticed too.
        return QDir(m_dir.path()).entryList(QDir::Files).filter(QRegularExpression(QStringLiteral("_\\d+$")));
    };
    const QStringList settled = setAside();
    // This query is what opens the database for the second time, so it has to come before the
    // recovery is asked for again.
    EXPECT_EQ(storedCustomers(), scenario.customers);
    EXPECT_FALSE(database.takeLastRecovery().has_value());
    database.close();
    EXPECT_EQ(setAside(), settled);
}

// The scenario name becomes the test's suffix. GoogleTest accepts only letters, digits and
// underscores there and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Files,
                         FileScenarioTest,
                         ::testing::ValuesIn(kFileScenarios),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DatabaseFilesTest, RefusalsCarryTheirMessagesAndKeepTheLastGoodSnapshot)
{
    writeDatabase(2);
    openAndClose();
    const QByteArray goodSnapshot = bytes(snapshotPath());
    ASSERT_FALSE(goodSnapshot.isEmpty());

    // Raised after the snapshot was taken, so the refused file and the kept copy differ, and a
    // copy made from the refused file would show in the byte comparison.
    exec(dbPath(), "PRAGMA user_version = 64");
    try {
        database.getDatabase();
        FAIL();
    } catch (const IncompatibleDatabaseSchemaException &e) {
        EXPECT_EQ(
                e.detail(),
                QStringLiteral("Bilinmeyen veya daha yüksek şema sürümü: 64 > 63. Güvensiz açılış "
                               "veya şema geri alma engellendi (fail-closed)."));
    }
    EXPECT_EQ(bytes(snapshotPath()), goodSnapshot) << "an unchecked file never replaces it";

    // The old file is removed first so that exec() starts a new one holding just this table;
    // otherwise the table would be added to a full current schema.
    QFile::remove(dbPath());
    exec(dbPath(), "CREATE TABLE ledger_entries (id TEXT); PRAGMA user_version = 7");
    try {
        database.getDatabase();
        FAIL();
    } catch (const IncompatibleDatabaseSchemaException &e) {
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("Şema sınırı ihlali: \"") + dbPath()
                                          + QStringLiteral("\" dosyasının Core Next şemasına")));
        EXPECT_TRUE(e.detail().endsWith(
                QStringLiteral("Core Next veritabanı CoreAppDatabase üzerinden açılmalıdır.")));
    }
}

TEST_F(DatabaseFilesTest, ADamagedSafetyCopyIsNeverRestored)
{
    writeDatabase(3000);
    openAndClose();
    // Both files are damaged, so a recovery would have to rely on a copy that fails its own check.
    // The expected result is an exception with the damaged file still in place, neither a restore
    // nor a new empty database.
    corruptPageInTheMiddle(snapshotPath());
    corruptPageInTheMiddle(dbPath());
    const QByteArray damaged = bytes(dbPath());

    EXPECT_THROW(database.getDatabase(), DatabaseIntegrityException);
    EXPECT_EQ(bytes(dbPath()), damaged);
    EXPECT_TRUE(movedAside().isEmpty());
}

// The opening leaves out its own full check only for the very file its caller has just checked.
TEST_F(DatabaseFilesTest, AJustCheckedFileIsTrustedOnlyWhileItIsUnchanged)
{
    writeDatabase(3000);
    openAndClose();
    // Set back, so that any later write moves the time even within the clock's resolution.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Used again by the undo steps, since rewriting the content also moves the modification time.
    // The file is opened because setFileTime() works only on an open file.
    const auto setBack = [&] {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    };
    setBack();
    // Described after the time was set back, so the description holds the old time and a later
    // write differs from it.
    const CheckedFile checked = CheckedFile::describe(dbPath());
    const QString wal = DatabaseFiles::walPath(dbPath());

    // The cases run one after another against the same description, so undo has to bring back both
    // content and modification time, or the next case would fail for the wrong reason.
    struct Case
    {
        const char *name;
        std::function<void()> change;
        std::function<void()> undo;
        bool trusted;
    };
    const QByteArray original = bytes(dbPath());
    // Trust does not depend on content alone: the last case writes identical bytes and is still
    // refused, because the modification time moved. The log case leaves the main file alone, but
    // in SQLite a write-ahead log can hold changes that the main file lacks.
    const Case cases[] = {
        { "unchanged", [] {}, [] {}, true },
        { "a log beside it", [&] { writeBytes(wal, QByteArray(32, 'x')); },
          [&] { QFile::remove(wal); }, false },
        { "one byte longer", [&] { writeBytes(dbPath(), original + '\0'); },
          [&] { writeBytes(dbPath(), original); setBack(); }, false },
        { "rewritten as it was", [&] { writeBytes(dbPath(), original); },
          [&] { setBack(); }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(checked.stillDescribes(dbPath()), c.trusted);
        c.undo();
    }
    // The path is part of the description: the same file state described under another name does
    // not match, while a move to the same path changes nothing.
    EXPECT_FALSE(checked.movedTo(dbPath() + QStringLiteral(".x")).stillDescribes(dbPath()));
    EXPECT_TRUE(checked.movedTo(dbPath()).stillDescribes(dbPath()));

    // Damaged after its check: the opening finds it out as it always would.
    corruptPageInTheMiddle(dbPath());
    // The description no longer fits the damaged file, so passing it in must not skip the full
    // check. The reported recovery is the proof that the check ran.
    database.reopenCheckedFile(checked);
    const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_FALSE(recovery->damagedFile.isEmpty());
}

// --- upgrades ------------------------------------------------------------------------------------

// Stands in for the upgrade steps: it must leave the file with the whole current schema.
class FakeUpgrader final : public SchemaUpgrader
{
public:
    // FailsMidway throws after a row was written, so the rollback has something to undo.
    // LeavesATableOut returns normally, so only a check of the resulting schema can reject it.
    enum class Kind { Completes, FailsMidway, LeavesATableOut };
    explicit FakeUpgrader(Kind kind)
        : m_kind(kind)
    { }

    void upgrade(SQLite::Database &db, int oldVersion, int newVersion) override
    {
        versions = { oldVersion, newVersion };
        // Written before the kinds part ways, so a failed upgrade leaves a trace in the file
        // unless the whole transaction is rolled back.
        db.exec("INSERT INTO customers (id, name, created_at, updated_at) VALUES ('u1', 'YENİ', "
                "'2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000')");
        if (m_kind == Kind::FailsMidway)
            throw std::runtime_error(
                    "UNIQUE constraint failed: financial_transactions.reference_id");
        // Brings back the cash_counts table that the test drops beforehand; without this call the
        // schema stays incomplete.
        if (m_kind == Kind::Completes)
            DatabaseSchema::createTables(db);
    }
    // Counted because the opening must report a commit once after a successful upgrade and not at
    // all after a failed one.
    void committed() override { ++commits; }

    std::pair<int, int> versions;
    int commits = 0;

private:
    Kind m_kind;
};

struct UpgradeCase
{
    const char *name;
    FakeUpgrader::Kind kind;
    // Otherwise a fragment that the exception's reason must contain, not the full text.
    const char *refusal; // empty when the upgrade completes
};

void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpeningUpgradeTest
    : public DatabaseFilesTest
    , public ::testing::WithParamInterface<UpgradeCase>
{
};

const UpgradeCase kUpgradeCases[] = {
    { "Completes", FakeUpgrader::Kind::Completes, "" },
    { "FailsMidway", FakeUpgrader::Kind::FailsMidway, "UNIQUE constraint failed" },
    { "LeavesATableOut", FakeUpgrader::Kind::LeavesATableOut, "table:cash_counts" },
};

TEST_P(OpeningUpgradeTest, CompletesWithTheWholeSchemaOrLeavesTheFileExactlyAsItWas)
{
    const UpgradeCase &c = GetParam();
    writeDatabase(2);
    // Makes a current file pass for an old one with a single gap: the version triggers the upgrade
    // from 45 to 63, and the missing table is what the schema check has to name.
    exec(dbPath(), "DROP TABLE cash_counts; PRAGMA user_version = 45");
    const QByteArray before = bytes(dbPath());
    auto upgrader = std::make_shared<FakeUpgrader>(c.kind);
    // Hides the fixture's member of the same name, so that the opening runs with the fake
    // upgrader.
    LegacyDatabase database(dbPath(), upgrader);
    // With no waiting time, a file that is still locked fails at once instead of stalling the
    // test.
    database.setBusyTimeoutMs(0);

    if (*c.refusal == '\0') {
        SQLite::Database &db = database.getDatabase();
        EXPECT_EQ(upgrader->versions, (std::pair { 45, 63 }));
        EXPECT_EQ(upgrader->commits, 1);
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 63);
        EXPECT_TRUE(SchemaInvariants::missingSchemaObjects(db).isEmpty());
        // The two customers written above plus the one inserted by the fake upgrader, without the
        // walk-in customer.
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM customers WHERE id != ''").getInt64(), 3);
        const DatabaseFileCheck backup
                = DatabaseFileChecks::checkDatabaseFile(upgradeBackupPath());
        EXPECT_TRUE(backup.isSound());
        EXPECT_EQ(backup.version, 45) << "the copy from before the upgrade";
        return;
    }
    // The second attempt shows that the first left nothing behind: it must start from version 45
    // again and fail for the same reason. The bytes are compared after both.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            database.getDatabase();
            FAIL() << "the upgrade must not pass";
        } catch (const DatabaseUpgradeException &e) {
            EXPECT_EQ(e.fromVersion(), 45);
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.refusal))) << e.reason();
        }
    }
    EXPECT_EQ(upgrader->commits, 0);
    EXPECT_EQ(bytes(dbPath()), before) << "nothing of the upgrade was kept";
    EXPECT_TRUE(movedAside().isEmpty()) << "a file that cannot be upgraded is not damaged";
    EXPECT_TRUE(DatabaseFileChecks::checkDatabaseFile(upgradeBackupPath()).isSound());
}

INSTANTIATE_TEST_SUITE_P(Upgrades,
                         OpeningUpgradeTest,
                         ::testing::ValuesIn(kUpgradeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DatabaseFilesTest, MigratedPreferencesStayUntilTheUpgradeHasCommitted)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scoped(prefs);
    test::fillLegacyPreferences(*prefs);
    test::writeLegacyFixture(dbPath(), 21, { .omitUnmigratedTables = true });
    // The last part of the upgrade creates the cash drawer tables; a view in the way stops it.
    exec(dbPath(), "CREATE VIEW cash_counts AS SELECT 1 AS id");
    // Read after the view was added, since the rollback has to return to this state, blocking view
    // included.
    const QByteArray before = bytes(dbPath());

    EXPECT_THROW(database.getDatabase(), DatabaseUpgradeException);
    EXPECT_EQ(bytes(dbPath()), before);
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("admin_pin_code")))
            << "a rolled-back upgrade needs them again";

    exec(dbPath(), "DROP VIEW cash_counts");
    SQLite::Database &db = database.getDatabase();
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 63);
    EXPECT_TRUE(SchemaInvariants::missingSchemaObjects(db).isEmpty());
    // The key goes only once the upgrade has succeeded. The unrelated key checked next shows that
    // single entries are removed rather than the whole store being cleared.
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("admin_pin_code")));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("unrelated_key")));
}

// --- file tests and post-open repairs ----------------------------------------------------------

TEST_F(DatabaseFilesTest, HeaderTestsReadTheFileWithoutSqlite)
{
    const QString path = m_dir.filePath(QStringLiteral("probe.db"));
    // Nothing has been written at this path yet: a missing file is simply not a database, and no
    // error is raised.
    EXPECT_FALSE(DatabaseFileChecks::isDatabaseFile(path));
    writeBytes(path, QByteArray("SQLite format 3"));
    EXPECT_TRUE(DatabaseFileChecks::isDatabaseFile(path)) << "only the text is compared";
    EXPECT_EQ(DatabaseFileChecks::readDatabaseUserVersion(path), 0) << "shorter than 64 bytes";

    QByteArray header(100, '\0');
    // The explicit length of 16 keeps the zero byte that ends the text in a real SQLite header;
    // the rest of the 100-byte header stays zero.
    header.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    // The version sits in bytes 60 to 63, most significant byte first, so 00 01 02 03 reads as
    // 0x010203, or 66051. This is also why a file shorter than 64 bytes has no version to read.
    header.replace(60, 4, QByteArray("\x00\x01\x02\x03", 4));
    writeBytes(path, header);
    EXPECT_EQ(DatabaseFileChecks::readDatabaseUserVersion(path), 0x010203);

    struct CoreNextCase
    {
        const char *sql;
        bool coreNext;
    };
    // Both conditions are needed: one of the two table names and a low version. Version 10 still
    // counts and 11 does not, while financial_transactions at version 5 fails on the name.
    const CoreNextCase cases[] = {
        { "CREATE TABLE ledger_entries (id); PRAGMA user_version = 3", true },
        { "CREATE TABLE sync_events (id); PRAGMA user_version = 10", true },
        { "CREATE TABLE sync_events (id); PRAGMA user_version = 62", false },
        { "CREATE TABLE financial_transactions (id); PRAGMA user_version = 5", false },
        { "CREATE TABLE ledger_entries (id); PRAGMA user_version = 11", false },
    };
    for (const CoreNextCase &c : cases) {
        // Starts from no file, or tables of earlier cases would linger: sync_events from the third
        // case would make the fourth, at version 5, look like Core Next.
        QFile::remove(path);
        exec(path, c.sql);
        EXPECT_EQ(DatabaseFileChecks::isCoreNextDatabase(path), c.coreNext) << c.sql;
    }
}

TEST_F(DatabaseFilesTest, OpeningHealsTheReceiptColumnAndRefusesAMissingRequiredColumn)
{
    writeDatabase(0);
    // The index goes first because SQLite refuses to drop a column that an index still uses.
    exec(dbPath(),
         "DROP INDEX IF EXISTS idx_sales_receipt; ALTER TABLE sales DROP COLUMN receipt_no");
    SQLite::Database &db = database.getDatabase();
    EXPECT_TRUE(
            db.execAndGet(
                      "SELECT COUNT(*) FROM pragma_table_info('sales') WHERE name = 'receipt_no'")
                    .getInt());
    database.close();

    // Unlike receipt_no, this column is not added back on opening. The opening stops with an error
    // that names column and table.
    exec(dbPath(), "ALTER TABLE users DROP COLUMN permissions");
    try {
        database.getDatabase();
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Database invariant violation: Column permissions is missing from "
                                 "table users."));
    }
    EXPECT_TRUE(movedAside().isEmpty()) << "a sound file with an old shape is not damaged";
}

// A file from before the outbox's entity index gets it when opened, so the lookup of an entity's
// waiting row stays one index search however long the outbox grows.
TEST_F(DatabaseFilesTest, OpeningGivesAnOlderFileTheOutboxEntityIndex)
{
    writeDatabase(0);
    exec(dbPath(), "DROP INDEX idx_sync_outbox_v4_entity");
    SQLite::Database &db = database.getDatabase();
    SQLite::Statement plan(db,
                           "EXPLAIN QUERY PLAN SELECT id FROM sync_outbox_v4 WHERE entity_type = ? "
                           "AND entity_id = ? AND state = 'PENDING' ORDER BY id DESC LIMIT 1");
    // Column 3 of a query plan row holds its readable detail. A plan can have several rows, so
    // they are joined before the index name is searched for.
    std::string steps;
    while (plan.executeStep())
        steps += plan.getColumn(3).getString() + '\n';
    EXPECT_NE(steps.find("USING COVERING INDEX idx_sync_outbox_v4_entity"), std::string::npos)
            << steps;
}

TEST_F(DatabaseFilesTest, OpeningReconcilesDriftedBalancesWithTheLedger)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("drift")));
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("tiny")));
    // For "drift" the sale's debt gives -100 and the small payment shifts that by 0.0005, so a
    // stored -100 is within the 0.001 tolerance. For "tiny" the ledger holds just 0.004, which is
    // below 0.009 and so counts as zero.
    const struct
    {
        const char *id, *customer;
        double amount, paid, debt;
        const char *type;
    } ledger[] = { { "t1", "drift", 100.0, 0.0, 100.0, "sale" },
                   { "t2", "drift", 0.0005, 0.0005, 0.0, "payment" },
                   { "t3", "tiny", 0.004, 0.004, 0.0, "payment" } };
    for (const auto &row : ledger) {
        Json values = Json::object();
        values["id"] = row.id;
        values["type"] = row.type;
        values["customer_id"] = row.customer;
        values["amount"] = row.amount;
        values["paid_amount"] = row.paid;
        values["debt_amount"] = row.debt;
        values["created_at"] = "2026-12-15T05:26:48.040";
        gateway.insert(QStringLiteral("financial_transactions"), values);
    }
    // Set directly and after the ledger rows, so these are the stored balances that the next
    // opening meets, whatever the inserts did to them.
    gateway.execute(QStringLiteral("UPDATE customers SET balance = -100.0 WHERE id = 'drift'"));
    gateway.execute(QStringLiteral("UPDATE customers SET balance = 5.0 WHERE id = 'tiny'"));
    database.close();
    // The reconciliation belongs to the opening, so the connection is given up here and the next
    // getDatabase() runs it anew.
    database.reset();

    SQLite::Database &db = database.getDatabase();
    EXPECT_DOUBLE_EQ(db.execAndGet("SELECT balance FROM customers WHERE id = 'drift'").getDouble(),
                     -100.0)
            << "within 0.001 of the ledger: left alone";
    EXPECT_DOUBLE_EQ(db.execAndGet("SELECT balance FROM customers WHERE id = 'tiny'").getDouble(),
                     0.0)
            << "a ledger sum below 0.009 counts as zero";
}

TEST_F(DatabaseFilesTest, NamesAreStandardisedOnlyWhenSomeCustomerLacksASearchName)
{
    SQLite::Database &db = database.getDatabase();
    const CustomerNameForms forms { &TurkishNormalization::toTurkishUpperCase,
                                    &TurkishNormalization::normalizeTurkish };
    // Customer 'a' has an untrimmed lower-case name and a wrong search name, while 'b' already has
    // its final form. The first call must leave even 'a' alone, because a wrong search name is
    // still a search name.
    db.exec("INSERT INTO customers (id, name, normalized_name, created_at, updated_at) VALUES "
            "('a', ' istanbul ılık ', 'x', 't', 't'), ('b', 'ŞÜKRÜ', 'sukru', 't', 't')");
    db.exec("UPDATE customers SET name = 'peşin müşteri' WHERE id = ''");
    EXPECT_EQ(OpeningRepairs::standardizeCustomerNamesToTurkishUppercase(db, forms), 0)
            << "every customer has a search name: nothing to do";

    // One missing search name starts the pass over the other customers too. The result counts
    // changed rows: 'a' is rewritten, 'b' is not because its name already has the right form, so
    // the count is 1.
    db.exec("UPDATE customers SET normalized_name = NULL WHERE id = 'b'");
    EXPECT_EQ(OpeningRepairs::standardizeCustomerNamesToTurkishUppercase(db, forms), 1);
    // The outer spaces are trimmed and upper-casing follows Turkish rules, i to İ and ı to I,
    // while the search name is lower case with ı folded to i.
    EXPECT_EQ(db.execAndGet("SELECT name || '|' || normalized_name FROM customers WHERE id = 'a'")
                      .getString(),
              "İSTANBUL ILIK|istanbul ilik");
    EXPECT_EQ(db.execAndGet("SELECT name FROM customers WHERE id = ''").getString(),
              "peşin müşteri")
            << "the walk-in customer is never touched";
    EXPECT_TRUE(
            db.execAndGet("SELECT normalized_name IS NULL FROM customers WHERE id = 'b'").getInt())
            << "an unchanged name is not rewritten";
}

// Broken keys are only reported (synchronisation brings the missing parents); the check reads
// most of the file, so it runs off the opening's thread beside the safety copy.
TEST_F(DatabaseFilesTest, TheOpeningReportsBrokenForeignKeysCheckedOffItsOwnThread)
{
    // The count is 2 for a single orphan line because both its sale and its product are missing,
    // and each broken reference counts on its own.
    const char *const prefix
            = "⚠️ 2 legacy/sync foreign-key anomalies detected in: sale_items.";
    for (const bool broken : { false, true }) {
        SCOPED_TRACE(broken ? "an orphan line" : "sound");
        writeDatabase(2);
        if (broken) {
            exec(dbPath(),
                 "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, "
                 "subtotal, created_at) VALUES ('orphan', 'no-sale', 'no-product', 1, 1, 1, 't')");
        }
        // The log and the trace are set up before the opening, since the messages and statements
        // they look for arise during it.
        test::CapturedLog log;
        test::EveryConnectionTrace trace;
        database.getDatabase();
        const auto checks = trace.ran("PRAGMA foreign_key_check");
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_FALSE(checks.front().onMakersThread);
        EXPECT_EQ(log.startingWith(QString::fromUtf8(prefix)).size(), broken ? 1 : 0);
        // Expected in both passes: broken references are no reason to withhold the safety copy.
        EXPECT_TRUE(QFileInfo::exists(snapshotPath()));
        // Both passes use the same path. Deleting the file set and then resetting the object lets
        // the next pass write and open its own database from nothing.
        DatabaseManager::resetDatabase(database);
        database.reset();
    }
}

TEST_F(DatabaseFilesTest, ResetDeletesTheFileSetButKeepsWhatWasMovedAside)
{
    writeDatabase(1);
    openAndClose();
    // The first three belong to the file set and must go. The last bears the name of a damaged
    // file moved aside, which may be the only copy of someone's data, and must survive.
    const QStringList leftovers = { upgradeBackupPath(),
                                    dbPath() + QStringLiteral(".bak"),
                                    dbPath() + QStringLiteral("-wal.bak"),
                                    dbPath() + QStringLiteral(".corrupted_1") };
    for (const QString &path : leftovers)
        writeBytes(path, "x");
    // Left open on purpose: the reset has to close the connection itself before it deletes the
    // files.
    database.getDatabase();

    DatabaseManager::resetDatabase(database);
    EXPECT_TRUE(database.isClosed());
    // Comparing the complete listing also proves that the main file and its snapshot are gone, not
    // just the leftovers written above.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              QStringList { QStringLiteral("korvane_pos.db.corrupted_1") });

    // The reset leaves the object closed; this call makes it ready to open again, and the next
    // query then creates a new database at the same path.
    database.reset();
    EXPECT_EQ(storedCustomers(), 0);
    EXPECT_EQ(count(QStringLiteral("settings")), 1) << "a new database with its default rows";
}

} // namespace
} // namespace korvane
