#include "infrastructure/backup/backup_service.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "platform/clock/clock.h"
#include "platform/crypto/digest.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/captured_log.h"
#include "support/coro_test_support.h"
#include "support/every_connection_trace.h"
#include "support/test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

// Backups copy whole database files: a loaded machine may take longer than the usual wait.
template<typename T>
T awaitBackup(QCoro::Task<T> task)
{
    return test::run(std::move(task), 60000);
}

QString failureOf(std::function<QCoro::Task<bool>()> start)
{
    try {
        awaitBackup(start());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// A shop on real files: the legacy database with its full schema, a Core Next file, and the
// backups folder of the service under test.
class BackupServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.filePath(QStringLiteral("databases")));
        legacyPath = dir.filePath(QStringLiteral("databases/korvane_pos.db"));
        coreNextPath = dir.filePath(QStringLiteral("databases/korvane_core_v2.db"));
        backupsFolder = dir.filePath(QStringLiteral("Documents/KorvaneBackups"));
        legacy = std::make_unique<LegacyDatabase>(legacyPath);
        legacy->getDatabase();
        clock->set(QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5)));
    }

    void TearDown() override { legacy->close(); }

    BackupService &service()
    {
        if (!m_service) {
            BackupService::Options options;
            options.legacyPath = [this] { return legacyPath; };
            options.coreNextPath = [this] { return coreNextPath; };
            options.backupsFolder = backupsFolder;
            options.releaseCoreNext = [this] { coreNext.reset(); };
            options.refuseVacuumInto = refuseVacuumInto;
            options.restoreStep = restoreStep;
            m_service = std::make_unique<BackupService>(*legacy, prefs, sharer, options);
        }
        return *m_service;
    }

    void makeCoreNext()
    {
        coreNext = core_next::CoreAppDatabase::open(coreNextPath);
        coreNext->targetDb().exec("CREATE TABLE IF NOT EXISTS probe (v TEXT)");
    }

    void addProduct(const QString &id, const QString &name)
    {
        SQLite::Statement insert(legacy->getDatabase(),
                                 "INSERT INTO products (id, name, price, quantity, created_at, "
                                 "updated_at) VALUES (?, ?, 10, 1, '2026-01-01T00:00:00.000', "
                                 "'2026-01-01T00:00:00.000')");
        insert.bind(1, id.toStdString());
        insert.bind(2, name.toStdString());
        insert.exec();
    }

    QStringList productsFound(const QString &query)
    {
        SqliteProductRepository products(std::make_shared<DbGatewayImpl>(*legacy));
        QStringList ids;
        for (const ProductEntity &p : products.findFiltered(std::nullopt, 100, 0, query,
                                                            std::nullopt, std::nullopt))
            ids << p.id;
        ids.sort();
        return ids;
    }

    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    std::vector<AuditEvent> auditOf(const QString &type)
    {
        SqliteAuditRepository audit(std::make_shared<DbGatewayImpl>(*legacy));
        return audit.getEvents(type);
    }

    test::TempDir dir;
    QString legacyPath;
    QString coreNextPath;
    QString backupsFolder;
    std::unique_ptr<LegacyDatabase> legacy;
    std::shared_ptr<core_next::CoreAppDatabase> coreNext;
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    bool refuseVacuumInto = false;
    std::function<void(const QString &)> restoreStep;

private:
    std::unique_ptr<BackupService> m_service;
};

TEST_F(BackupServiceTest, BothDatabasesAreCopiedCheckedAndDescribedInTheManifest)
{
    makeCoreNext();
    for (const bool refuse : { false, true }) {
        SCOPED_TRACE(refuse ? "VACUUM INTO refused" : "VACUUM INTO");
        refuseVacuumInto = refuse;
        BackupService local(*legacy, prefs, sharer,
                            { [this] { return legacyPath; }, [this] { return coreNextPath; },
                              backupsFolder, {}, refuse, {} });
        const DualDatabaseBackupResult result = awaitBackup(local.backupDualDatabases());
        ASSERT_TRUE(result.isSuccess) << result.errorMessage.value_or(QString()).toStdString();
        ASSERT_TRUE(result.legacyBackup && result.coreNextBackup && result.manifestPath);
        EXPECT_EQ(filesIn(backupsFolder),
                  (QStringList { "korvane_core_v2_backup_20261216_143005.db",
                                 "korvane_dual_backup_manifest_20261216_143005.json",
                                 "korvane_pos_backup_20261216_143005.db" }))
                << "the second run of the same second replaced the first; no .tmp is left";
        for (const BackupEntryInfo &entry : { *result.legacyBackup, *result.coreNextBackup }) {
            EXPECT_EQ(entry.sha256Hash,
                      QString::fromLatin1(crypto::sha256File(entry.backupPath)->toHex()));
            EXPECT_EQ(entry.fileSizeBytes, QFileInfo(entry.backupPath).size());
        }
        const Json manifest = Json::parse(test::readFile(*result.manifestPath).toStdString());
        std::vector<std::string> keys;
        for (auto it = manifest.begin(); it != manifest.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string> { "manifestVersion", "timestamp", "legacyBackup",
                                                   "coreNextBackup", "atomicityLimitationNotice" }));
        EXPECT_EQ(manifest["legacyBackup"].dump(), result.legacyBackup->toJson().dump());
        EXPECT_EQ(manifest["timestamp"], "2026-12-16T14:30:05.000");
        EXPECT_EQ(prefs->getString(BackupService::kLastBackupDateKey),
                  QStringLiteral("2026-12-16T14:30:05.000"));
    }
    EXPECT_EQ(auditOf(QStringLiteral("system_backup")).size(), 2u);
    EXPECT_EQ(*auditOf(QStringLiteral("system_backup")).front().notes(),
              QStringLiteral("Çift veritabanı yedeği başarıyla alındı. Legacy: "
                             "korvane_pos_backup_20261216_143005.db, CoreNext: "
                             "korvane_core_v2_backup_20261216_143005.db"));
}

TEST_F(BackupServiceTest, ASaleCommittedBeforeTheCopyIsInItWhileTheConnectionStaysOpen)
{
    // A sale committed on the GUI connection sits in its -wal; the copy must hold it.
    addProduct(QStringLiteral("p1"), QStringLiteral("Elma"));
    legacy->getDatabase().exec("BEGIN");
    legacy->getDatabase().exec("UPDATE products SET quantity = 7 WHERE id = 'p1'");
    legacy->getDatabase().exec("COMMIT");
    // An open transaction meanwhile neither blocks the copy nor leaks into it.
    legacy->getDatabase().exec("BEGIN IMMEDIATE");
    legacy->getDatabase().exec("UPDATE products SET quantity = 99 WHERE id = 'p1'");
    const DualDatabaseBackupResult result = awaitBackup(service().backupDualDatabases());
    legacy->getDatabase().exec("ROLLBACK");
    ASSERT_TRUE(result.isSuccess) << result.errorMessage.value_or(QString()).toStdString();
    SQLite::Database copy(result.legacyBackup->backupPath.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(copy.execAndGet("SELECT quantity FROM products WHERE id = 'p1'").getInt(), 7);
    EXPECT_FALSE(legacy->backupWriteFlag()) << "a backup never refuses a sale";
}

TEST_F(BackupServiceTest, FailedRunsReportTheirStepAndLeaveNoWorkingFile)
{
    struct Case
    {
        const char *name;
        bool legacyPresent;
        QByteArray coreNextContent; // empty: no file
        QString failedStep;
        std::optional<QString> failedDatabase;
        QStringList filesLeft;
    };
    const Case cases[] = {
        { "neither file", false, {}, "presence_check", std::nullopt, {} },
        { "core next is no database", true, QByteArray(4096, 'x'), "core_next_backup_execution",
          QStringLiteral("core_next"), { "korvane_pos_backup_20261216_143005.db" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(backupsFolder).removeRecursively();
        prefs->setString(BackupService::kLastBackupDateKey, QStringLiteral("earlier"));
        if (!c.legacyPresent) {
            legacy->close();
            QFile::remove(legacyPath);
        } else {
            legacy->getDatabase();
        }
        QFile::remove(coreNextPath);
        if (!c.coreNextContent.isEmpty())
            test::writeFile(coreNextPath, c.coreNextContent);
        const DualDatabaseBackupResult result = awaitBackup(service().backupDualDatabases());
        EXPECT_FALSE(result.isSuccess);
        EXPECT_EQ(result.failedStep, c.failedStep);
        EXPECT_EQ(result.failedDatabase, c.failedDatabase);
        EXPECT_FALSE(result.manifestPath);
        EXPECT_EQ(filesIn(backupsFolder), c.filesLeft);
        EXPECT_EQ(prefs->getString(BackupService::kLastBackupDateKey), QStringLiteral("earlier"));
        EXPECT_THROW(awaitBackup(service().backupDatabase()), std::exception);
    }
}

TEST_F(BackupServiceTest, OneFileAloneIsBackedUpWithoutManifestAndItsPathReturned)
{
    EXPECT_EQ(awaitBackup(service().backupDatabase()),
              QDir(backupsFolder).filePath("korvane_pos_backup_20261216_143005.db"));
    legacy->close();
    QFile::remove(legacyPath);
    makeCoreNext();
    clock->advanceMs(1000);
    EXPECT_EQ(awaitBackup(service().backupDatabase()),
              QDir(backupsFolder).filePath("korvane_core_v2_backup_20261216_143006.db"));
    EXPECT_EQ(filesIn(backupsFolder).filter(".json").size(), 0);
}

TEST_F(BackupServiceTest, TheAutomaticBackupRunsAtMostOnceADay)
{
    struct Case
    {
        std::optional<QString> last;
        bool runs;
    };
    const Case cases[] = {
        { QStringLiteral("2026-12-16T08:00:00.000"), false },
        { QStringLiteral("2026-12-15T23:59:59.000"), true },
        { QStringLiteral("bozuk"), true },
        { std::nullopt, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last.value_or("none").toStdString());
        QDir(backupsFolder).removeRecursively();
        if (c.last)
            prefs->setString(BackupService::kLastBackupDateKey, *c.last);
        else
            prefs->remove(BackupService::kLastBackupDateKey);
        awaitBackup(service().autoBackupIfNeeded());
        EXPECT_EQ(!filesIn(backupsFolder).isEmpty(), c.runs);
    }
}

TEST_F(BackupServiceTest, TheListHoldsOnlyBackupFilesNewestFirstAndSharingNeedsTheFile)
{
    EXPECT_TRUE(service().getBackupFiles().isEmpty()) << "no folder yet";
    QDir().mkpath(backupsFolder + "/korvane_pos_backup_dir.db");
    const QStringList names { "korvane_pos_backup_1.db", "korvane_core_v2_backup_2.db",
                              "korvane_pos_backup_3.db.tmp", "korvane_dual_backup_manifest_1.json",
                              "other.db" };
    QDateTime when(QDate(2026, 1, 1), QTime(10, 0));
    for (const QString &name : names) {
        const QString path = QDir(backupsFolder).filePath(name);
        test::writeFile(path, "x");
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(when = when.addSecs(60), QFileDevice::FileModificationTime);
    }
    QStringList listed;
    for (const BackupFileInfo &file : service().getBackupFiles())
        listed << QFileInfo(file.path).fileName();
    EXPECT_EQ(listed, (QStringList { "korvane_core_v2_backup_2.db", "korvane_pos_backup_1.db" }));

    awaitBackup(service().shareBackup(QDir(backupsFolder).filePath("korvane_pos_backup_1.db")));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares().front().subject, QStringLiteral("Korvane OS Veritabanı Yedeği"));
    EXPECT_EQ(sharer->shares().front().text,
              QStringLiteral("Korvane OS veritabanı yedeğidir. Dosya adı: korvane_pos_backup_1.db"));
    try {
        awaitBackup(service().shareBackup(QDir(backupsFolder).filePath("gone.db")));
        ADD_FAILURE() << "a missing file was shared";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Yedek dosyası bulunamadı.");
    }
}

TEST_F(BackupServiceTest, ARestoredBackupBringsBackItsDataAndEveryProductIsFoundBySearch)
{
    addProduct(QStringLiteral("p-gone"), QStringLiteral("Silinen Ürün"));
    addProduct(QStringLiteral("p-elma"), QStringLiteral("Kırmızı Elma"));
    addProduct(QStringLiteral("p-armut"), QStringLiteral("Deveci Armut"));
    // A hole in the rowids, which VACUUM INTO closes by renumbering.
    legacy->getDatabase().exec("DELETE FROM products WHERE id = 'p-gone'");
    const QString backup = awaitBackup(service().backupDatabase());
    addProduct(QStringLiteral("p-after"), QStringLiteral("Sonra Eklenen"));

    EXPECT_TRUE(awaitBackup(service().restoreDatabase(backup)));
    EXPECT_EQ(productsFound(QStringLiteral("elma")), QStringList { "p-elma" });
    EXPECT_EQ(productsFound(QStringLiteral("armut")), QStringList { "p-armut" });
    EXPECT_TRUE(productsFound(QStringLiteral("sonra")).isEmpty());
    EXPECT_FALSE(legacy->isClosed());
    EXPECT_FALSE(legacy->backupWriteFlag());
    EXPECT_TRUE(filesIn(dir.filePath("databases")).filter(".bak").isEmpty());
    EXPECT_TRUE(filesIn(dir.filePath("databases")).filter(".restore").isEmpty());
    {
        // The safety copy a later damage would be repaired from is of the restored data.
        SQLite::Database snapshot(DatabaseFiles::safeSnapshotPath(legacyPath).toStdString(),
                                  SQLite::OPEN_READONLY);
        EXPECT_EQ(snapshot.execAndGet("PRAGMA integrity_check").getString(), "ok");
        EXPECT_EQ(snapshot.execAndGet("SELECT group_concat(id, ',') FROM (SELECT id FROM products "
                                      "WHERE id LIKE 'p-%' ORDER BY id)")
                          .getString(),
                  "p-armut,p-elma");
    }
    ASSERT_EQ(auditOf(QStringLiteral("system_restore")).size(), 1u);
    EXPECT_EQ(*auditOf(QStringLiteral("system_restore")).front().notes(),
              QStringLiteral("Veritabanı (Legacy) yedekten geri yüklendi: ")
                      + QFileInfo(backup).fileName());
}

// The swap runs on the GUI thread, where the counter waits for it: the backup's foreign keys are
// read once, off that thread while its copy is checked, and what they found is still reported.
TEST_F(BackupServiceTest, ARestoreChecksTheBackupsForeignKeysOnceAndNotWhileTheCounterWaits)
{
    SQLite::Database &db = legacy->getDatabase();
    db.exec("PRAGMA foreign_keys = OFF");
    db.exec("INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, subtotal, "
            "created_at) VALUES ('orphan', 'no-sale', 'no-product', 1, 1, 1, 't')");
    db.exec("PRAGMA foreign_keys = ON");
    const QString backup = awaitBackup(service().backupDatabase());

    test::CapturedLog log;
    test::EveryConnectionTrace trace;
    EXPECT_TRUE(awaitBackup(service().restoreDatabase(backup)));
    const auto checks = trace.ran("PRAGMA foreign_key_check");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(checks.front().onMakersThread);
    const QString warning
            = QStringLiteral("⚠️ 2 legacy/sync foreign-key anomalies detected in: sale_items.");
    EXPECT_EQ(log.startingWith(warning).size(), 1);
    EXPECT_EQ(legacy->getDatabase()
                      .execAndGet("SELECT count(*) FROM sale_items WHERE id = 'orphan'")
                      .getInt(),
              1);
}

// A backup whose search index no longer matches its products (rowids renumbered under it, a row
// missing) gets the index built again; one that matches keeps it, and search finds all either way.
TEST_F(BackupServiceTest, ARestoredBackupsSearchIndexIsRebuiltWhereItNoLongerMatches)
{
    addProduct(QStringLiteral("p-elma"), QStringLiteral("Kırmızı Elma"));
    addProduct(QStringLiteral("p-armut"), QStringLiteral("Deveci Armut"));
    const QString backup = awaitBackup(service().backupDatabase());
    const std::pair<const char *, const char *> cases[] = {
        { "as made", "" },
        // The rowid is no indexed column: no trigger follows it, as after a renumbering copy.
        { "renumbered", "UPDATE products SET rowid = rowid + 1000" },
        { "a row missing", "DELETE FROM product_search_fts WHERE rowid = (SELECT rowid FROM "
                           "products WHERE id = 'p-elma')" },
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        const QString changed = dir.filePath(QStringLiteral("changed_backup.db"));
        QFile::remove(changed);
        ASSERT_TRUE(QFile::copy(backup, changed));
        if (*change) {
            SQLite::Database db(changed.toStdString(), SQLite::OPEN_READWRITE);
            db.exec(change);
        }
        EXPECT_TRUE(awaitBackup(service().restoreDatabase(changed)));
        EXPECT_EQ(productsFound(QStringLiteral("elma")), QStringList { "p-elma" });
        EXPECT_EQ(productsFound(QStringLiteral("armut")), QStringList { "p-armut" });
    }
}

// Files offered for restore, by what they hold: each goes over the database its tables say, or is
// refused with nothing on disk changed.
TEST_F(BackupServiceTest, ARestoreGoesOverTheDatabaseItsTablesNameOrChangesNothing)
{
    makeCoreNext();
    coreNext.reset();
    struct Case
    {
        const char *name;
        QStringList tables;
        int userVersion;
        QByteArray rawContent; // instead of a database
        std::optional<QString> target; // "legacy", "core_next"; none: refused
    };
    const Case cases[] = {
        { "core next version 7", { "app_settings", "ledger_entries" }, 7, {}, "core_next" },
        { "core next version 0", { "app_settings", "ledger_entries" }, 0, {}, "core_next" },
        { "legacy 63", { "settings", "sales", "products" }, 63, {}, "legacy" },
        { "an old legacy file of version 7", { "settings", "sales", "products" }, 7, {}, "legacy" },
        { "version 7 without tables", { "other" }, 7, {}, std::nullopt },
        { "both schemas", { "settings", "sales", "products", "app_settings", "ledger_entries" }, 7,
          {}, std::nullopt },
        { "newer legacy", { "settings", "sales", "products" }, 64, {}, std::nullopt },
        { "newer core next", { "app_settings", "ledger_entries" }, 8, {}, std::nullopt },
        { "text file", {}, 0, QByteArray("Ad Soyad;Telefon\n").repeated(100), std::nullopt },
        { "truncated database", {}, 0, QByteArray("SQLite format 3\0", 16) + QByteArray(2000, '\0'),
          std::nullopt },
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("offered_%1.db").arg(++made));
        if (!c.rawContent.isEmpty()) {
            test::writeFile(file, c.rawContent);
        } else {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const QString &table : c.tables)
                db.exec(QString("CREATE TABLE %1 (marker TEXT)").arg(table).toStdString());
            db.exec(QString("INSERT INTO %1 VALUES ('%2')").arg(c.tables.front(), c.name).toStdString());
            db.exec(QString("PRAGMA user_version = %1").arg(c.userVersion).toStdString());
        }
        legacy->getDatabase();
        const QByteArray legacyBefore = test::readFile(legacyPath);
        const QByteArray coreBefore = test::readFile(coreNextPath);
        const QString failure = failureOf([&] { return service().restoreDatabase(file); });
        if (!c.target) {
            EXPECT_TRUE(failure.startsWith("Yedek dosyası doğrulanamadı: ")) << failure.toStdString();
            EXPECT_EQ(test::readFile(legacyPath), legacyBefore);
            EXPECT_EQ(test::readFile(coreNextPath), coreBefore);
            EXPECT_FALSE(legacy->backupWriteFlag());
            continue;
        }
        if (*c.target == "core_next") {
            // The Core Next schema of the offered file is not a full one: only the swap is seen.
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            SQLite::Database restored(coreNextPath.toStdString(), SQLite::OPEN_READONLY);
            EXPECT_EQ(restored.execAndGet("SELECT marker FROM app_settings").getString(), c.name);
            EXPECT_EQ(test::readFile(legacyPath).size() > 0, true);
        } else {
            // A bare legacy-looking file fails the legacy opening: the old file comes back.
            EXPECT_TRUE(failure.startsWith("Veritabanı geri yükleme hatası, değişiklikler geri "
                                           "alındı: ")
                        || failure.isEmpty())
                    << failure.toStdString();
        }
        EXPECT_TRUE(filesIn(dir.filePath("databases")).filter(".bak").isEmpty());
        EXPECT_FALSE(legacy->backupWriteFlag());
    }
    EXPECT_EQ(failureOf([&] { return service().restoreDatabase(dir.filePath("none.db")); }),
              QStringLiteral("Geri yüklenecek yedek dosyası bulunamadı."));
}

// A step of the swap that fails puts the live files back under their own names.
TEST_F(BackupServiceTest, AFailureAtAnyStepOfTheSwapLeavesTheLiveDatabaseInPlace)
{
    addProduct(QStringLiteral("p-live"), QStringLiteral("Canlı Ürün"));
    const QString backup = awaitBackup(service().backupDatabase());
    addProduct(QStringLiteral("p-new"), QStringLiteral("Yeni Ürün"));
    for (const QString step : { "staged", "closed", "moved_aside", "swapped",
                                "reopened" }) {
        SCOPED_TRACE(step.toStdString());
        legacy->getDatabase();
        restoreStep = [step](const QString &reached) {
            if (reached == step)
                throw std::runtime_error("disk dolu");
        };
        BackupService failing(*legacy, prefs, sharer,
                              { [this] { return legacyPath; }, [this] { return coreNextPath; },
                                backupsFolder, {}, false, restoreStep });
        const QString failure = failureOf([&] { return failing.restoreDatabase(backup); });
        EXPECT_EQ(failure, QStringLiteral("Veritabanı geri yükleme hatası, değişiklikler geri "
                                          "alındı: disk dolu"));
        EXPECT_FALSE(legacy->backupWriteFlag());
        EXPECT_FALSE(legacy->isClosed());
        EXPECT_EQ(productsFound(QStringLiteral("yeni")), QStringList { "p-new" });
        const QStringList files = filesIn(dir.filePath("databases"));
        EXPECT_TRUE(files.filter(".bak").isEmpty()) << files.join(' ').toStdString();
        EXPECT_TRUE(files.filter(".restore").isEmpty()) << files.join(' ').toStdString();
    }
}

// A write of a worker's own connection (a pulled page, a catalogue import) is under way as a
// restore begins: the files move only once it has ended, the write flag held meanwhile, and none
// of that write reaches the restored file.
TEST_F(BackupServiceTest, ARestoreMovesTheFilesOnlyOnceAWorkersWriteHasEnded)
{
    QStringList reached;
    restoreStep = [&reached](const QString &step) { reached << step; };
    addProduct(QStringLiteral("p-kept"), QStringLiteral("Yedekteki Ürün"));
    const QString backup = awaitBackup(service().backupDatabase());
    reached.clear();

    auto underWay = std::make_unique<LocalDatabase::WorkerWrite>(*legacy);
    auto own = std::make_unique<SQLite::Database>(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
    own->exec("BEGIN IMMEDIATE");
    own->exec("INSERT INTO products (id, name, price, quantity, created_at, updated_at) VALUES "
              "('p-late', 'Geç Ürün', 10, 1, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000')");
    const auto restoring = test::start(service().restoreDatabase(backup));
    // Once staged, the restore takes the write flag and, in the same turn, either waits for the
    // worker's write or moves the files to its end.
    ASSERT_TRUE(test::waitUntil([&] { return legacy->backupWriteFlag() || restoring->done; },
                                60000));
    EXPECT_EQ(reached, (QStringList { "classified", "staged" }));
    EXPECT_TRUE(legacy->backupWriteFlag());

    own->exec("COMMIT");
    own.reset();
    underWay.reset();
    ASSERT_TRUE(test::finish(restoring, 60000));
    EXPECT_FALSE(restoring->error);
    EXPECT_TRUE(reached.contains(QStringLiteral("reopened")));
    EXPECT_FALSE(legacy->backupWriteFlag());
    EXPECT_EQ(productsFound(QStringLiteral("ürün")), QStringList { "p-kept" });
}

TEST_F(BackupServiceTest, AStartAfterACrashMidSwapPutsTheLiveFileBack)
{
    legacy->close();
    QFile::rename(legacyPath, legacyPath + ".bak");
    test::writeFile(legacyPath + "-wal.bak", "wal");
    BackupService::recoverInterruptedRestore(legacyPath);
    EXPECT_TRUE(QFileInfo::exists(legacyPath));
    EXPECT_TRUE(QFileInfo::exists(legacyPath + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(legacyPath + ".bak"));
    // With the live file present, a ".bak" beside it is a finished restore's and is left alone.
    test::writeFile(legacyPath + ".bak", "old");
    BackupService::recoverInterruptedRestore(legacyPath);
    EXPECT_TRUE(QFileInfo::exists(legacyPath + ".bak"));
    EXPECT_NE(test::readFile(legacyPath), QByteArray("old"));
}


#ifdef KORVANE_BACKUP_RESTORE_DRIVER_PATH
// A restore ended by a power cut at each of its steps, in a process of its own, then the program
// started again over what is left: the old database or the restored one is there, never none.
TEST_F(BackupServiceTest, ARestoreCutShortAtAnyStepLeavesTheOldOrTheRestoredDatabase)
{
    addProduct(QStringLiteral("p-kept"), QStringLiteral("Yedekteki"));
    const QString backup = awaitBackup(service().backupDatabase());
    addProduct(QStringLiteral("p-later"), QStringLiteral("Sonraki"));
    legacy->close();
    const QStringList old { "p-kept", "p-later" };
    const QStringList restored { "p-kept" };

    const struct
    {
        const char *step;
        bool restoredAfter;
    } cases[] = {
        { "classified", false },    { "staged", false },       { "closed", false },
        { "moved_aside", false },   { "moved_aside-wal", false }, { "moved_aside-shm", false },
        { "swapped", true },        { "reopened", true },      { "never", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        const QString caseDir = dir.filePath(QStringLiteral("cut_") + QLatin1String(c.step));
        ASSERT_TRUE(QDir().mkpath(caseDir));
        const QString live = QDir(caseDir).filePath(QStringLiteral("korvane_pos.db"));
        ASSERT_TRUE(QFile::copy(legacyPath, live));

        QProcess driver;
        driver.start(QStringLiteral(KORVANE_BACKUP_RESTORE_DRIVER_PATH),
                     { live, backup, QLatin1String(c.step) });
        ASSERT_TRUE(driver.waitForFinished(120000));
        ASSERT_EQ(driver.exitStatus(), QProcess::NormalExit);
        // 3: stopped at the step; 0: the restore ended without passing it (a companion file
        // that was not there).
        EXPECT_TRUE(driver.exitCode() == 3 || driver.exitCode() == 0)
                << driver.exitCode() << driver.readAllStandardError().toStdString();

        // The start: files put back first, then the usual opening.
        BackupService::recoverInterruptedRestore(live);
        ASSERT_TRUE(QFileInfo::exists(live));
        LegacyDatabase reopened(live);
        QStringList found;
        {
            SQLite::Statement ids(reopened.getDatabase(), "SELECT id FROM products ORDER BY id");
            while (ids.executeStep())
                found << QString::fromStdString(ids.getColumn(0).getString());
        }
        found.sort();
        EXPECT_EQ(found, c.restoredAfter || driver.exitCode() == 0 ? restored : old);
        reopened.close();
    }
}
#endif

} // namespace
} // namespace korvane
