/*
 * Provides single-shot timers in two forms: one backed by QTimer and the event loop, one moved by
 * hand. In both, the caller holds a handle whose destruction cancels the timer. The manual form
 * keeps its timers in a list and, when advanced, steps from deadline to deadline, moving its own
 * time and the optional clock before each callback runs.
 */
#include "platform/async/timer_source.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <algorithm>

namespace korvane {
namespace {

class SystemHandle final : public TimerSource::Handle
{
public:
    explicit SystemHandle(detail::TimeoutTimer timer)
        : m_timer(std::move(timer))
    { }

private:
    // Destroying this member runs TimerDeleter, which stops the timer; that is the whole
    // cancellation.
    detail::TimeoutTimer m_timer;
};

class SystemTimerSource final : public TimerSource
{
public:
    std::unique_ptr<Handle> startSingleShot(int ms, std::function<void()> fire) override
    {
        return std::make_unique<SystemHandle>(detail::startTimeout(ms, std::move(fire)));
    }
};

} // namespace

TimerSource &TimerSource::system()
{
    static SystemTimerSource source;
    return source;
}

struct ManualTimerSource::Entry
{
    // On the scale of m_now, not wall-clock time.
    qint64 deadline = 0;
    // Breaks ties: of two timers with the same deadline, the one started first fires first.
    quint64 order = 0;
    std::function<void()> fire;
    // Set on firing or cancelling; the entry itself stays listed until advanceMs sweeps it out.
    bool done = false;
};

class ManualTimerSource::EntryHandle final : public TimerSource::Handle
{
public:
    explicit EntryHandle(std::weak_ptr<Entry> entry)
        : m_entry(std::move(entry))
    { }
    ~EntryHandle() override
    {
        // The weak pointer lets a handle outlive its source. The entry is only marked, not erased,
        // and clearing `fire` releases whatever the callback captured.
        if (const auto entry = m_entry.lock()) {
            entry->done = true;
            entry->fire = nullptr;
        }
    }

private:
    std::weak_ptr<Entry> m_entry;
};

ManualTimerSource::ManualTimerSource(std::shared_ptr<ManualClock> clock)
    : m_clock(std::move(clock))
    , m_entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>())
{ }

ManualTimerSource::~ManualTimerSource() = default;

std::unique_ptr<TimerSource::Handle> ManualTimerSource::startSingleShot(int ms,
                                                                        std::function<void()> fire)
{
    static quint64 nextOrder = 0;
    auto entry = std::make_shared<Entry>();
    // A negative `ms` counts as 0. Even then nothing fires here; it takes a call to advanceMs, for
    // which 0 is enough.
    entry->deadline = m_now + std::max(ms, 0);
    entry->order = ++nextOrder;
    entry->fire = std::move(fire);
    m_entries->push_back(entry);
    return std::make_unique<EntryHandle>(entry);
}

void ManualTimerSource::advanceMs(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    // The list is searched afresh each round because a callback may add or cancel timers. With
    // advanceMs(100) from 0, a timer at 30 that starts one of 50 ms puts it at 80, so it fires in
    // the same call; the clock moves by 30, 50 and 20.
    for (;;) {
        std::erase_if(*m_entries, [](const std::shared_ptr<Entry> &e) { return e->done; });
        const auto next = std::min_element(
                m_entries->begin(), m_entries->end(), [](const auto &a, const auto &b) {
                    return a->deadline != b->deadline ? a->deadline < b->deadline
                                                      : a->order < b->order;
                });
        if (next == m_entries->end() || (*next)->deadline > target)
            break;
        // A copy of the pointer, since a callback that starts a timer can reallocate the list and
        // invalidate `next`.
        const std::shared_ptr<Entry> due = *next;
        if (m_clock)
            m_clock->advanceMs(due->deadline - m_now);
        // Time moves before the callback runs, so a timer started inside it counts from this
        // deadline and not from `target`.
        m_now = due->deadline;
        due->done = true;
        // The callback may start or cancel timers; it runs from its own copy.
        const std::function<void()> fire = std::move(due->fire);
        if (fire)
            fire();
    }
    if (m_clock)
        m_clock->advanceMs(target - m_now);
    m_now = target;
}

int ManualTimerSource::pendingCount() const
{
    return int(std::count_if(m_entries->begin(),
                             m_entries->end(),
                             [](const std::shared_ptr<Entry> &e) { return !e->done; }));
}

} // namespace korvane
