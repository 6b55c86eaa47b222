#pragma once

#include "platform/json/json.h"

#include <QString>

#include <deque>
#include <map>
#include <random>
#include <vector>

namespace korvane::fault_proxy {

// What the proxy does to one request of a faulted path.
enum class FaultKind {
    None,
    // The connection is closed before the request reaches the upstream.
    DropBefore,
    // The upstream applies the request; its answer is thrown away and the connection closed.
    DropAfter,
    // 500, 502 or 503 in place of forwarding.
    StatusBefore,
    // The upstream applies the request; the client gets 500, 502 or 503 instead of its answer.
    StatusAfter,
    // The answer comes late.
    Delay,
    // Half the answer's body, then the connection closes.
    CutBody,
    // Pushes only: the upstream gets the push twice, the second time under a fresh idempotency
    // key, and the client the second answer.
    Twice,
    // Pushes only: an earlier push is sent to the upstream again, under a fresh key, before this
    // request goes on; its answer reaches nobody.
    Replay,
};

QString faultName(FaultKind kind);
FaultKind faultFromName(const QString &name);

struct Fault
{
    FaultKind kind = FaultKind::None;
    int status = 0;
    int delayMs = 0;
};

// Which fault the next request gets: first the queued ones a test asked for, then, with the
// chance `rate`, one drawn from a shuffled deck of every kind, so that a run of faulted requests
// meets each kind before any comes twice. The draws come from one seeded generator, so a seed
// gives the same faults to the same sequence of requests. Calm: no faults at all.
class FaultSchedule
{
public:
    explicit FaultSchedule(quint64 seed, double rate);

    Fault next(bool push);

    void setCalm(bool calm);
    bool calm() const { return m_calm; }
    void setRate(double rate) { m_rate = rate; }
    void reseed(quint64 seed);
    // The next `count` requests of a faulted path get `kind` (a kind for pushes waits for a push).
    void queue(FaultKind kind, int count);

    // {"calm", "rate", "requests", "faults": {name: times}}.
    Json stats() const;

private:
    FaultKind drawKind(bool push);
    Fault shape(FaultKind kind);

    std::mt19937_64 m_random;
    double m_rate;
    bool m_calm = false;
    std::deque<FaultKind> m_queued;
    std::vector<FaultKind> m_deck;
    qint64 m_requests = 0;
    std::map<QString, qint64> m_applied;
};

} // namespace korvane::fault_proxy
