#pragma once

#include "database_fixture.h"

#include "infrastructure/database/file/database_files.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::test {

// Database files written by hand in the test's folder, and what the opening left there.
class DatabaseFilesTest : public LegacyDatabaseTest
{
protected:
    QString dbPath() const { return database.path(); }
    QString snapshotPath() const { return DatabaseFiles::safeSnapshotPath(dbPath()); }
    QString upgradeBackupPath() const { return DatabaseFiles::upgradeBackupPath(dbPath()); }

    void openAndClose()
    {
        database.getDatabase();
        database.close();
        database.reset();
    }

    // A database of the current version holding `customers` customers besides the walk-in one,
    // closed so that its bytes are settled.
    void writeDatabase(int customers)
    {
        gateway.transaction([&] {
            for (int i = 0; i < customers; ++i)
                gateway.insert(QStringLiteral("customers"),
                               customer(QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')),
                                        QStringLiteral("MÜŞTERİ %1 ").arg(i).repeated(4)));
        });
        database.close();
        database.reset();
    }

    void exec(const QString &path, const std::string &sql)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(sql);
    }

    QByteArray bytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeBytes(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Overwrites one whole page in the middle of the closed file with garbage.
    void corruptPageInTheMiddle(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        const qint64 pages = file.size() / pageSize;
        ASSERT_GT(pages, 8);
        file.seek((pages / 2) * pageSize);
        file.write(QByteArray(pageSize, '\xA5'));
    }

    QStringList movedAside() const
    {
        return QDir(m_dir.path())
                .entryList({ QStringLiteral("korvane_pos.db.corrupted_*") }, QDir::Files);
    }

    qint64 storedCustomers()
    {
        return database.getDatabase()
                .execAndGet("SELECT COUNT(*) FROM customers WHERE id != ''")
                .getInt64();
    }
};

} // namespace korvane::test
