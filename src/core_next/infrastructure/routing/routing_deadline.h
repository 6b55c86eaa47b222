#pragma once

// The time limit of the start-up's cut-over checks. SQLite work on the checks' own read-only
// connections is interrupted once the limit has passed, so a large or slow file cannot hold the
// start beyond it; the checks look at it between their steps too.

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace SQLite {
class Database;
}

namespace korvane::core_next {

// Thrown by a check that found the limit passed.
class RoutingDeadlineExceeded : public std::runtime_error
{
public:
    RoutingDeadlineExceeded();
};

class RoutingDeadline
{
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // No limit.
    RoutingDeadline() = default;
    // `tick` runs on every progress callback of a watched connection; `now` is the steady clock
    // when empty (tests pass a clock their tick moves on, so a file is slow without sleeping).
    explicit RoutingDeadline(std::chrono::milliseconds limit,
                             std::function<void()> tick = {},
                             Now now = {});

    bool isLimited() const { return m_end.has_value(); }
    bool expired() const;
    // The checks may run to their end from here on.
    void lift() { m_end.reset(); }
    // Throws RoutingDeadlineExceeded when the limit has passed.
    void check() const;

    // Interrupts statements of `db` once the limit has passed. The deadline must outlive every
    // statement run on `db`; unwatch before it goes.
    void watch(SQLite::Database &db) const;
    static void unwatch(SQLite::Database &db);

    // Whether a SQLite failure is the interruption of a watched connection.
    static bool isInterruption(const std::exception &error);

private:
    static int onProgress(void *self);

    std::chrono::steady_clock::time_point now() const;

    std::optional<std::chrono::steady_clock::time_point> m_end;
    std::function<void()> m_tick;
    Now m_now;
};

// Opens a connection to a file only for reading, never shared with the program's own.
using ReadOnlyDatabaseFactory = std::function<std::unique_ptr<SQLite::Database>(const QString &path)>;
std::unique_ptr<SQLite::Database> openReadOnlyDatabase(const QString &path);

} // namespace korvane::core_next
