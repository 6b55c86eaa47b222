/*
 * Opens the Core Next SQLite file and runs its transactions. Opening probes the raw header, copies
 * an older file aside, then connects, configures, creates or upgrades the schema and refuses
 * legacy tables; a failure there closes the connection and puts the copy back. Transactions are
 * either a real BEGIN IMMEDIATE or a savepoint, chosen by the current depth. Depth, lost flag and
 * event scope are shared by both kinds, so events leave only after the outermost commit.
 */
#include "core_next/infrastructure/database/core_app_database.h"

#include "core_next/infrastructure/database/core_schema_definitions.h"
#include "domain/events/event_publisher.h"
#include "infrastructure/database/file/background_log_fold.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/sql_value.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>

namespace korvane::core_next {
namespace {

const QString kMemory = QStringLiteral(":memory:");
const QString kFileName = QStringLiteral("korvane_core_v2.db");

// The shared handle is kept with the path it was opened for, so that open can notice a changed
// default path.
struct DefaultHandle
{
    QString path;
    std::shared_ptr<CoreAppDatabase> database;
};

DefaultHandle &coreDefaultHandle()
{
    static DefaultHandle handle;
    return handle;
}

// SQLite's user_version field, straight from the header: four bytes at offset 60, big-endian.
int coreProbeHeaderVersion(const QString &path)
{
    // Reading without SQLite tells the version before a connection touches the file. A failed read
    // answers 0, which means no refusal and no copy at this point.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(60)) {
        qCWarning(lcDatabase).noquote()
                << QStringLiteral("[CoreAppDatabase] Could not read SQLite user_version header: ")
                        + file.errorString();
        return 0;
    }
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4) {
        qCWarning(lcDatabase).noquote()
                << QStringLiteral("[CoreAppDatabase] Could not read SQLite user_version header: ")
                        + QStringLiteral("short read");
        return 0;
    }
    // The cast to quint8 keeps a byte of 0x80 or more from spreading its sign over the upper bits.
    // Bytes 0, 0, 0, 7 give 7.
    const auto byte = [&](int i) {
        return quint32(quint8(bytes[i]));
    };
    return qint32((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3));
}

bool coreCopyFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::copy_file(from.toStdString(),
                               to.toStdString(),
                               std::filesystem::copy_options::overwrite_existing,
                               error);
    return !error;
}

void coreRemoveIfPresent(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw std::runtime_error(QString(QStringLiteral("could not delete ") + path).toStdString());
}

// Puts the pre-upgrade copy back. The failed connection is closed first: copying over a file
// that a connection still holds would leave it writing its old pages and log into the restored
// file (and on Windows the file cannot be replaced at all).
void coreRestoreCopy(const QString &path, const QString &copy)
{
    try {
        coreRemoveIfPresent(path);
        if (!coreCopyFile(copy, path))
            throw std::runtime_error(
                    QString(QStringLiteral("could not copy ") + copy).toStdString());
        // A log left by the failed upgrade must not stay beside the restored file, where SQLite
        // could take its pages for valid ones.
        coreRemoveIfPresent(path + QStringLiteral("-wal"));
        coreRemoveIfPresent(path + QStringLiteral("-shm"));
        const QString copyWal = copy + QStringLiteral("-wal");
        if (QFileInfo::exists(copyWal) && !coreCopyFile(copyWal, path + QStringLiteral("-wal")))
            throw std::runtime_error(
                    QString(QStringLiteral("could not copy ") + copyWal).toStdString());
    } catch (const std::exception &e) {
        // The error stops here so that the caller can still rethrow the one that made the opening
        // fail.
        std::fprintf(stderr, "Pre-upgrade rollback failed: %s\n", e.what());
    }
}

void coreConfigure(SQLite::Database &db, const QString &path)
{
    // Stands outside the try: without foreign keys the opening fails, while a failure of the
    // settings below leaves the connection in use.
    db.exec("PRAGMA foreign_keys = ON;");
    try {
        SQLite::Statement journal(db, "PRAGMA journal_mode = WAL;");
        journal.executeStep();
        db.exec("PRAGMA synchronous = FULL;");
        db.exec(QStringLiteral("PRAGMA busy_timeout = %1;")
                        .arg(LocalDatabase::kBusyTimeoutMs)
                        .toStdString());
        if (journal.getColumn(0).getString() == "wal")
            foldLogInBackground(db, path);
    } catch (const std::exception &) { }
}

int coreStoredVersion(SQLite::Database &db)
{
    SQLite::Statement version(db, "PRAGMA user_version;");
    return version.executeStep() ? version.getColumn(0).getInt() : 0;
}

QString coreTooNewMessage(const QString &path, int version)
{
    return QStringLiteral("CoreAppDatabase şema sınırı ihlali: \"") + path
            + QStringLiteral("\" dosyasının legacy şemaya ait olduğu tespit edildi (user_version: ")
            + QString::number(version) + QStringLiteral(" > ")
            + QString::number(CoreAppDatabase::kSchemaVersion)
            + QStringLiteral("). CoreAppDatabase legacy veritabanlarını açamaz; bu dosya "
                             "DatabaseManager ile açılmalıdır.");
}

// Create or upgrade, and the version 7 stamp, in one transaction.
void coreCreateOrUpgrade(SQLite::Database &db, const QString &path)
{
    const int stored = coreStoredVersion(db);
    if (stored == CoreAppDatabase::kSchemaVersion)
        return;
    if (stored > CoreAppDatabase::kSchemaVersion)
        throw IncompatibleDatabaseSchemaException(coreTooNewMessage(path, stored));
    // The destructor rolls back when commit is not reached. user_version is covered by the
    // transaction too, so a failed step keeps the old number.
    SQLite::Transaction transaction(db);
    if (stored == 0)
        CoreSchemaDefinitions::createAll(db);
    else
        CoreSchemaDefinitions::migrate(db, stored, CoreAppDatabase::kSchemaVersion);
    db.exec(QStringLiteral("PRAGMA user_version = %1;")
                    .arg(CoreAppDatabase::kSchemaVersion)
                    .toStdString());
    transaction.commit();
}

void coreRefuseLegacyTables(SQLite::Database &db)
{
    // Catches a legacy file whose version number passed the earlier checks; this schema creates
    // neither of the two tables.
    SQLite::Statement legacy(db,
                             "SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                             "('financial_transactions', 'sms_logs')");
    QStringList found;
    while (legacy.executeStep())
        found << QString::fromStdString(legacy.getColumn(0).getString());
    if (!found.isEmpty())
        throw IncompatibleDatabaseSchemaException(
                QStringLiteral(
                        "CoreAppDatabase şema sınırı ihlali: Veritabanında legacy tablolar (")
                + found.join(QStringLiteral(", ")) + QStringLiteral(") tespit edildi."));
}

std::unique_ptr<SQLite::Database> coreOpenConnection(const QString &path)
{
    const bool memory = path == kMemory;
    std::optional<QString> copy;
    if (!memory) {
        const QFileInfo info(path);
        // The version field ends at byte 64, so a missing or shorter file counts as version 0.
        const int version = info.exists() && info.size() >= 64 ? coreProbeHeaderVersion(path) : 0;
        if (version > CoreAppDatabase::kSchemaVersion)
            throw IncompatibleDatabaseSchemaException(coreTooNewMessage(path, version));
        // Version 0 has nothing to upgrade and gets no copy. A version 5 file is copied to its own
        // path plus ".pre_upgrade_v5.bak"; if that copy fails, `copy` stays empty and nothing is
        // restored later.
        if (version >= 1 && version < CoreAppDatabase::kSchemaVersion) {
            const QString name = path + QStringLiteral(".pre_upgrade_v") + QString::number(version)
                    + QStringLiteral(".bak");
            if (coreCopyFile(path, name)) {
                copy = name;
                // Committed pages may still be only in the log, so the main file alone could be an
                // older state.
                const QString wal = path + QStringLiteral("-wal");
                if (QFileInfo::exists(wal))
                    coreCopyFile(wal, name + QStringLiteral("-wal"));
            }
        }
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(info.absolutePath());
    }

    std::unique_ptr<SQLite::Database> db;
    try {
        try {
            db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            coreConfigure(*db, path);
            coreCreateOrUpgrade(*db, path);
            coreRefuseLegacyTables(*db);
            // Runs at each opening, after the tables exist, so a file already at the current
            // version gets these indexes too.
            CoreSchemaDefinitions::createLookupIndexes(*db);
        } catch (const SQLite::Exception &) {
            // Leaves through the outer catch, so a translated error also closes the connection and
            // restores the copy.
            sql::rethrowTranslated(std::current_exception());
        }
    } catch (...) {
        db.reset();
        if (copy && QFileInfo::exists(*copy))
            coreRestoreCopy(path, *copy);
        throw;
    }
    return db;
}

} // namespace

CoreAppDatabase::CoreAppDatabase(std::unique_ptr<SQLite::Database> db)
    : m_db(std::move(db))
    , m_executor(std::make_unique<TransactionExecutorImpl>(*m_db, &m_statements))
{ }

CoreAppDatabase::~CoreAppDatabase()
{
    // Prepared statements must be gone before their connection closes: first the executor that
    // uses the cache, then the cache, and m_db last with the members.
    m_executor.reset();
    m_statements.clear();
}

QString CoreAppDatabase::defaultPath()
{
    const QString inFolder = DatabaseManager::instance().getCoreNextDatabasePath();
    const QFileInfo info(inFolder);
    // Only when the folder itself is missing is the same file looked for one level above. If none
    // is found, the path in the folder stands and coreOpenConnection makes the folder.
    if (!info.absoluteDir().exists()) {
        const QString beside = QDir(info.absoluteDir().absolutePath() + QStringLiteral("/.."))
                                       .absoluteFilePath(kFileName);
        if (QFileInfo::exists(beside))
            return QDir::cleanPath(beside);
    }
    return inFolder;
}

std::shared_ptr<CoreAppDatabase>
CoreAppDatabase::open(const std::optional<QString> &inMemoryOrCustomPath)
{
    if (inMemoryOrCustomPath)
        return std::make_shared<CoreAppDatabase>(coreOpenConnection(*inMemoryOrCustomPath));
    DefaultHandle &handle = coreDefaultHandle();
    const QString path = defaultPath();
    if (!handle.database || handle.path != path) {
        // Let go of the old handle before opening the new file. If the opening throws, database
        // stays empty and the next call tries again.
        handle.database.reset();
        handle.database = std::make_shared<CoreAppDatabase>(coreOpenConnection(path));
        handle.path = path;
    }
    return handle.database;
}

void CoreAppDatabase::forgetDefaultHandle()
{
    // Drops this reference only; the connection closes when the last holder of the shared pointer
    // lets go.
    coreDefaultHandle() = DefaultHandle {};
}

Rows CoreAppDatabase::query(const QString &table, const QueryOptions &options)
{
    return m_executor->query(table, options);
}

void CoreAppDatabase::assertWritePermitted(const QString &operation)
{
    assertCutoffMaintenanceWritePermitted(operation);
}

void CoreAppDatabase::exec(const std::string &sql)
{
    try {
        // Every sale opens, marks and ends its transaction: these few texts are prepared once
        // instead of at each run.
        SQLite::Statement &statement = m_statements.acquire(*m_db, sql);
        // Resets the cached statement on each way out, so it is ready for its next run; tryReset
        // does not throw from the destructor.
        struct Reset
        {
            SQLite::Statement &statement;
            ~Reset() { statement.tryReset(); }
        } reset { statement };
        statement.exec();
    } catch (...) {
        sql::rethrowTranslated(std::current_exception());
    }
}

bool CoreAppDatabase::transactionGone() const
{
    // SQLite has autocommit on exactly while no explicit transaction is open.
    return sqlite3_get_autocommit(m_db->getHandle()) != 0;
}

void CoreAppDatabase::runTransaction(const std::function<void()> &body)
{
    if (m_depth > 0)
        runNested(body);
    else
        runOutermost(body);
}

void CoreAppDatabase::runOutermost(const std::function<void()> &body)
{
    // Taking the write lock at the start means a busy file is met here, before any work, and a
    // read inside the body can never be upgraded into a deadlock.
    exec("BEGIN IMMEDIATE");
    // Set only after BEGIN succeeded, so a busy file leaves the object idle.
    m_depth = 1;
    m_lost = false;
    m_events.emplace();
    std::exception_ptr failure;
    try {
        body();
        // A body that caught the failure which ended its transaction must not commit the rest.
        if (m_lost || transactionGone())
            throw TransactionLostException();
        // A failing COMMIT lands in the catch below and is rolled back like a failing body.
        exec("COMMIT");
    } catch (...) {
        failure = std::current_exception();
    }
    QList<std::shared_ptr<const DomainEvent>> committed;
    std::vector<std::function<void()>> afterCommit;
    if (failure) {
        rollback();
    } else {
        committed = m_events->takeHeld();
        afterCommit = m_events->takeAfterCommit();
    }
    // Back to idle before events go out, so a handler that opens a transaction here starts a new
    // outermost one.
    m_depth = 0;
    m_lost = false;
    // The scope ends before the events go out, so nothing after this counts as inside.
    m_events.reset();
    if (!committed.isEmpty())
        EventPublisher::instance().publishAll(committed);
    TransactionEventScope::runAfterCommit(afterCommit);
    if (failure)
        std::rethrow_exception(failure);
}

void CoreAppDatabase::runNested(const std::function<void()> &body)
{
    // Without an open transaction a SAVEPOINT would start its own, and its RELEASE would commit
    // the nested writes alone.
    if (m_lost || transactionGone()) {
        m_lost = true;
        throw TransactionLostException();
    }
    TransactionEventScope *scope = m_events ? &*m_events : nullptr;
    // Events this body publishes belong to this file's transaction, even when it runs from
    // inside another file's.
    TransactionEventScope::Activation active(scope);
    const TransactionEventScope::Mark heldBefore
            = scope ? scope->mark() : TransactionEventScope::Mark {};
    // Named by depth, not by count: a savepoint is always released or rolled back before
    // another opens at its depth, and a long job's thousands of nested bodies share a few names.
    const std::string name = "core_sp_" + std::to_string(m_depth);
    exec("SAVEPOINT " + name);
    // Raised only once the savepoint exists. The first nested body uses core_sp_1, one inside it
    // core_sp_2.
    ++m_depth;
    try {
        body();
    } catch (...) {
        --m_depth;
        if (!transactionGone()) {
            // ROLLBACK TO undoes the writes but keeps the savepoint, so RELEASE must follow to
            // remove it. tryExec reports errors by its result, which lets the body's exception go
            // on.
            m_db->tryExec("ROLLBACK TO " + name);
            m_db->tryExec("RELEASE " + name);
        }
        // Tells the enclosing bodies: one that catches this error still cannot commit, because
        // runOutermost checks the flag.
        if (transactionGone())
            m_lost = true;
        if (scope)
            scope->dropSince(heldBefore);
        throw;
    }
    --m_depth;
    exec("RELEASE " + name);
}

void CoreAppDatabase::rollback() noexcept
{
    // SQLite may have ended the transaction by itself (OR ROLLBACK, a full disk): nothing is
    // left to roll back then.
    if (transactionGone())
        return;
    // The original failure is still waiting to be rethrown, so an error here is logged and goes no
    // further.
    try {
        m_db->exec("ROLLBACK");
    } catch (...) {
        qCWarning(lcDatabase).noquote()
                << "[CoreAppDatabase] Transaction not rolled back:" << currentErrorText();
    }
}

} // namespace korvane::core_next
