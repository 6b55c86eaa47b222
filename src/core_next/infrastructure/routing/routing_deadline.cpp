#include "core_next/infrastructure/routing/routing_deadline.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace korvane::core_next {

namespace {
// Virtual-machine steps between two looks at the clock: frequent enough to stop an integrity
// check within a few milliseconds, rare enough to cost nothing measurable.
constexpr int kRoutingDeadlineSteps = 1000;
} // namespace

RoutingDeadlineExceeded::RoutingDeadlineExceeded()
    : std::runtime_error("routing checks ran past their time limit")
{ }

RoutingDeadline::RoutingDeadline(std::chrono::milliseconds limit,
                                 std::function<void()> tick,
                                 Now now)
    : m_tick(std::move(tick))
    , m_now(std::move(now))
{
    m_end = this->now() + limit;
}

std::chrono::steady_clock::time_point RoutingDeadline::now() const
{
    return m_now ? m_now() : std::chrono::steady_clock::now();
}

bool RoutingDeadline::expired() const
{
    return m_end && now() >= *m_end;
}

void RoutingDeadline::check() const
{
    if (expired())
        throw RoutingDeadlineExceeded();
}

void RoutingDeadline::watch(SQLite::Database &db) const
{
    sqlite3_progress_handler(db.getHandle(), kRoutingDeadlineSteps, &RoutingDeadline::onProgress,
                             const_cast<RoutingDeadline *>(this));
}

void RoutingDeadline::unwatch(SQLite::Database &db)
{
    sqlite3_progress_handler(db.getHandle(), 0, nullptr, nullptr);
}

int RoutingDeadline::onProgress(void *self)
{
    const auto *deadline = static_cast<const RoutingDeadline *>(self);
    if (deadline->m_tick)
        deadline->m_tick();
    return deadline->expired() ? 1 : 0;
}

bool RoutingDeadline::isInterruption(const std::exception &error)
{
    if (dynamic_cast<const RoutingDeadlineExceeded *>(&error))
        return true;
    const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error);
    return sqlite && sqlite->getErrorCode() == SQLITE_INTERRUPT;
}

std::unique_ptr<SQLite::Database> openReadOnlyDatabase(const QString &path)
{
    // A short wait only: nothing else writes the file this early in the start.
    return std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY, 250);
}

} // namespace korvane::core_next
