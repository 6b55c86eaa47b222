#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace SQLite {
class Database;
}

namespace korvane {

// The read-only connections of one kind of read job, kept between jobs so a job does not pay
// for opening the file and reading its schema again. A kept connection holds no transaction:
// each statement of the next job starts its own, so it sees every write committed before it.
//
// A connection serves one job at a time. closeAll() closes the kept ones at once (the file may
// then be replaced); one that a job holds at that moment is closed when the job gives it back.
// Thread-safe.
class ReadConnectionPool
{
public:
    // Run once on each new connection before its first job; what it sets up stays on the
    // connection for the jobs after.
    using Preparation = std::function<void(SQLite::Database &)>;

    // The most connections kept at once; more jobs at a time open connections of their own.
    static constexpr std::size_t kMaxKept = 8;

    explicit ReadConnectionPool(Preparation prepare = {});
    ~ReadConnectionPool();
    ReadConnectionPool(const ReadConnectionPool &) = delete;
    ReadConnectionPool &operator=(const ReadConnectionPool &) = delete;

    // One job's hold on a connection. Given back when the lease ends only when the job called
    // finished(): after a failure the connection is closed, as it may be what failed.
    class Lease
    {
    public:
        Lease();
        ~Lease();
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;

        // Null for a closed file.
        SQLite::Database *get() const { return m_db.get(); }
        void finished() { m_finished = true; }

    private:
        friend class ReadConnectionPool;
        void end();

        ReadConnectionPool *m_pool = nullptr;
        std::unique_ptr<SQLite::Database> m_db;
        QString m_path;
        std::uint64_t m_generation = 0;
        std::int64_t m_schema = 0;
        bool m_finished = false;
    };

    // A connection to `path` no other job holds: a kept one, else a new opening, prepared.
    // An empty path (a closed file) gives an empty lease. Opening errors reach the caller.
    Lease acquire(const QString &path);

    // Closes every kept connection; those out with a job are not kept when they come back.
    void closeAll();

    std::size_t keptCount() const;

private:
    struct Kept
    {
        std::unique_ptr<SQLite::Database> db;
        QString path;
        std::int64_t schema = 0;
    };

    void giveBack(Lease &lease);
    // The schema versions of every file the connection has open; a prepared connection whose
    // files changed their schema since its preparation is not reused.
    static std::int64_t schemaStamp(SQLite::Database &db);

    Preparation m_prepare;
    mutable std::mutex m_mutex;
    std::vector<Kept> m_kept;
    std::uint64_t m_generation = 0;
};

} // namespace korvane
