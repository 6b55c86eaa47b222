#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace SQLite {
class Database;
}

namespace korvane {

// Folds a file's write-ahead log into the file on a connection of a worker's own once a commit
// has taken the log past the mark, where SQLite's automatic checkpoint folds it in that commit:
// there, every tenth or so of the counter's sales paid several milliseconds for it. A passive
// checkpoint on another connection neither waits for the writers nor holds them up. At most one
// is under way; one that could not run leaves it to the next commit past the mark.
class BackgroundLogFold
{
public:
    explicit BackgroundLogFold(QString path = {})
        : m_path(std::move(path))
    { }

    // The automatic checkpoint's mark, in frames; 0 or less: never.
    void setMark(int frames) { m_mark->store(frames); }
    // After a commit that left `frames` frames in the log. Any thread.
    void afterCommit(int frames) const;

private:
    QString m_path;
    std::shared_ptr<std::atomic<int>> m_mark = std::make_shared<std::atomic<int>>(1000);
    std::shared_ptr<std::atomic<bool>> m_folding = std::make_shared<std::atomic<bool>>(false);
};

// Puts a BackgroundLogFold at the automatic checkpoint's mark in place of that checkpoint on the
// connection to the file at `path`.
void foldLogInBackground(SQLite::Database &db, const QString &path);

} // namespace korvane
