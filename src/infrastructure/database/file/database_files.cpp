/*
 * Names, copies, renames and deletes SQLite database files together with their companions. The
 * work ends mostly in renameFile and removeFile, which turn a std::error_code into a
 * DatabaseFileException through fail. No state is kept between calls and no connection is closed
 * here except writeCopy's own, so a caller closes its database before moving or deleting the
 * files. copyClosed and move look for an existing destination before they touch anything.
 */
#include "infrastructure/database/file/database_files.h"

#include "infrastructure/database/gateway/database_exceptions.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace korvane {
namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString sibling(const QString &database, const QString &suffix)
{
    // Only the last extension goes: "/data/shop.v2.db" with "_safe_snapshot.db" gives
    // "/data/shop.v2_safe_snapshot.db".
    const QFileInfo info(database);
    return info.dir().filePath(info.completeBaseName() + suffix);
}

[[noreturn]] void fail(const QString &what, const QString &path, const QString &detail)
{
    throw DatabaseFileException(what + QStringLiteral(" (") + path + QStringLiteral("): ")
                                + detail);
}

void renameFile(const QString &from, const QString &to)
{
    std::error_code error;
    // Replaces a file already at `to`, which writeCopy and adoptCopy rely on; move checks for one
    // first.
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        fail(QStringLiteral("Dosya taşınamadı"), from, QString::fromStdString(error.message()));
}

} // namespace

QString DatabaseFiles::walPath(const QString &database)
{
    return database + QStringLiteral("-wal");
}

QString DatabaseFiles::shmPath(const QString &database)
{
    return database + QStringLiteral("-shm");
}

QStringList DatabaseFiles::withCompanions(const QString &database)
{
    return { database, walPath(database), shmPath(database) };
}

QString DatabaseFiles::safeSnapshotPath(const QString &database)
{
    return sibling(database, QStringLiteral("_safe_snapshot.db"));
}

QString DatabaseFiles::upgradeBackupPath(const QString &database)
{
    return sibling(database, QStringLiteral("_upgrade_backup.db"));
}

void DatabaseFiles::writeCopy(SQLite::Database &source, const QString &destination)
{
    const QString temporary = destination + QStringLiteral(".tmp");
    // An interrupted earlier run can have left this file, and a log beside it must not be replayed
    // into the new copy.
    remove(temporary);
    try {
        {
            // The inner scope ends the backup and then closes the copy, so the file is no longer
            // open when it is renamed; Windows can refuse to rename an open one.
            SQLite::Database copy(temporary.toStdString(),
                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Backup backup(copy, source);
            backup.executeStep();
        }
        // A copy of a WAL database is itself in WAL mode; closing it above folded its log in.
        removeFile(walPath(temporary));
        removeFile(shmPath(temporary));
        // The old log goes before the rename: the other way round, a stop in between would leave
        // the new file beside a log written for the old one.
        remove(walPath(destination));
        remove(shmPath(destination));
        renameFile(temporary, destination);
    } catch (const DatabaseFileException &) {
        remove(temporary);
        throw;
    } catch (const std::exception &error) {
        remove(temporary);
        fail(QStringLiteral("Veritabanı kopyası yazılamadı"),
             destination,
             QString::fromUtf8(error.what()));
    }
}

void DatabaseFiles::adoptCopy(const QString &copy, const QString &destination)
{
    // Same order as in writeCopy. `copy` is renamed, not duplicated, so its path is gone
    // afterwards.
    remove(walPath(destination));
    remove(shmPath(destination));
    renameFile(copy, destination);
}

void DatabaseFiles::copyClosed(const QString &source, const QString &destination)
{
    for (const QString &path : withCompanions(destination)) {
        if (QFileInfo::exists(path))
            fail(QStringLiteral("Hedef dosya zaten var"), path, QStringLiteral("kopyalanmadı"));
    }
    if (!QFile::copy(source, destination))
        fail(QStringLiteral("Veritabanı kopyalanamadı"), source, destination);
    // Commits not yet checkpointed exist only in the log. If this copy fails, the main file stays
    // at the destination; recover clears it with remove.
    if (QFileInfo::exists(walPath(source)) && !QFile::copy(walPath(source), walPath(destination)))
        fail(QStringLiteral("Veritabanı günlüğü kopyalanamadı"), walPath(source), destination);
}

void DatabaseFiles::move(const QString &source, const QString &destination)
{
    if (QFileInfo::exists(destination))
        fail(QStringLiteral("Hedef dosya zaten var"), destination, QStringLiteral("taşınmadı"));
    const QStringList from = withCompanions(source);
    const QStringList to = withCompanions(destination);
    // Both lists run main file, log, index, so one position pairs "a.db-wal" with "b.db-wal".
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (QFileInfo::exists(from[i]))
            renameFile(from[i], to[i]);
    }
}

QString DatabaseFiles::asidePath(const QString &database, qint64 epochMs)
{
    // The empty name forces the first round; if the name for 1000 is taken, the second round tries
    // 1001.
    QString aside;
    // Two damaged files in one millisecond must not meet under one name.
    for (qint64 ms = epochMs; aside.isEmpty() || QFileInfo::exists(aside); ++ms)
        aside = database + QStringLiteral(".corrupted_") + QString::number(ms);
    return aside;
}

QString DatabaseFiles::moveAside(const QString &database, qint64 epochMs)
{
    const QString aside = asidePath(database, epochMs);
    move(database, aside);
    return aside;
}

QString DatabaseFiles::asidePath(const QString &path, qint64 epochMs, const QString &marker)
{
    QString aside;
    for (qint64 ms = epochMs; aside.isEmpty() || QFileInfo::exists(aside); ++ms)
        aside = path + marker + QString::number(ms);
    return aside;
}

QString DatabaseFiles::moveLogAside(const QString &database, qint64 epochMs)
{
    const QString wal = walPath(database);
    const QString shm = shmPath(database);
    // An index alone holds no commits, so it stays where it is.
    if (!QFileInfo::exists(wal))
        return {};
    const QString marker = QStringLiteral(".foreign_");
    // The log and its index keep one suffix, so that they are seen to belong together.
    qint64 ms = epochMs;
    // One taken name skips the count for both: with "-shm.foreign_1000" present, log and index
    // both get 1001.
    while (QFileInfo::exists(wal + marker + QString::number(ms))
           || QFileInfo::exists(shm + marker + QString::number(ms)))
        ++ms;
    const QString walAside = wal + marker + QString::number(ms);
    renameFile(wal, walAside);
    if (QFileInfo::exists(shm)) {
        try {
            renameFile(shm, shm + marker + QString::number(ms));
        } catch (const DatabaseFileException &) {
            // A log without its index beside the file would be worse than both in their place.
            std::error_code ignored;
            // The error_code form reports instead of throwing, so a failed undo does not hide the
            // rename error that is rethrown.
            std::filesystem::rename(fsPath(walAside), fsPath(wal), ignored);
            throw;
        }
    }
    return walAside;
}

void DatabaseFiles::remove(const QString &database)
{
    for (const QString &path : withCompanions(database))
        removeFile(path);
}

void DatabaseFiles::removeFile(const QString &path)
{
    std::error_code error;
    // A missing file is no error here: the call returns false and leaves `error` clear, so callers
    // need not test for existence.
    std::filesystem::remove(fsPath(path), error);
    if (error)
        fail(QStringLiteral("Dosya silinemedi"), path, QString::fromStdString(error.message()));
}

} // namespace korvane
