#pragma once

#include <QDateTime>

#include <memory>

namespace korvane {

// The one source of "now". Everything that stamps a record or measures an age asks this clock,
// so tests can pin time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Local time, millisecond precision.
    virtual QDateTime now() const = 0;

    QDateTime nowUtc() const { return now().toUTC(); }
    // The instant of now(); a clock that can tell it without the local time says so.
    virtual qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // The process-wide clock; the system clock unless a test installed another.
    static const Clock &instance();
    // Installs a clock for the process (tests); nullptr restores the system clock.
    static void setInstance(std::shared_ptr<const Clock> clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    // now() is built as the local time of this instant.
    qint64 nowMs() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)));

    QDateTime now() const override { return m_now; }
    void set(const QDateTime &when) { m_now = when.toLocalTime(); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Installs a clock for the life of a scope, restoring the previous one after.
class ScopedClock
{
public:
    explicit ScopedClock(std::shared_ptr<const Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    std::shared_ptr<const Clock> m_previous;
};

} // namespace korvane
