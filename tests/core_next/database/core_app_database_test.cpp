// The Core Next file's opening: which files are created, upgraded behind a copy, or refused,
// what the refused ones keep, and that a failed upgrade puts the file back byte for byte.

#include "../core_next_files.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/database/core_schema_definitions.h"
#include "domain/events/event_publisher.h"
#include "domain/events/payment_recorded_event.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>

namespace korvane {
namespace {

using core_next::CoreAppDatabase;

int storedVersion(SQLite::Database &db)
{
    return db.execAndGet("PRAGMA user_version").getInt();
}

QByteArray headerWithVersion(int size, int version)
{
    QByteArray bytes(size, '\0');
    if (size >= 64) {
        bytes[60] = char((version >> 24) & 0xff);
        bytes[61] = char((version >> 16) & 0xff);
        bytes[62] = char((version >> 8) & 0xff);
        bytes[63] = char(version & 0xff);
    }
    return bytes;
}

struct OpeningCase
{
    const char *name;
    std::function<void(const QString &path)> prepare;
    // Empty: the open succeeds and leaves a version 7 file with the whole schema.
    const char *errorPart;
    // The pre-upgrade copy the open leaves, 0 for none.
    int copyOfVersion;
};

TEST(CoreAppDatabaseOpeningTest, OpensCreatesUpgradesOrRefusesByWhatTheFileHolds)
{
    const std::vector<OpeningCase> cases {
        { "no file", [](const QString &) {}, "", 0 },
        // Not probed: SQLite itself decides and refuses a file that is no database.
        { "63 bytes",
          [](const QString &p) { test::writeFile(p, headerWithVersion(63, 0)); },
          "file is not a database",
          0 },
        { "64 bytes at version 0",
          [](const QString &p) { test::writeFile(p, headerWithVersion(64, 0)); },
          "file is not a database",
          0 },
        // A header claiming version 3 is probed as 3 and copied before SQLite refuses it.
        { "64 bytes at version 3",
          [](const QString &p) { test::writeFile(p, headerWithVersion(64, 3)); },
          "file is not a database",
          3 },
        { "version 3", [](const QString &p) { test::writeCoreNextFileOfVersion(p, 3); }, "", 3 },
        { "version 6", [](const QString &p) { test::writeCoreNextFileOfVersion(p, 6); }, "", 6 },
        { "version 7", [](const QString &p) { CoreAppDatabase::open(p); }, "", 0 },
        { "version 8",
          [](const QString &p) {
              SQLite::Database db(p.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
              db.exec("CREATE TABLE t (x); PRAGMA user_version = 8;");
          },
          "user_version: 8 > 7",
          0 },
        { "version 7 holding sms_logs",
          [](const QString &p) {
              CoreAppDatabase::open(p)->targetDb().exec("CREATE TABLE sms_logs (id TEXT)");
          },
          "Veritabanında legacy tablolar (sms_logs) tespit edildi.",
          0 },
        { "version 7 holding financial_transactions",
          [](const QString &p) {
              CoreAppDatabase::open(p)->targetDb().exec(
                      "CREATE TABLE financial_transactions (id TEXT)");
          },
          "legacy tablolar (financial_transactions)",
          0 },
    };
    for (const OpeningCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
        c.prepare(path);
        const QByteArray before = test::readFile(path);
        std::shared_ptr<CoreAppDatabase> database;
        QString error;
        try {
            database = CoreAppDatabase::open(path);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (*c.errorPart) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error;
            EXPECT_EQ(test::readFile(path), before);
        } else {
            ASSERT_TRUE(database) << error;
            EXPECT_EQ(storedVersion(database->targetDb()), 7);
            EXPECT_EQ(test::coreNextTableCount(database->targetDb()), 24);
            // The batch's 42 and the three lookup indexes.
            EXPECT_EQ(test::coreNextIndexCount(database->targetDb()), 45);
            EXPECT_EQ(QString::fromStdString(
                              database->targetDb().execAndGet("PRAGMA journal_mode").getString()),
                      QStringLiteral("wal"));
            EXPECT_EQ(database->targetDb().execAndGet("PRAGMA foreign_keys").getInt(), 1);
            EXPECT_EQ(database->targetDb().execAndGet("PRAGMA synchronous").getInt(), 2);
        }
        for (int v = 1; v <= 8; ++v) {
            const QString copy = path + QStringLiteral(".pre_upgrade_v%1.bak").arg(v);
            EXPECT_EQ(QFileInfo::exists(copy), v == c.copyOfVersion) << copy;
            if (v == c.copyOfVersion) {
                EXPECT_EQ(test::readFile(copy), before);
            }
        }
    }
}

TEST(CoreAppDatabaseOpeningTest, ARefusedNewerFileAndItsCompanionsStayUntouched)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    QByteArray header = headerWithVersion(4096, 62);
    test::writeFile(path, header);
    test::writeFile(path + QStringLiteral("-wal"), QByteArray("wal bytes"));
    test::writeFile(path + QStringLiteral("-shm"), QByteArray("shm bytes"));
    try {
        CoreAppDatabase::open(path);
        FAIL() << "a legacy file opened";
    } catch (const core_next::IncompatibleDatabaseSchemaException &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("IncompatibleDatabaseSchemaException: CoreAppDatabase şema sınırı "
                                 "ihlali: \"")
                          + path
                          + QStringLiteral("\" dosyasının legacy şemaya ait olduğu tespit edildi "
                                           "(user_version: 62 > 7). CoreAppDatabase legacy "
                                           "veritabanlarını açamaz; bu dosya DatabaseManager ile "
                                           "açılmalıdır."));
    }
    EXPECT_EQ(test::readFile(path), header);
    EXPECT_EQ(test::readFile(path + QStringLiteral("-wal")), QByteArray("wal bytes"));
    EXPECT_EQ(test::readFile(path + QStringLiteral("-shm")), QByteArray("shm bytes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// A version 3 file left with a write-ahead log, as a workstation switched off mid-write leaves
// it; `orphanLedgerRow` adds a ledger row of a customer the file does not hold, which the
// ledger rebuild's foreign key refuses.
void writeVersion3WithLog(const QString &path, bool orphanLedgerRow)
{
    const QString staging = path + QStringLiteral(".staging");
    test::writeCoreNextFileOfVersion(staging, 3);
    SQLite::Database db(staging.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA wal_autocheckpoint = 0");
    db.exec("INSERT INTO customers (id, name, updated_at) VALUES ('c1', 'AYŞE', 1)");
    db.exec("INSERT INTO ledger_entries VALUES ('l1', 'c1', 'debitSale', 500, 2)");
    if (orphanLedgerRow)
        db.exec("INSERT INTO ledger_entries VALUES ('l2', 'missing', 'debitSale', 700, 3)");
    ASSERT_TRUE(QFile::copy(staging, path));
    ASSERT_TRUE(QFile::copy(QString(staging + QStringLiteral("-wal")),
                            QString(path + QStringLiteral("-wal"))));
}

TEST(CoreAppDatabaseOpeningTest, AFailedUpgradePutsTheFileAndItsLogBackByteForByte)
{
    struct Failure
    {
        const char *name;
        bool orphanLedgerRow;
        const char *extraTable;
        const char *errorPart;
    };
    const std::vector<Failure> failures {
        { "a step fails", true, nullptr, "FOREIGN KEY constraint failed" },
        { "a legacy table is found after the upgrade",
          false,
          "sms_logs",
          "legacy tablolar (sms_logs)" },
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
        writeVersion3WithLog(path, f.orphanLedgerRow);
        if (f.extraTable) {
            // Written into the log the copy carries, so the restored log must hold it too.
            SQLite::Database db(QString(path + QStringLiteral(".staging")).toStdString(),
                                SQLite::OPEN_READWRITE);
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-wal"));
            db.exec("PRAGMA wal_autocheckpoint = 0");
            db.exec(std::string("CREATE TABLE ") + f.extraTable + " (id TEXT)");
            ASSERT_TRUE(QFile::copy(QString(path + QStringLiteral(".staging")), path));
            ASSERT_TRUE(QFile::copy(path + QStringLiteral(".staging-wal"),
                                    QString(path + QStringLiteral("-wal"))));
        }
        const QByteArray file = test::readFile(path);
        const QByteArray log = test::readFile(path + QStringLiteral("-wal"));
        ASSERT_FALSE(log.isEmpty());
        QString error;
        try {
            CoreAppDatabase::open(path);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(f.errorPart))) << error;
        EXPECT_EQ(test::readFile(path), file);
        EXPECT_EQ(test::readFile(path + QStringLiteral("-wal")), log);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        const QString copy = path + QStringLiteral(".pre_upgrade_v3.bak");
        EXPECT_EQ(test::readFile(copy), file);
        EXPECT_EQ(test::readFile(copy + QStringLiteral("-wal")), log);

        // The restored file still reads as the version 3 file it was, with its logged rows.
        SQLite::Database restored(path.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(storedVersion(restored), 3);
        EXPECT_EQ(restored.execAndGet("SELECT COUNT(*) FROM ledger_entries").getInt(),
                  f.orphanLedgerRow ? 2 : 1);
    }
}

TEST(CoreAppDatabaseOpeningTest, MemoryGetsAFreshSchemaOnEveryOpenAndNoFile)
{
    test::TempDir dir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    auto first = CoreAppDatabase::open(QStringLiteral(":memory:"));
    first->targetDb().exec("INSERT INTO app_settings VALUES ('k', 'v', 1)");
    auto second = CoreAppDatabase::open(QStringLiteral(":memory:"));
    EXPECT_EQ(second->targetDb().execAndGet("SELECT COUNT(*) FROM app_settings").getInt(), 0);
    EXPECT_EQ(test::coreNextTableCount(second->targetDb()), 24);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The sync's lookups of one record run once per pulled record, so a file without their indexes
// scans every sale line and event for each. A file made before them gets them when it opens,
// and a customer's events are found through the index on their payload's customer id.
// A commit that grows the log past the automatic checkpoint's mark gets it folded into the file
// off the committing call: the file takes in what the log held.
TEST(CoreAppDatabaseOpeningTest, ALogPastTheCheckpointMarkIsFoldedIntoTheFile)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    auto database = CoreAppDatabase::open(path);
    SQLite::Database &db = database->targetDb();
    db.exec("CREATE TABLE probe (v TEXT)");
    const qint64 before = QFileInfo(path).size();
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO probe SELECT printf('%02000d', i) FROM n");
    EXPECT_TRUE(
            test::waitUntil([&] { return QFileInfo(path).size() > before + 2000 * 2000; }, 10000));
}

TEST(CoreAppDatabaseOpeningTest, AFileWithoutTheLookupIndexesGetsThemWhenItOpens)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("core.db"));
    const char *const names[]
            = { "idx_sale_items_product", "idx_sync_events_entity", "idx_sync_events_customer" };
    {
        auto database = CoreAppDatabase::open(path);
        for (const char *name : names)
            database->targetDb().exec(std::string("DROP INDEX ") + name);
    }
    auto database = CoreAppDatabase::open(path);
    SQLite::Database &db = database->targetDb();
    for (const char *name : names) {
        SQLite::Statement index(
                db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        index.bind(1, name);
        ASSERT_TRUE(index.executeStep());
        EXPECT_EQ(index.getColumn(0).getInt(), 1) << name;
    }
    const QString query
            = QStringLiteral("EXPLAIN QUERY PLAN SELECT e.event_id FROM sync_events e WHERE ")
            + core_next::CoreSchemaDefinitions::customerEventCondition(QStringLiteral("e"));
    SQLite::Statement plan(db, query.toStdString());
    plan.bind(1, "c1");
    QString steps;
    while (plan.executeStep())
        steps += QString::fromStdString(plan.getColumn(3).getString()) + u'\n';
    EXPECT_TRUE(steps.contains(QStringLiteral("idx_sync_events_customer"))) << steps.toStdString();
}

TEST(CoreAppDatabaseOpeningTest, TheDefaultPathHandsOutOneConnection)
{
    test::TempDir dir;
    const auto restore = qScopeGuard([] {
        CoreAppDatabase::forgetDefaultHandle();
        DatabaseManager::instance().setDatabasesPathOverride(QString());
    });
    // The program's folder: a databases folder that does not exist yet is created.
    DatabaseManager::instance().setDatabasesPathOverride(dir.filePath(QStringLiteral("databases")));
    auto first = CoreAppDatabase::open();
    auto second = CoreAppDatabase::open();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("databases/korvane_core_v2.db"))));

    // A file lying directly in the folder above, without a databases folder, is the one used.
    test::TempDir other;
    CoreAppDatabase::open(other.filePath(QStringLiteral("korvane_core_v2.db")))
            ->targetDb()
            .exec("INSERT INTO app_settings VALUES ('where', 'above', 1)");
    DatabaseManager::instance().setDatabasesPathOverride(
            other.filePath(QStringLiteral("databases")));
    EXPECT_EQ(QFileInfo(CoreAppDatabase::defaultPath()).absoluteFilePath(),
              QFileInfo(other.filePath(QStringLiteral("korvane_core_v2.db"))).absoluteFilePath());
    auto above = CoreAppDatabase::open();
    EXPECT_NE(above.get(), first.get());
    EXPECT_EQ(above->targetDb().execAndGet("SELECT COUNT(*) FROM app_settings").getInt(), 1);
}

// A nested transaction's failure, caught by the body around it, undoes only the nested writes and
// events; what the outermost transaction commits reaches the bus after the commit, and nothing of
// a rolled-back one does.
TEST(CoreAppDatabaseTransactionTest, NestedFailuresUndoOnlyThemselvesAndEventsWaitForTheCommit)
{
    test::TempDir dir;
    const auto db = CoreAppDatabase::open(dir.filePath(QStringLiteral("korvane_core_v2.db")));
    db->targetDb().exec("CREATE TABLE t (x TEXT)");
    const auto published = [] {
        qsizetype n = 0;
        for (const auto &event : EventPublisher::instance().history())
            n += dynamic_cast<const PaymentRecordedEvent *>(event.get()) != nullptr;
        return n;
    };
    const auto rows = [&] {
        QStringList xs;
        for (const Json &row :
             db->executor().rawQuery(QStringLiteral("SELECT x FROM t ORDER BY rowid"), {}))
            xs << row["x"].get<QString>();
        return xs;
    };
    const auto write = [](DbExecutor &tx, const char *x) {
        tx.rawInsert(QStringLiteral("INSERT INTO t VALUES (?)"), { QString::fromLatin1(x) });
    };
    const qsizetype before = published();

    db->transaction([&](DbExecutor &tx) {
        write(tx, "outer");
        EventPublisher::instance().publish(PaymentRecordedEvent());
        try {
            db->transaction([&](DbExecutor &inner) {
                write(inner, "nested");
                EventPublisher::instance().publish(PaymentRecordedEvent());
                throw StateError(QStringLiteral("iç işlem"));
            });
        } catch (const StateError &) { }
        EXPECT_EQ(published(), before) << "held while the transaction is open";
        db->transaction([&](DbExecutor &inner) { write(inner, "joined"); });
        // Deeper bodies, one after another at each depth: each failure undoes its own body and
        // what was nested in it, nothing else.
        db->transaction([&](DbExecutor &inner) {
            write(inner, "kept");
            db->transaction([&](DbExecutor &deeper) { write(deeper, "deeper"); });
            try {
                db->transaction([&](DbExecutor &deeper) {
                    write(deeper, "undone");
                    throw StateError(QStringLiteral("derin işlem"));
                });
            } catch (const StateError &) { }
        });
        try {
            db->transaction([&](DbExecutor &inner) {
                write(inner, "undone too");
                db->transaction([&](DbExecutor &deeper) { write(deeper, "with it"); });
                throw StateError(QStringLiteral("iç işlem"));
            });
        } catch (const StateError &) { }
    });
    EXPECT_EQ(rows(), (QStringList { "outer", "joined", "kept", "deeper" }));
    EXPECT_EQ(published(), before + 1);

    EXPECT_THROW(db->transaction([&](DbExecutor &tx) {
        write(tx, "lost");
        EventPublisher::instance().publish(PaymentRecordedEvent());
        throw StateError(QStringLiteral("dış işlem"));
    }),
                 StateError);
    EXPECT_EQ(rows(), (QStringList { "outer", "joined", "kept", "deeper" }));
    EXPECT_EQ(published(), before + 1);

    // A commit SQLite refuses (a deferred reference left dangling) rolls everything back, and
    // the next transaction begins and commits as usual.
    db->targetDb().exec("CREATE TABLE parent (id TEXT PRIMARY KEY)");
    db->targetDb().exec("CREATE TABLE child (parent_id TEXT REFERENCES parent (id) DEFERRABLE "
                        "INITIALLY DEFERRED)");
    EXPECT_THROW(db->transaction([&](DbExecutor &tx) {
        write(tx, "refused");
        tx.rawInsert(QStringLiteral("INSERT INTO child VALUES ('yok')"), {});
    }),
                 SqliteException);
    db->transaction([&](DbExecutor &tx) { write(tx, "after"); });
    EXPECT_EQ(rows(), (QStringList { "outer", "joined", "kept", "deeper", "after" }));
    EXPECT_EQ(db->targetDb().execAndGet("SELECT COUNT(*) FROM child").getInt(), 0);
}

} // namespace
} // namespace korvane
