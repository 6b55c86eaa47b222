#include "infrastructure/database/file/background_log_fold.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QThreadPool>

#include <map>
#include <mutex>

namespace korvane {

void BackgroundLogFold::afterCommit(int frames) const
{
    const int mark = m_mark->load();
    if (mark <= 0 || frames < mark || m_folding->exchange(true))
        return;
    QThreadPool::globalInstance()->start([path = m_path, folding = m_folding] {
        try {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // A connection sees the log only once it has read the file.
            db.exec("PRAGMA user_version");
            sqlite3_wal_checkpoint_v2(db.getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        } catch (const std::exception &) {
            // The file is gone or being replaced: nothing to fold now.
        }
        folding->store(false);
    });
}

namespace {

int afterCommit(void *fold, sqlite3 *, const char *, int frames)
{
    static_cast<const BackgroundLogFold *>(fold)->afterCommit(frames);
    return SQLITE_OK;
}

} // namespace

void foldLogInBackground(SQLite::Database &db, const QString &path)
{
    // One per file for the life of the process: a hook's argument must outlive its connection.
    static std::mutex guard;
    static std::map<QString, BackgroundLogFold> folds;
    const QString file = QFileInfo(path).absoluteFilePath();
    BackgroundLogFold *fold = nullptr;
    {
        const std::lock_guard lock(guard);
        fold = &folds.try_emplace(file, file).first->second;
    }
    try {
        fold->setMark(db.execAndGet("PRAGMA wal_autocheckpoint").getInt());
    } catch (const std::exception &) {
        fold->setMark(1000);
    }
    // Replaces the automatic checkpoint, which is itself a commit hook.
    sqlite3_wal_hook(db.getHandle(), &afterCommit, fold);
}

} // namespace korvane
