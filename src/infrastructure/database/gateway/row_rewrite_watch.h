#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane {

// Where a table of one connection stood when the mark was taken. Two equal marks of the same
// table mean that no row it had at the first was changed or deleted since, by this connection or
// another, and that every row added since lies past the rowids it had — save rows that a
// rollback undid, which a reader tells by the last row it read still being there.
struct RewriteMark
{
    std::uint64_t connection = 0;
    std::uint64_t rewrites = 0;
    std::int64_t dataVersion = 0;
    bool operator==(const RewriteMark &) const = default;
};

// Counts, on one connection, each change to a watched table that is not a new row past all its
// rowids: an UPDATE, a DELETE (REPLACE's and an unfiltered DELETE's too: SQLite reports them to
// the pre-update hook), or an INSERT at or below a rowid the table had. Other connections' commits
// are told by SQLite's data version. A table is watched from its first mark on.
class RowRewriteWatch
{
public:
    RowRewriteWatch();
    ~RowRewriteWatch();
    RowRewriteWatch(const RowRewriteWatch &) = delete;
    RowRewriteWatch &operator=(const RowRewriteWatch &) = delete;

    RewriteMark mark(SQLite::Database &db, const std::string &table);
    // Lets go of the connection before it closes; the next mark starts over on the one it is
    // given, and no mark taken before equals one taken after.
    void forget();

private:
    struct Watched
    {
        std::string table;
        std::int64_t highestRowid = 0;
        std::uint64_t rewrites = 0;
    };

    static void onChange(void *watch,
                         sqlite3 *db,
                         int op,
                         const char *database,
                         const char *table,
                         long long oldRowid,
                         long long newRowid);

    sqlite3 *m_hooked = nullptr;
    std::uint64_t m_connections = 0;
    std::vector<Watched> m_tables;
    std::unique_ptr<SQLite::Statement> m_dataVersion;
};

} // namespace korvane
