#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

class ManualClock;

// Where time limits get their timers. The program uses the event loop's timers; tests install a
// manual source and move its time by hand, so a 10-second limit passes without waiting.
class TimerSource
{
public:
    // Dropping the handle cancels the timer.
    class Handle
    {
    public:
        virtual ~Handle() = default;
    };

    virtual ~TimerSource() = default;

    // Calls `fire` once, `ms` milliseconds from now, unless the handle went first.
    virtual std::unique_ptr<Handle> startSingleShot(int ms, std::function<void()> fire) = 0;

    // The event loop's timers.
    static TimerSource &system();
};

// Timers that fire only when advanceMs() moves their time past their deadline, in deadline order.
// A given ManualClock is moved along, so "now" and the timers agree.
class ManualTimerSource final : public TimerSource
{
public:
    explicit ManualTimerSource(std::shared_ptr<ManualClock> clock = nullptr);
    ~ManualTimerSource() override;

    std::unique_ptr<Handle> startSingleShot(int ms, std::function<void()> fire) override;

    // Fires every timer due within `ms`, also those started by a fired one.
    void advanceMs(qint64 ms);
    qint64 elapsedMs() const { return m_now; }
    // Timers started and neither fired nor cancelled.
    int pendingCount() const;

private:
    struct Entry;
    class EntryHandle;

    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> m_entries;
    qint64 m_now = 0;
};

} // namespace korvane
