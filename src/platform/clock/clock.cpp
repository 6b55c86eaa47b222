#include "platform/clock/clock.h"

namespace korvane {
namespace {

std::shared_ptr<const Clock> &installedClock()
{
    static std::shared_ptr<const Clock> clock;
    return clock;
}

} // namespace

const Clock &Clock::instance()
{
    static const SystemClock system;
    const auto &clock = installedClock();
    return clock ? *clock : static_cast<const Clock &>(system);
}

void Clock::setInstance(std::shared_ptr<const Clock> clock)
{
    installedClock() = std::move(clock);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

ManualClock::ManualClock(QDateTime start)
    : m_now(start.toLocalTime())
{}

ScopedClock::ScopedClock(std::shared_ptr<const Clock> clock)
    : m_previous(installedClock())
{
    Clock::setInstance(std::move(clock));
}

ScopedClock::~ScopedClock()
{
    Clock::setInstance(std::move(m_previous));
}

} // namespace korvane
