/*
 * Configures a worker's own connection to an existing database file, and lets a worker sleep until
 * the main connection's writes have paused for long enough.
 */
#include "infrastructure/database/gateway/worker_writes.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <string>
#include <thread>

namespace korvane::worker_writes {

LocalDatabase::Opener connectionOpener()
{
    return [](const QString &file, int busyTimeoutMs) {
        LocalDatabase::Opening opening;
        opening.db = std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Database &db = *opening.db;
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db.exec("PRAGMA wal_autocheckpoint = 0");
        db.exec("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs));
        db.exec("PRAGMA synchronous = FULL");
        // Foreign keys are a setting of the connection, not of the file, so each opening turns
        // them on.
        db.exec("PRAGMA foreign_keys = ON");
        return opening;
    };
}

void waitForQuiet(const std::atomic<int> &writes)
{
    auto quietSince = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Each write seen restarts the wait: if the last one is seen at 5 ms, a quiet time of 20
        // ms ends at 25 ms at the earliest.
        if (writes.load(std::memory_order_relaxed) > 0)
            quietSince = now;
        else if (now - quietSince >= kQuietBeforeRestart)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace korvane::worker_writes
