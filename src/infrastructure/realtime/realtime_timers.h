#pragma once

#include "platform/async/timer_source.h"

#include <functional>
#include <memory>

namespace korvane {

// Sends a ping every interval and declares the link dead when a pong does not come within the
// pong time-out, or when the next ping finds the previous one unanswered.
class HeartbeatManager
{
public:
    static constexpr int kIntervalMs = 30000;
    static constexpr int kPongTimeoutMs = 10000;

    HeartbeatManager(std::function<void()> onPing,
                     std::function<void()> onTimeout,
                     TimerSource &timers = TimerSource::system(),
                     int intervalMs = kIntervalMs,
                     int pongTimeoutMs = kPongTimeoutMs);

    // Restarts: the first ping goes out one interval from now.
    void start();
    void stop();
    void receivedPong();
    bool isRunning() const { return m_pingTimer != nullptr; }

private:
    void armPing();
    void sendPing();

    int m_intervalMs;
    int m_pongTimeoutMs;
    std::function<void()> m_onPing;
    std::function<void()> m_onTimeout;
    TimerSource &m_timers;
    std::unique_ptr<TimerSource::Handle> m_pingTimer;
    std::unique_ptr<TimerSource::Handle> m_pongTimer;
    bool m_pongReceived = true;
};

// Counts the failed attempts and gives the wait before the next one: 2 s doubling to 60 s,
// then ±20 % jitter, never below 2 s.
class ReconnectManager
{
public:
    // Draws uniformly from [0, 1).
    using RandomSource = std::function<double()>;

    explicit ReconnectManager(RandomSource random = {},
                              int baseDelayMs = 2000,
                              int maxDelayMs = 60000,
                              double multiplier = 2.0,
                              double jitter = 0.2);

    void incrementAttempt() { ++m_attempt; }
    void reset() { m_attempt = 0; }
    int attempt() const { return m_attempt; }
    int getNextDelay() const;

    // A generator of its own for every draw, as the program uses.
    static RandomSource systemRandom();

private:
    RandomSource m_random;
    int m_baseDelayMs;
    int m_maxDelayMs;
    double m_multiplier;
    double m_jitter;
    int m_attempt = 0;
};

} // namespace korvane
