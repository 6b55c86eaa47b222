#include "infrastructure/realtime/realtime_timers.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace korvane {

HeartbeatManager::HeartbeatManager(std::function<void()> onPing,
                                   std::function<void()> onTimeout,
                                   TimerSource &timers,
                                   int intervalMs,
                                   int pongTimeoutMs)
    : m_intervalMs(intervalMs)
    , m_pongTimeoutMs(pongTimeoutMs)
    , m_onPing(std::move(onPing))
    , m_onTimeout(std::move(onTimeout))
    , m_timers(timers)
{ }

void HeartbeatManager::start()
{
    stop();
    m_pongReceived = true;
    armPing();
}

void HeartbeatManager::stop()
{
    m_pingTimer.reset();
    m_pongTimer.reset();
}

void HeartbeatManager::receivedPong()
{
    m_pongReceived = true;
    m_pongTimer.reset();
}

void HeartbeatManager::armPing()
{
    m_pingTimer = m_timers.startSingleShot(m_intervalMs, [this] { sendPing(); });
}

void HeartbeatManager::sendPing()
{
    // Periodic: the next ping is due one interval after this one, whatever the actions do.
    armPing();
    if (!m_pongReceived) {
        m_onTimeout();
        return;
    }
    m_pongReceived = false;
    m_onPing();
    if (!m_pingTimer)
        return; // the ping action stopped the heartbeat
    m_pongTimer = m_timers.startSingleShot(m_pongTimeoutMs, [this] {
        m_pongTimer.reset();
        if (!m_pongReceived)
            m_onTimeout();
    });
}

ReconnectManager::ReconnectManager(RandomSource random,
                                   int baseDelayMs,
                                   int maxDelayMs,
                                   double multiplier,
                                   double jitter)
    : m_random(random ? std::move(random) : systemRandom())
    , m_baseDelayMs(baseDelayMs)
    , m_maxDelayMs(maxDelayMs)
    , m_multiplier(multiplier)
    , m_jitter(jitter)
{ }

int ReconnectManager::getNextDelay() const
{
    if (m_attempt <= 0)
        return 0;
    double d = m_baseDelayMs * std::pow(m_multiplier, m_attempt - 1);
    d = std::min(d, double(m_maxDelayMs));
    const double r = m_random();
    d = d + m_jitter * d * (2 * r - 1);
    d = std::max(d, double(m_baseDelayMs));
    return int(std::round(d));
}

ReconnectManager::RandomSource ReconnectManager::systemRandom()
{
    return [] { return QRandomGenerator::securelySeeded().generateDouble(); };
}

} // namespace korvane
