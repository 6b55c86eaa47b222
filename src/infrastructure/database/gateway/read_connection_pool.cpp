/*
 * Lends read-only SQLite connections to jobs and takes them back for reuse. acquire() fills a
 * Lease from the kept connections or opens a new one; when the lease ends, a connection whose job
 * finished goes through giveBack(), which keeps or refuses it. The mutex guards the kept list and
 * the generation number, while opening and preparing happen outside it.
 */
#include "infrastructure/database/gateway/read_connection_pool.h"

#include "infrastructure/database/gateway/local_database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <utility>

namespace korvane {

ReadConnectionPool::Lease::Lease() = default;

ReadConnectionPool::Lease::~Lease()
{
    end();
}

// Taking the pool pointer out of the source leaves its end() nothing to give back, so the
// connection is returned at most once.
ReadConnectionPool::Lease::Lease(Lease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_db(std::move(other.m_db))
    , m_path(std::move(other.m_path))
    , m_generation(other.m_generation)
    , m_schema(other.m_schema)
    , m_finished(other.m_finished)
{ }

ReadConnectionPool::Lease &ReadConnectionPool::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        end();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_db = std::move(other.m_db);
        m_path = std::move(other.m_path);
        m_generation = other.m_generation;
        m_schema = other.m_schema;
        m_finished = other.m_finished;
    }
    return *this;
}

void ReadConnectionPool::Lease::end()
{
    if (m_pool && m_db && m_finished)
        m_pool->giveBack(*this);
    // Closes the connection unless giveBack() moved it into the pool, which leaves this pointer
    // null.
    m_db.reset();
    m_pool = nullptr;
}

ReadConnectionPool::ReadConnectionPool(Preparation prepare)
    : m_prepare(std::move(prepare))
{ }

ReadConnectionPool::~ReadConnectionPool() = default;

ReadConnectionPool::Lease ReadConnectionPool::acquire(const QString &path)
{
    Lease lease;
    if (path.isEmpty())
        return lease;
    lease.m_pool = this;
    lease.m_path = path;
    std::vector<Kept> stale;
    {
        std::lock_guard lock(m_mutex);
        lease.m_generation = m_generation;
        // Searches from the back, so the latest one returned is tried first; connections for
        // another path met on the way are dropped, those further down stay.
        while (!m_kept.empty() && !lease.m_db) {
            Kept kept = std::move(m_kept.back());
            m_kept.pop_back();
            if (kept.path == path) {
                lease.m_db = std::move(kept.db);
                lease.m_schema = kept.schema;
            } else {
                stale.push_back(std::move(kept));
            }
        }
    }
    stale.clear();
    // Temp views a preparation made over a table's columns would not follow a changed table.
    if (lease.m_db && m_prepare && schemaStamp(*lease.m_db) != lease.m_schema)
        lease.m_db.reset();
    if (!lease.m_db) {
        lease.m_db = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READONLY, LocalDatabase::kBusyTimeoutMs);
        if (m_prepare) {
            m_prepare(*lease.m_db);
            // Taken after the preparation, so that files it attached and temp views it made count
            // in the stamp.
            lease.m_schema = schemaStamp(*lease.m_db);
        }
    }
    return lease;
}

void ReadConnectionPool::giveBack(Lease &lease)
{
    sqlite3 *handle = lease.m_db->getHandle();
    // A job that left a transaction or a statement open would pin its snapshot for the next.
    if (!sqlite3_get_autocommit(handle) || sqlite3_next_stmt(handle, nullptr) != nullptr)
        return;
    // The pages it cached are of no use to the next job once the file has been written.
    sqlite3_db_release_memory(handle);
    std::lock_guard lock(m_mutex);
    // If closeAll() ran since acquire(), say moving the generation from 4 to 5, the connection
    // stays in the lease and end() closes it.
    if (lease.m_generation != m_generation || m_kept.size() >= kMaxKept)
        return;
    m_kept.push_back({ std::move(lease.m_db), lease.m_path, lease.m_schema });
}

void ReadConnectionPool::closeAll()
{
    // Declared outside the locked block, so the connections close after the mutex is released.
    std::vector<Kept> closing;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        closing.swap(m_kept);
    }
}

std::size_t ReadConnectionPool::keptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

std::int64_t ReadConnectionPool::schemaStamp(SQLite::Database &db)
{
    std::vector<std::string> schemas;
    {
        SQLite::Statement list(db, "SELECT name FROM pragma_database_list");
        while (list.executeStep())
            schemas.push_back(list.getColumn(0).getString());
    }
    std::int64_t stamp = 0;
    // The order of the files counts: versions 3 and 7 give 3 * 1000003 + 7 = 3000016, while 7 and
    // 3 give 7000024.
    for (const std::string &schema : schemas) {
        const std::string quoted = "\"" + schema + "\"";
        stamp = stamp * 1'000'003
                + db.execAndGet("PRAGMA " + quoted + ".schema_version").getInt64();
    }
    return stamp;
}

} // namespace korvane
