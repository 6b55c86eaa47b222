/*
 * Counts the changes that disturb rows a table already had, so that comparing two marks tells
 * whether only new rows followed. mark() hooks the connection and registers the table on first
 * use; onChange() then updates that table's count and highest rowid as statements run. forget()
 * has to run before the connection closes, since the hook and the prepared statement belong to it.
 */
#include "infrastructure/database/gateway/row_rewrite_watch.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

// sqlite3.h declares the pre-update hook only under SQLITE_ENABLE_PREUPDATE_HOOK, which the
// system library is built with; the define cannot reach a header the precompiled one already read.
extern "C" void *sqlite3_preupdate_hook(sqlite3 *db,
                                        void (*change)(void *watch,
                                                       sqlite3 *db,
                                                       int op,
                                                       const char *database,
                                                       const char *table,
                                                       sqlite3_int64 oldRowid,
                                                       sqlite3_int64 newRowid),
                                        void *watch);

namespace korvane {

RowRewriteWatch::RowRewriteWatch() = default;

RowRewriteWatch::~RowRewriteWatch()
{
    forget();
}

void RowRewriteWatch::forget()
{
    if (m_hooked)
        sqlite3_preupdate_hook(m_hooked, nullptr, nullptr);
    m_hooked = nullptr;
    m_tables.clear();
    m_dataVersion.reset();
}

RewriteMark RowRewriteWatch::mark(SQLite::Database &db, const std::string &table)
{
    if (m_hooked != db.getHandle()) {
        forget();
        m_hooked = db.getHandle();
        // Not reset by forget(), so marks differ across connections even when a new handle gets
        // the old one's address.
        ++m_connections;
        sqlite3_preupdate_hook(m_hooked, &RowRewriteWatch::onChange, this);
        m_dataVersion = std::make_unique<SQLite::Statement>(db, "PRAGMA data_version");
    }
    auto watched = std::find_if(
            m_tables.begin(), m_tables.end(), [&](const Watched &w) { return w.table == table; });
    if (watched == m_tables.end()) {
        // An empty table starts at 0, so a first row with rowid 1 counts as an addition.
        SQLite::Statement highest(db, "SELECT COALESCE(MAX(rowid), 0) FROM \"" + table + "\"");
        highest.executeStep();
        watched = m_tables.insert(m_tables.end(), { table, highest.getColumn(0).getInt64(), 0 });
    }
    m_dataVersion->executeStep();
    const std::int64_t version = m_dataVersion->getColumn(0).getInt64();
    // Rewinds the statement so that the next mark steps it afresh and reads the current version.
    m_dataVersion->reset();
    return { m_connections, watched->rewrites, version };
}

void RowRewriteWatch::onChange(void *watch,
                               sqlite3 *,
                               int op,
                               const char *database,
                               const char *table,
                               long long,
                               long long newRowid)
{
    auto *self = static_cast<RowRewriteWatch *>(watch);
    if (std::strcmp(database, "main") != 0)
        return;
    for (Watched &w : self->m_tables) {
        if (w.table != table)
            continue;
        // With a highest rowid of 10, inserting 11 leaves the count alone, while inserting 5 or
        // updating row 3 raises it. A delete does not lower the highest rowid, so reusing 10 after
        // its deletion counts too.
        if (op != SQLITE_INSERT || newRowid <= w.highestRowid)
            ++w.rewrites;
        // A DELETE reports no new rowid.
        if (op != SQLITE_DELETE)
            w.highestRowid = std::max<std::int64_t>(w.highestRowid, newRowid);
        return;
    }
}

} // namespace korvane
