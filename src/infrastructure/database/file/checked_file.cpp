#include "infrastructure/database/file/checked_file.h"

#include "infrastructure/database/file/database_files.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <filesystem>
#include <optional>
#include <system_error>

Q_LOGGING_CATEGORY(lcCheckedFile, "korvane.database.checked")

namespace korvane {

namespace {

struct CheckedFigures
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// Size and change time in nanoseconds; nothing for a missing file.
std::optional<CheckedFigures> checkedFiguresOf(const QString &path)
{
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto changed = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return CheckedFigures {
        qint64(size),
        qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count())
    };
}

quint32 checkedBigEndian(const QByteArray &header, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(header.at(offset + i));
    return value;
}

bool sameFigures(const CheckedFile &a, const CheckedFile &b)
{
    return a.size == b.size && a.modifiedNs == b.modifiedNs && a.changeCounter == b.changeCounter
            && a.pageCount == b.pageCount && a.logSize == b.logSize && a.logModifiedNs == b.logModifiedNs;
}

} // namespace

CheckedFile CheckedFile::describe(const QString &path)
{
    CheckedFile described;
    described.path = QFileInfo(path).absoluteFilePath();
    const auto main = checkedFiguresOf(described.path);
    if (!main)
        return described;
    QFile file(described.path);
    if (!file.open(QIODevice::ReadOnly))
        return described;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return described;
    described.size = main->size;
    described.modifiedNs = main->modifiedNs;
    // Offsets 24 and 28 of the database header: the file change counter and the page count.
    described.changeCounter = checkedBigEndian(header, 24);
    described.pageCount = checkedBigEndian(header, 28);
    if (const auto log = checkedFiguresOf(DatabaseFiles::walPath(described.path)); log && log->size > 0) {
        described.logSize = log->size;
        described.logModifiedNs = log->modifiedNs;
    }
    return described;
}

CheckedFile CheckedFile::movedTo(const QString &path) const
{
    CheckedFile moved = *this;
    moved.path = QFileInfo(path).absoluteFilePath();
    return moved;
}

bool CheckedFile::stillDescribes(const QString &path) const
{
    if (!describesAFile())
        return false;
    const CheckedFile now = describe(path);
    return now.describesAFile() && now.path == this->path && sameFigures(now, *this);
}

QString CheckedFile::toText() const
{
    if (!describesAFile())
        return {};
    QString text = path + QLatin1Char('|') + QString::number(size) + QLatin1Char('|')
            + QString::number(modifiedNs) + QLatin1Char('|') + QString::number(changeCounter)
            + QLatin1Char('|') + QString::number(pageCount);
    if (hasLog()) {
        text += QStringLiteral("|wal|") + QString::number(logSize) + QLatin1Char('|')
                + QString::number(logModifiedNs);
    }
    return text;
}

bool CheckedFile::isRecorded(const Preferences &prefs, const QString &key, const QString &path)
{
    const std::optional<QString> recorded = prefs.getString(key);
    if (!recorded || recorded->isEmpty())
        return false;
    const QString now = describe(path).toText();
    return !now.isEmpty() && now == *recorded;
}

bool CheckedFile::recordIfUnchanged(Preferences &prefs, const QString &key) const
{
    if (!stillDescribes(path))
        return false;
    try {
        prefs.setString(key, toText());
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcCheckedFile).noquote() << "[CheckedFile] Not recorded:" << error.what();
        return false;
    }
}

void CheckedFile::foldLog(const QString &path)
{
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(2000);
        SQLite::Statement fold(db, "PRAGMA wal_checkpoint(TRUNCATE);");
        if (fold.executeStep() && fold.getColumn(0).getInt() != 0)
            qCInfo(lcCheckedFile).noquote() << "[CheckedFile] Log not emptied (busy):" << path;
    } catch (const std::exception &error) {
        qCWarning(lcCheckedFile).noquote() << "[CheckedFile] Checkpoint failed:" << error.what();
    }
}

} // namespace korvane
