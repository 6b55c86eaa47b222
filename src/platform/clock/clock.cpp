#include "platform/clock/clock.h"

#include <QtGlobal>

namespace korvane {
namespace {

#if defined(__GLIBC__)
// With TZ unset, glibc looks at /etc/localtime again on every local-time conversion (a stat of
// the file each time, to see whether it changed), and a history of a few thousand dated rows
// spent most of its time there. Naming the same file once reads it once; the zone is that of the
// system as the program starts (a change of it is seen at the next start). Set before main, while
// no other thread can be reading the environment.
[[maybe_unused]] const bool kLocalZoneReadOnce = [] {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    return true;
}();
#endif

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

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

ManualClock::ManualClock(QDateTime start)
    : m_now(start.toLocalTime())
{ }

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
