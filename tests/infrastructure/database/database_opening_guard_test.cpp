// What the opening must never do to the user's files: treat a file it cannot read as damaged,
// replay a log written for another database into the file in its place, overwrite the last good
// copy of one database with a copy of another, or change a byte of a file it refuses.

#include "database_files_fixture.h"

#include "infrastructure/bootstrap/startup_diagnostics.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/file/database_opening.h"
#include "infrastructure/database/file/database_file_checks.h"
#include "infrastructure/database/schema/schema_invariants.h"
#include "infrastructure/database/file/integrity_check_service.h"
#include "platform/async/timer_source.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

namespace korvane {
namespace {

constexpr uid_t kNobody = 65534;

// Every entry of a folder with its bytes; a folder inside shows as its own listing.
using FolderContents = std::map<QString, QByteArray>;

FolderContents contentsOf(const QString &folder)
{
    FolderContents contents;
    const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            for (const auto &[name, bytes] : contentsOf(entry.filePath()))
                contents[entry.fileName() + QLatin1Char('/') + name] = bytes;
            contents[entry.fileName() + QLatin1Char('/')] = "<folder>";
            continue;
        }
        QFile file(entry.filePath());
        contents[entry.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unread>";
    }
    return contents;
}

QStringList namesOf(const FolderContents &contents)
{
    QStringList names;
    for (const auto &[name, bytes] : contents)
        names << name;
    return names;
}

// The file permissions of an unprivileged user (uid and gid 65534) on this thread for the life
// of the scope. The file-system ids are the thread's own, and moving them off 0 drops the
// capabilities that let root read any file; moving them back restores those capabilities. The
// process's other ids, and its other threads, are untouched.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess()
    {
        if (geteuid() != 0)
            return; // already bound by permissions, unless it holds a capability (checked below)
        m_previousGid = static_cast<gid_t>(setfsgid(kNobody));
        m_previousUid = static_cast<uid_t>(setfsuid(kNobody));
        m_dropped = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
    ~UnprivilegedFileAccess()
    {
        if (!m_dropped)
            return;
        setfsuid(m_previousUid);
        setfsgid(m_previousGid);
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess &) = delete;
    UnprivilegedFileAccess &operator=(const UnprivilegedFileAccess &) = delete;

    // Whether a file without read permission stays unreadable to this thread now; when it does
    // not, the process bypasses permissions and the test cannot show anything.
    static bool permissionsHold(const QString &unreadable)
    {
        const int fd = ::open(QFile::encodeName(unreadable).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EACCES;
    }

private:
    bool m_dropped = false;
    uid_t m_previousUid = 0;
    gid_t m_previousGid = 0;
};

class OpeningGuardTest : public test::DatabaseFilesTest
{
public:
    using DatabaseFilesTest::bytes;
    using DatabaseFilesTest::dbPath;
    using DatabaseFilesTest::exec;
    using DatabaseFilesTest::openAndClose;
    using DatabaseFilesTest::writeDatabase;

    QString walPath() const { return DatabaseFiles::walPath(dbPath()); }
    QString shmPath() const { return DatabaseFiles::shmPath(dbPath()); }

    // Writes through the program's own connection and leaves the file and its log as a run that
    // ended right after the commit does: both as they lay then, put back once it has closed.
    void writeLeavingTheLog(const std::string &sql)
    {
        database.getDatabase().exec(sql);
        const QByteArray file = bytes(dbPath());
        const QByteArray log = bytes(walPath());
        ASSERT_FALSE(log.isEmpty());
        database.close();
        database.reset();
        writeBytes(dbPath(), file);
        writeBytes(walPath(), log);
        QFile::remove(shmPath());
    }

    // Writes through a connection of another program, which leaves its log beside the file when
    // it closes.
    static void writeLeavingAForeignLog(const QString &path, const std::string &sql)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        ASSERT_EQ(sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                  SQLITE_OK);
        db.exec(sql);
    }

    void insertCustomers(DbGateway &into, const QStringList &ids)
    {
        for (const QString &id : ids)
            into.insert(QStringLiteral("customers"), customer(id, QStringLiteral("MÜŞTERİ ") + id));
    }

    QStringList customerIds(SQLite::Database &db)
    {
        QStringList ids;
        SQLite::Statement query(db, "SELECT id FROM customers WHERE id != '' ORDER BY id");
        while (query.executeStep())
            ids << QString::fromStdString(query.getColumn(0).getString());
        return ids;
    }

    // A closed file read as it lies, without a log and without leaving a companion beside it.
    static std::unique_ptr<SQLite::Database> openAlone(const QString &path)
    {
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
                + QStringLiteral("?immutable=1");
        return std::make_unique<SQLite::Database>(uri.toStdString(),
                                                  SQLite::OPEN_READONLY | SQLite::OPEN_URI);
    }

    QStringList customerIdsOf(const QString &path) { return customerIds(*openAlone(path)); }

    std::string identityOf(const QString &path)
    {
        return openAlone(path)->execAndGet("SELECT identity FROM file_identity").getString();
    }

    // Every test starts as a workstation that has opened nothing yet.
    std::shared_ptr<InMemoryPreferences> m_prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences m_scopedPrefs { m_prefs };
    ScopedClock m_clock { std::make_shared<ManualClock>() };
};

// --- a file that cannot be opened or read ------------------------------------------------------

struct UnreadableCase
{
    const char *name;
    void (*prepare)(OpeningGuardTest &);
    // The file the refusal names, beside the database.
    const char *refusedFile;
    // Only an unprivileged user is kept from reading it.
    bool needsPermissions;
    // Puts things right again, after which the same file opens with its customers.
    void (*repair)(OpeningGuardTest &) = nullptr;
    qint64 customersAfterRepair = 2;
};

void PrintTo(const UnreadableCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnreadableFileTest
    : public OpeningGuardTest
    , public ::testing::WithParamInterface<UnreadableCase>
{
};

// A database that opened once (so a safety copy lies beside it) with two customers.
void writeCheckedDatabase(OpeningGuardTest &t)
{
    t.writeDatabase(2);
    t.openAndClose();
}

const UnreadableCase kUnreadableCases[] = {
    { "FolderInTheFilesPlace",
      [](OpeningGuardTest &t) {
          ASSERT_TRUE(QDir().mkpath(t.dbPath()));
          QFile inside(QDir(t.dbPath()).filePath(QStringLiteral("note.txt")));
          ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
          inside.write("kept");
      },
      "korvane_pos.db",
      false },
    { "FolderInTheLogsPlace",
      [](OpeningGuardTest &t) {
          writeCheckedDatabase(t);
          ASSERT_TRUE(QDir().mkpath(t.walPath()));
      },
      "korvane_pos.db-wal",
      false,
      [](OpeningGuardTest &t) {
          ASSERT_TRUE(QDir().rmdir(t.walPath()));
      } },
    { "FileWithoutReadPermission",
      [](OpeningGuardTest &t) {
          writeCheckedDatabase(t);
          ASSERT_EQ(::chmod(QFile::encodeName(t.dbPath()).constData(), 0), 0);
      },
      "korvane_pos.db",
      true,
      [](OpeningGuardTest &t) {
          ASSERT_EQ(::chmod(QFile::encodeName(t.dbPath()).constData(), 0666), 0);
      } },
    { "LogWithoutReadPermission",
      [](OpeningGuardTest &t) {
          writeCheckedDatabase(t);
          t.writeLeavingTheLog("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                               "('c-log', 'GÜNLÜKTE', 't', 't')");
          ASSERT_EQ(::chmod(QFile::encodeName(t.walPath()).constData(), 0), 0);
      },
      "korvane_pos.db-wal",
      true,
      [](OpeningGuardTest &t) {
          ASSERT_EQ(::chmod(QFile::encodeName(t.walPath()).constData(), 0666), 0);
      },
      3 }, // the log is the file's own: folded in once it can be read
};

TEST_P(UnreadableFileTest, FailsWithItsOwnErrorAndTouchesNothing)
{
    const UnreadableCase &c = GetParam();
    c.prepare(*this);
    if (HasFatalFailure())
        return;
    const QString refused = m_dir.filePath(QString::fromLatin1(c.refusedFile));
    std::optional<UnprivilegedFileAccess> unprivileged;
    if (c.needsPermissions) {
        // The folder lets anyone look in; the file itself is what keeps the user out.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    }
    const FolderContents before = contentsOf(m_dir.path());
    if (c.needsPermissions) {
        unprivileged.emplace();
        struct stat status;
        if (::stat(QFile::encodeName(refused).constData(), &status) != 0) {
            unprivileged.reset();
            GTEST_SKIP() << "the test folder " << m_dir.path().toStdString()
                         << " cannot be looked into without privileges";
        }
        if (!UnprivilegedFileAccess::permissionsHold(refused)) {
            unprivileged.reset();
            GTEST_SKIP() << "this process reads files without read permission (it runs with "
                            "capabilities it cannot drop here), so an unreadable file cannot be "
                            "made";
        }
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "first start" : "the next start meets the same file");
        try {
            database.getDatabase();
            ADD_FAILURE() << "a file that cannot be read must not open";
        } catch (const DatabaseFileUnreadableException &e) {
            EXPECT_EQ(e.path(), refused);
            EXPECT_FALSE(e.reason().isEmpty());
            EXPECT_TRUE(e.message().startsWith(
                    QStringLiteral("Veritabanı dosyası açılamadı veya okunamadı (") + refused
                    + QStringLiteral("): ") + e.reason()))
                    << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(
                    "Dosya başka bir program tarafından kullanılıyor ya da erişim izinleri "
                    "bozulmuş olabilir. Dosyaya dokunulmadı; sorun giderildikten sonra yeniden "
                    "deneyin.")))
                    << e.message().toStdString();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "another error: " << e.what();
        }
    }
    unprivileged.reset();
    EXPECT_FALSE(database.takeLastRecovery().has_value());
    const FolderContents after = contentsOf(m_dir.path());
    EXPECT_EQ(namesOf(after), namesOf(before)) << "nothing moved aside or created";
    EXPECT_TRUE(after == before) << "no byte changed";
    EXPECT_TRUE(DatabaseFileChecks::checkDatabaseFile(dbPath()).state
                != DatabaseFileCheck::State::NotDatabase)
            << "a file that cannot be read is never judged not to be a database";

    if (!c.repair)
        return;
    c.repair(*this);
    database.reset();
    EXPECT_EQ(storedCustomers(), c.customersAfterRepair)
            << "once the cause is gone the same file opens";
    EXPECT_FALSE(database.takeLastRecovery().has_value());
}

INSTANTIATE_TEST_SUITE_P(Files,
                         UnreadableFileTest,
                         ::testing::ValuesIn(kUnreadableCases),
                         [](const auto &info) { return std::string(info.param.name); });

QCoro::Task<IntegrityReport> diagnose(std::shared_ptr<IntegrityCheckService> service)
{
    co_return service->runDiagnostics();
}

QCoro::Task<bool> repair(std::shared_ptr<IntegrityCheckService> service)
{
    auto repairing = service->attemptDatabaseRepair();
    co_return co_await repairing;
}

// The start-up checks meet the refusal as they meet any file that cannot be opened: the failure
// form with its reference and the refusal behind it, a retry, and no backup offered in its place.
TEST_F(OpeningGuardTest, AnUnreadableFileStopsTheStartWithARetryAndNoRestoreOffer)
{
    const QString support = m_dir.filePath(QStringLiteral("support"));
    const QString temporary = m_dir.filePath(QStringLiteral("tmp"));
    const QString backups = m_dir.filePath(QStringLiteral("KorvaneBackups"));
    for (const QString &folder : { support, temporary, backups })
        ASSERT_TRUE(QDir().mkpath(folder));
    // A sound backup a repair could put in place of a damaged file.
    writeDatabase(1);
    DatabaseFiles::writeCopy(database.getDatabase(),
                             QDir(backups).filePath(QStringLiteral("korvane_pos_backup_1.db")));
    database.close();
    DatabaseFiles::remove(dbPath());
    DatabaseFiles::remove(snapshotPath());
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    const FolderContents before = contentsOf(m_dir.path());

    auto service = std::make_shared<IntegrityCheckService>(
            database, IntegrityCheckService::Folders { support, temporary, backups });
    auto asked = std::make_shared<int>(0);
    service->setRepairConfirmation(
            [asked](IntegrityCheckService::RepairProposal) -> QCoro::Task<bool> {
                ++*asked;
                co_return true;
            });
    StartupDiagnostics::Services services;
    services.runIntegrityDiagnostics = [service] {
        return diagnose(service);
    };
    services.attemptDatabaseRepair = [service] {
        return repair(service);
    };
    const auto runChecks = [&services] {
        return test::awaitTask(StartupDiagnostics::run(
                StartupDiagnostics::standardSteps(services, TimerSource::system())));
    };

    const StartupDiagnosticsResult failed = runChecks();
    EXPECT_FALSE(failed.passed);
    EXPECT_TRUE(failed.message.startsWith(
            QStringLiteral("Veritabanı veya sistem bileşenleri hazırlanırken bir sorun oluştu.")))
            << failed.message.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ERR-[0-9A-Fa-f]{6}$"))
                        .match(failed.errorReference)
                        .hasMatch())
            << failed.errorReference.toStdString();
    EXPECT_TRUE(failed.technicalDetails.contains(
            QStringLiteral("Veritabanı dosyası açılamadı veya okunamadı (") + dbPath()))
            << failed.technicalDetails.toStdString();
    EXPECT_EQ(*asked, 0) << "a file that cannot be read is not damaged: no backup is offered";
    EXPECT_TRUE(contentsOf(m_dir.path()) == before) << "nothing moved, created or changed";

    // The retry of the failure form resets the connection and runs the checks again.
    ASSERT_TRUE(QDir().rmdir(dbPath()));
    database.reset();
    const StartupDiagnosticsResult retried = runChecks();
    EXPECT_TRUE(retried.passed) << retried.technicalDetails.toStdString();
    EXPECT_EQ(*asked, 0);
}

// --- a log that belongs to another database ------------------------------------------------------

struct ForeignLogCase
{
    const char *name;
    // The shop's file ends its last run with writes still in its log.
    bool logLeft;
    // Another workstation's file is then copied over the shop's file (its log stays).
    bool otherFileCopiedIn;
};

void PrintTo(const ForeignLogCase &c, std::ostream *os)
{
    *os << c.name;
}

class ForeignLogTest
    : public OpeningGuardTest
    , public ::testing::WithParamInterface<ForeignLogCase>
{
};

const ForeignLogCase kForeignLogCases[] = {
    { "LogOfAnotherDatabaseBesideACopiedFile", true, true },
    { "CopiedFileWithoutALog", false, true },
    { "OwnLogAfterAnInterruptedRun", true, false },
};

TEST_P(ForeignLogTest, OnlyTheFilesOwnLogIsFoldedInAndNoSafetyCopyIsLost)
{
    const ForeignLogCase &c = GetParam();
    // Shop A, this workstation's: opened here, with its safety copy beside it.
    insertCustomers(gateway, { QStringLiteral("A-1"), QStringLiteral("A-2") });
    database.close();
    openAndClose();
    const std::string identityOfA = identityOf(dbPath());
    if (c.logLeft) {
        writeLeavingTheLog("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                           "('A-LATE', 'SON SATIŞ', 't', 't')");
        ASSERT_GT(QFileInfo(walPath()).size(), 0);
    }
    const QByteArray snapshotOfA = bytes(snapshotPath());
    ASSERT_FALSE(snapshotOfA.isEmpty());
    const QByteArray logOfA = bytes(walPath());
    const QByteArray indexOfA = bytes(shmPath());

    // Shop B, opened on another workstation (preferences of its own), then copied over A's file.
    test::TempDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("korvane_pos.db"));
    {
        ScopedPreferences otherWorkstation(std::make_shared<InMemoryPreferences>());
        LegacyDatabase b(other);
        DbGatewayImpl intoB(b);
        insertCustomers(intoB,
                        { QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-3") });
    }
    ASSERT_FALSE(QFileInfo::exists(DatabaseFiles::walPath(other))) << "B was closed cleanly";
    const std::string identityOfB = identityOf(other);
    ASSERT_NE(identityOfA, identityOfB);
    if (c.otherFileCopiedIn) {
        ASSERT_TRUE(QFile::remove(dbPath()));
        ASSERT_TRUE(QFile::copy(other, dbPath()));
    }
    const FolderContents before = contentsOf(m_dir.path());

    database.reset();
    SQLite::Database &db = database.getDatabase();
    const std::optional<DatabaseRecovery> note = database.takeLastRecovery();
    const QString ms = QString::number(Clock::instance().nowMs());
    const QString foreignLog = walPath() + QStringLiteral(".foreign_") + ms;
    const QString keptSnapshot = snapshotPath() + QStringLiteral(".replaced_") + ms;

    if (!c.otherFileCopiedIn) {
        EXPECT_EQ(customerIds(db),
                  (QStringList {
                          QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("A-LATE") }))
                << "the file's own log is folded in";
        EXPECT_FALSE(note.has_value());
        database.close();
        EXPECT_FALSE(QFileInfo::exists(foreignLog));
        EXPECT_FALSE(QFileInfo::exists(keptSnapshot));
        EXPECT_EQ(customerIdsOf(snapshotPath()), customerIds(database.getDatabase()))
                << "the snapshot follows its own file";
        return;
    }

    EXPECT_EQ(customerIds(db),
              (QStringList { QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-3") }))
            << "the file in place opens as it is, without another file's log";
    ASSERT_TRUE(note.has_value()) << "the user is told";
    EXPECT_TRUE(note->damagedFile.isEmpty());
    EXPECT_TRUE(note->restoredFrom.isEmpty());
    EXPECT_EQ(note->keptCopies, QStringList { keptSnapshot });
    EXPECT_EQ(bytes(keptSnapshot), snapshotOfA) << "A's last good copy is kept, byte for byte";
    if (c.logLeft) {
        EXPECT_EQ(note->foreignLog, foreignLog);
        EXPECT_EQ(bytes(foreignLog), logOfA) << "A's log is kept, byte for byte, beside the file";
        EXPECT_EQ(bytes(shmPath() + QStringLiteral(".foreign_") + ms), indexOfA);
        EXPECT_EQ(note->message(),
                  QStringLiteral("Veritabanı dosyası, bu bilgisayarda en son kullanılan "
                                 "veritabanından farklı. Yanında kalan günlük dosyası önceki "
                                 "veritabanına ait olduğu için bu dosyaya işlenmedi ve silinmeden "
                                 "kenara alındı (korvane_pos.db-wal.foreign_%1). Önceki "
                                 "veritabanının güvenlik kopyası üzerine yazılmadı, silinmeden "
                                 "kenara alındı (korvane_pos_safe_snapshot.db.replaced_%1). Bu "
                                 "dosyayı siz yerleştirmediyseniz programı kapatıp teknik "
                                 "destekle iletişime geçin.")
                          .arg(ms));
    } else {
        EXPECT_TRUE(note->foreignLog.isEmpty());
        EXPECT_EQ(note->message(),
                  QStringLiteral("Veritabanı dosyası, bu bilgisayarda en son kullanılan "
                                 "veritabanından farklı. Önceki veritabanının güvenlik kopyası "
                                 "üzerine yazılmadı, silinmeden kenara alındı "
                                 "(korvane_pos_safe_snapshot.db.replaced_%1). Bu dosyayı siz "
                                 "yerleştirmediyseniz programı kapatıp teknik destekle iletişime "
                                 "geçin.")
                          .arg(ms));
    }
    database.close();

    // Nothing was deleted: what lay in the folder before lies there still, under its own name
    // or the one it was moved to.
    const FolderContents after = contentsOf(m_dir.path());
    for (const auto &[name, content] : before) {
        const bool movedOrKept = after.contains(name)
                || after.contains(name + QStringLiteral(".foreign_") + ms)
                || after.contains(name + QStringLiteral(".replaced_") + ms);
        EXPECT_TRUE(movedOrKept) << name.toStdString();
    }
    const DatabaseFileCheck snapshot = DatabaseFileChecks::checkDatabaseFile(snapshotPath());
    EXPECT_TRUE(snapshot.isSound());
    EXPECT_EQ(customerIdsOf(snapshotPath()),
              (QStringList { QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-3") }))
            << "the new safety copy is of the file now in place";
    EXPECT_EQ(identityOf(snapshotPath()), identityOfB);
    EXPECT_EQ(m_prefs->getStringList(QStringLiteral("legacy_database_identity"))
                      .value_or(QStringList()),
              (QStringList { QFileInfo(dbPath()).absoluteFilePath(),
                             QString::fromStdString(identityOfB) }))
            << "the workstation now knows the file in place";

    // The next start knows the file: nothing more is moved aside. (SQLite's own companions come
    // and go with connections, the checks above included.)
    const auto setAside = [this] {
        return namesOf(contentsOf(m_dir.path()))
                .filter(QRegularExpression(QStringLiteral("_\\d+$")));
    };
    const QStringList settled = setAside();
    EXPECT_EQ(customerIds(database.getDatabase()).size(), 3);
    EXPECT_FALSE(database.takeLastRecovery().has_value());
    database.close();
    EXPECT_EQ(setAside(), settled);
}

INSTANTIATE_TEST_SUITE_P(Files,
                         ForeignLogTest,
                         ::testing::ValuesIn(kForeignLogCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- a log that is not the file's own ------------------------------------------------------------

struct StrayLogCase
{
    const char *name;
    // The log comes from another database (else from an older copy of the shop's own file).
    bool ofAnotherDatabase;
    bool safetyCopy;
};

void PrintTo(const StrayLogCase &c, std::ostream *os)
{
    *os << c.name;
}

class StrayLogTest
    : public OpeningGuardTest
    , public ::testing::WithParamInterface<StrayLogCase>
{
};

const StrayLogCase kStrayLogCases[] = {
    { "AnotherDatabasesLogBesideTheShopsFile", true, true },
    { "AnotherDatabasesLogBesideTheShopsFileWithoutACopy", true, false },
    { "LogOfAnOlderCopyOfTheShopsFile", false, true },
};

TEST_P(StrayLogTest, IsKeptAsideNeverFoldedInAndTheShopsRecordsStay)
{
    const StrayLogCase &c = GetParam();
    insertCustomers(gateway, { QStringLiteral("A-1"), QStringLiteral("A-2") });
    database.close();
    openAndClose();

    QByteArray stray;
    QStringList shop { QStringLiteral("A-1"), QStringLiteral("A-2") };
    if (c.ofAnotherDatabase) {
        // Another shop's run on another workstation ends with writes in its log.
        test::TempDir elsewhere;
        const QString other = elsewhere.filePath(QStringLiteral("korvane_pos.db"));
        {
            ScopedPreferences otherWorkstation(std::make_shared<InMemoryPreferences>());
            LegacyDatabase b(other);
            DbGatewayImpl intoB(b);
            insertCustomers(intoB, { QStringLiteral("B-1"), QStringLiteral("B-2") });
        }
        writeLeavingAForeignLog(other,
                                "INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                                "('B-LATE', 'SON SATIŞ', 't', 't')");
        stray = bytes(DatabaseFiles::walPath(other));
    } else {
        // A run of the shop's own ends with writes in its log, and the pair is copied then (a
        // backup folder, a sync tool); the shop goes on and sells more.
        writeLeavingTheLog("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                           "('A-3', 'SON SATIŞ', 't', 't')");
        stray = bytes(walPath());
        insertCustomers(gateway, { QStringLiteral("A-4") });
        database.close();
        database.reset();
        shop << QStringLiteral("A-3") << QStringLiteral("A-4");
    }
    ASSERT_FALSE(stray.isEmpty());
    if (!c.safetyCopy)
        ASSERT_TRUE(QFile::remove(snapshotPath()));
    // The stray log is put beside the shop's file, which was closed cleanly.
    ASSERT_FALSE(QFileInfo::exists(walPath()));
    writeBytes(walPath(), stray);
    const FolderContents before = contentsOf(m_dir.path());

    database.reset();
    EXPECT_EQ(customerIds(database.getDatabase()), shop) << "the shop's records, and no others";
    const std::optional<DatabaseRecovery> note = database.takeLastRecovery();
    const QString ms = QString::number(Clock::instance().nowMs());
    const QString aside = walPath() + QStringLiteral(".foreign_") + ms;
    ASSERT_TRUE(note.has_value()) << "the user is told";
    EXPECT_EQ(note->strayLog, aside);
    EXPECT_TRUE(note->damagedFile.isEmpty());
    EXPECT_TRUE(note->foreignLog.isEmpty());
    EXPECT_TRUE(note->keptCopies.isEmpty());
    EXPECT_EQ(note->message(),
              QStringLiteral("Veritabanı dosyasının yanında, bu dosyaya ait olduğu doğrulanamayan "
                             "bir günlük dosyası bulundu. Dosyaya işlenmedi ve silinmeden kenara "
                             "alındı (korvane_pos.db-wal.foreign_%1). Bu dosyayı siz "
                             "yerleştirmediyseniz programı kapatıp teknik destekle iletişime "
                             "geçin.")
                      .arg(ms));
    database.close();
    EXPECT_EQ(bytes(aside), stray) << "the log is kept, byte for byte";
    EXPECT_EQ(customerIdsOf(dbPath()), shop);

    const FolderContents after = contentsOf(m_dir.path());
    for (const auto &[name, content] : before) {
        EXPECT_TRUE(after.contains(name) || after.contains(name + QStringLiteral(".foreign_") + ms))
                << name.toStdString() << " was deleted";
    }

    // The next start has nothing more to tell.
    database.reset();
    EXPECT_EQ(customerIds(database.getDatabase()), shop);
    EXPECT_FALSE(database.takeLastRecovery().has_value());
}

INSTANTIATE_TEST_SUITE_P(Files,
                         StrayLogTest,
                         ::testing::ValuesIn(kStrayLogCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The shop's own log after a run cut short is always folded in, whichever generation it had
// reached: its first, the next one after the automatic checkpoint started it over, that one with
// the run cut short before it was recorded, or a new log of a start cut short in its first commit.
TEST_F(OpeningGuardTest, TheFilesOwnLogIsFoldedInAfterEveryKindOfInterruptedRun)
{
    insertCustomers(gateway, { QStringLiteral("A-1") });
    database.close();
    openAndClose();
    const QString recordKey = QStringLiteral("legacy_database_log");
    const QString absolutePath = QFileInfo(dbPath()).absoluteFilePath();
    const auto insert = [](const char *id) {
        return std::string("INSERT INTO customers (id, name, created_at, updated_at) VALUES ('")
                + id + "', 'X', 't', 't')";
    };
    // More than SQLite's automatic checkpoint lets a log hold, then a commit that starts it over.
    const auto pastACheckpoint = [&](const char *prefix, const char *last) {
        return std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 2000) INSERT INTO customers (id, name, created_at, updated_at) "
                           "SELECT '")
                + prefix + "' || i, printf('%02000d', i), 't', 't' FROM n; " + insert(last);
    };
    const auto rewindRecord = [&] {
        const WalLogProbe log = DatabaseFileChecks::probeWalLog(walPath(), false);
        ASSERT_TRUE(log.valid);
        ASSERT_GT(log.checkpointSequence, 0u);
        m_prefs->setStringList(recordKey,
                               { absolutePath,
                                 QStringLiteral("%1:%2:%3")
                                         .arg(log.checkpointSequence - 1)
                                         .arg(log.salt1 - 1)
                                         .arg(log.salt2 ^ 0x5a5a5a5a) });
    };
    const auto freshRecord = [&] {
        m_prefs->setStringList(recordKey, { absolutePath, QStringLiteral("fresh") });
    };
    const struct
    {
        const char *name;
        std::string sql;
        const char *last;
        std::function<void()> recordLeft;
        bool newLog = false;
    } runs[] = {
        { "one commit", insert("A-2"), "A-2", [] {} },
        { "past a checkpoint", pastACheckpoint("M-", "A-3"), "A-3", [] {} },
        { "past a checkpoint, cut short before the record",
          pastACheckpoint("N-", "A-4"),
          "A-4",
          rewindRecord },
        { "a new log of a start cut short", insert("A-5"), "A-5", freshRecord, true },
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        if (run.newLog)
            writeLeavingAForeignLog(dbPath(), run.sql); // a log of checkpoint sequence 0
        else
            writeLeavingTheLog(run.sql);
        run.recordLeft();
        ASSERT_GT(QFileInfo(walPath()).size(), 0);
        SQLite::Database &db = database.getDatabase();
        EXPECT_FALSE(database.takeLastRecovery().has_value()) << "nothing was set aside";
        {
            SQLite::Statement last(db, "SELECT COUNT(*) FROM customers WHERE id = ?");
            last.bind(1, run.last);
            ASSERT_TRUE(last.executeStep());
            EXPECT_EQ(last.getColumn(0).getInt(), 1) << "the run's last commit is in the file";
        }
        database.close();
        database.reset();
    }
    const QStringList ids = customerIdsOf(dbPath());
    EXPECT_EQ(ids.filter(QRegularExpression(QStringLiteral("^M-"))).size(), 2000);
    EXPECT_EQ(ids.filter(QRegularExpression(QStringLiteral("^N-"))).size(), 2000);
}

TEST_F(OpeningGuardTest, ALogWhoseFileIsGoneIsKeptAsideNotDeleted)
{
    insertCustomers(gateway, { QStringLiteral("A-1") });
    database.close();
    writeLeavingTheLog("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                       "('A-LATE', 'SON SATIŞ', 't', 't')");
    const QByteArray log = bytes(walPath());
    ASSERT_FALSE(log.isEmpty());
    ASSERT_TRUE(QFile::remove(dbPath()));

    database.reset();
    EXPECT_EQ(storedCustomers(), 0) << "a new database, without the log of the one that is gone";
    const std::optional<DatabaseRecovery> note = database.takeLastRecovery();
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->foreignLog,
              walPath() + QStringLiteral(".foreign_") + QString::number(Clock::instance().nowMs()));
    EXPECT_EQ(bytes(note->foreignLog), log) << "SQLite would have deleted it";
}

TEST_F(OpeningGuardTest, AFileWithoutAnIdentityGetsOneInTheMainFileItself)
{
    // A file from before identities, as an older program left it.
    writeDatabase(1);
    exec(dbPath(), "DROP TABLE file_identity");
    m_prefs->clear();

    SQLite::Database &db = database.getDatabase();
    const std::string identity = db.execAndGet("SELECT identity FROM file_identity").getString();
    EXPECT_EQ(identity.size(), 36u);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM file_identity").getInt(), 1);
    EXPECT_EQ(identityOf(dbPath()), identity) << "read from the main file alone, as the check of a "
                                                 "log reads it";
    EXPECT_EQ(m_prefs->getStringList(QStringLiteral("legacy_database_identity"))
                      .value_or(QStringList()),
              (QStringList { QFileInfo(dbPath()).absoluteFilePath(),
                             QString::fromStdString(identity) }));
    EXPECT_TRUE(SchemaInvariants::missingSchemaObjects(db).isEmpty());
    EXPECT_FALSE(database.takeLastRecovery().has_value())
            << "a file gaining its identity is nothing to tell";
}

// --- a refused file ------------------------------------------------------------------------------

struct RefusalCase
{
    const char *name;
    // Leaves a file whose version is newer than the program's, with writes in its log.
    void (*prepare)(OpeningGuardTest &);
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedFileTest
    : public OpeningGuardTest
    , public ::testing::WithParamInterface<RefusalCase>
{
};

const RefusalCase kRefusalCases[] = {
    { "NewerVersionInTheLog",
      [](OpeningGuardTest &t) {
          t.writeLeavingTheLog("PRAGMA user_version = 64; INSERT INTO customers (id, name, "
                               "created_at, updated_at) VALUES ('c-new', 'YENİ', 't', 't')");
      } },
    { "NewerVersionInTheFileWithALogBeside",
      [](OpeningGuardTest &t) {
          t.writeLeavingTheLog("INSERT INTO customers (id, name, created_at, updated_at) VALUES "
                               "('c-new', 'YENİ', 't', 't')");
          // The version in the file's header, as a newer program that checkpointed left it.
          QFile file(t.dbPath());
          ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(60));
          file.write(QByteArray("\0\0\0\x40", 4));
      } },
};

TEST_P(RefusedFileTest, LeavesTheFileAndItsLogByteForByte)
{
    writeDatabase(3);
    GetParam().prepare(*this);
    if (HasFatalFailure())
        return;
    const QByteArray file = bytes(dbPath());
    const QByteArray log = bytes(walPath());
    ASSERT_FALSE(log.isEmpty());

    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            database.getDatabase();
            ADD_FAILURE() << "a newer file must be refused";
        } catch (const IncompatibleDatabaseSchemaException &e) {
            EXPECT_EQ(e.detail(),
                      QStringLiteral("Bilinmeyen veya daha yüksek şema sürümü: 64 > 63. Güvensiz "
                                     "açılış veya şema geri alma engellendi (fail-closed)."));
        }
        EXPECT_EQ(bytes(dbPath()), file) << "the refused file is left as it was";
        EXPECT_EQ(bytes(walPath()), log) << "and so is its log";
    }
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_FALSE(database.takeLastRecovery().has_value());
}

INSTANTIATE_TEST_SUITE_P(Files,
                         RefusedFileTest,
                         ::testing::ValuesIn(kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
