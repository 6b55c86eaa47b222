#include "core_next/infrastructure/routing/target_integrity_stamp.h"

#include "platform/prefs/preferences.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcIntegrityStamp, "korvane.cutover.stamp")

namespace korvane::core_next {

namespace {

// Size and change time in nanoseconds; nothing for a missing file.
std::optional<std::pair<qint64, qint64>> stampFileFigures(const QString &path)
{
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto changed = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return std::pair<qint64, qint64>(
            qint64(size),
            qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count()));
}

quint32 stampBigEndian(const QByteArray &header, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(header.at(offset + i));
    return value;
}

} // namespace

QString TargetIntegrityStamp::of(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto main = stampFileFigures(absolute);
    if (!main)
        return {};
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return {};
    // Offsets 24 and 28 of the database header: the file change counter and the page count.
    QString stamp = absolute + QLatin1Char('|') + QString::number(main->first) + QLatin1Char('|')
            + QString::number(main->second) + QLatin1Char('|')
            + QString::number(stampBigEndian(header, 24)) + QLatin1Char('|')
            + QString::number(stampBigEndian(header, 28));
    const auto wal = stampFileFigures(absolute + QStringLiteral("-wal"));
    if (wal && wal->first > 0) {
        stamp += QStringLiteral("|wal|") + QString::number(wal->first) + QLatin1Char('|')
                + QString::number(wal->second);
    }
    return stamp;
}

bool TargetIntegrityStamp::matches(const Preferences &prefs, const QString &path)
{
    const std::optional<QString> recorded = prefs.getString(kKey);
    if (!recorded || recorded->isEmpty())
        return false;
    const QString now = of(path);
    return !now.isEmpty() && now == *recorded;
}

bool TargetIntegrityStamp::recordIfUnchanged(Preferences &prefs, const QString &path, const QString &stamp)
{
    if (stamp.isEmpty() || of(path) != stamp)
        return false;
    try {
        prefs.setString(kKey, stamp);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcIntegrityStamp).noquote() << "[TargetIntegrityStamp] Not recorded:" << error.what();
        return false;
    }
}

void TargetIntegrityStamp::checkpoint(const QString &path)
{
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(2000);
        SQLite::Statement fold(db, "PRAGMA wal_checkpoint(TRUNCATE);");
        if (fold.executeStep() && fold.getColumn(0).getInt() != 0)
            qCInfo(lcIntegrityStamp).noquote() << "[TargetIntegrityStamp] Log not emptied (busy):" << path;
    } catch (const std::exception &error) {
        qCWarning(lcIntegrityStamp).noquote() << "[TargetIntegrityStamp] Checkpoint failed:" << error.what();
    }
}

} // namespace korvane::core_next
