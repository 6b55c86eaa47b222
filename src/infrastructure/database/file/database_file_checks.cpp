#include "infrastructure/database/file/database_file_checks.h"

#include "infrastructure/database/gateway/database_exceptions.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

QString checkFailureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

DatabaseHeaderProbe DatabaseFileChecks::probeDatabaseHeader(const QString &path)
{
    DatabaseHeaderProbe probe;
    if (!QFileInfo::exists(path))
        return probe;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    const QByteArray header = file.read(16);
    if (file.error() != QFileDevice::NoError) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    probe.state = header.startsWith("SQLite format 3") ? DatabaseHeaderProbe::State::Database
                                                       : DatabaseHeaderProbe::State::NotDatabase;
    return probe;
}

bool DatabaseFileChecks::isDatabaseFile(const QString &path)
{
    return probeDatabaseHeader(path).state == DatabaseHeaderProbe::State::Database;
}

int DatabaseFileChecks::readDatabaseUserVersion(const QString &path)
{
    QFile file(path);
    if (file.size() < 64 || !file.open(QIODevice::ReadOnly) || !file.seek(60))
        return 0;
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return 0;
    quint32 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<quint8>(byte);
    return static_cast<qint32>(value);
}

bool DatabaseFileChecks::isCoreNextDatabase(const QString &path)
{
    try {
        if (QFileInfo(path).size() < 512)
            return false;
        const int version = readDatabaseUserVersion(path);
        if (version < 3 || version > 10)
            return false;
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db,
                                "SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                                "('ledger_entries', 'sync_events', 'financial_transactions')");
        while (query.executeStep()) {
            const std::string name = query.getColumn(0).getString();
            if (name == "ledger_entries" || name == "sync_events")
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

QString DatabaseFileChecks::integrityCheck(SQLite::Database &db)
{
    SQLite::Statement check(db, "PRAGMA integrity_check");
    if (!check.executeStep())
        return QStringLiteral("Empty result");
    return QString::fromStdString(check.getColumn(0).getString());
}

DatabaseFileCheck DatabaseFileChecks::checkDatabaseFile(const QString &path)
{
    DatabaseFileCheck result;
    const DatabaseHeaderProbe header = probeDatabaseHeader(path);
    switch (header.state) {
    case DatabaseHeaderProbe::State::Absent:
        return result;
    case DatabaseHeaderProbe::State::Unreadable:
        // Held by another program or without permission: nothing is known of its contents.
        result.state = DatabaseFileCheck::State::Unchecked;
        result.detail = header.detail;
        return result;
    case DatabaseHeaderProbe::State::NotDatabase:
        result.state = DatabaseFileCheck::State::NotDatabase;
        return result;
    case DatabaseHeaderProbe::State::Database:
        break;
    }
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        result.version = db.execAndGet("PRAGMA user_version").getInt();
        const QString answer = integrityCheck(db);
        if (answer == QLatin1String("ok")) {
            result.state = DatabaseFileCheck::State::Sound;
        } else {
            result.state = DatabaseFileCheck::State::Damaged;
            result.detail = answer;
        }
    } catch (const std::exception &error) {
        result.state = isDamageError(error) ? DatabaseFileCheck::State::Damaged
                                            : DatabaseFileCheck::State::Unchecked;
        result.detail = checkFailureText(error);
    }
    return result;
}

bool DatabaseFileChecks::isDamageError(const std::exception &error)
{
    int code = -1;
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error))
        code = sqlite->getErrorCode();
    else if (const auto *ours = dynamic_cast<const SqliteException *>(&error))
        code = ours->code();
    else
        return dynamic_cast<const DatabaseIntegrityException *>(&error) != nullptr;
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

} // namespace korvane
