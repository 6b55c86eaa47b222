#pragma once

#include "fault_schedule.h"
#include "http_double/http_message.h"

#include <deque>

namespace korvane::fault_proxy {

// Passes every request on to the upstream server and, on the sync push and pull, does to some
// of them what a bad line or a failing gateway would (see FaultKind). Its own control lives
// under /__proxy/ and is never passed on:
//   POST /__proxy/calm {"calm": true|false}   no faults at all (true, the default) or faults again
//   POST /__proxy/faults {"rate"?, "seed"?}   random faults with that chance per request
//   POST /__proxy/fault {"kind", "count"?}    the next requests get this fault (see faultName)
//   GET|POST /__proxy/stats                   the schedule's stats
// Every answer of the control is the stats.
class FaultProxy
{
public:
    FaultProxy(quint16 upstreamPort, quint64 seed, double rate);

    http_double::HttpResponse handle(const http_double::HttpRequest &request);

    FaultSchedule &schedule() { return m_schedule; }

private:
    http_double::HttpResponse control(const http_double::HttpRequest &request);
    http_double::HttpResponse forward(const http_double::HttpRequest &request);
    // The request under a new idempotency key, so the upstream handles it instead of answering
    // from its replay cache.
    http_double::HttpRequest freshlyKeyed(const http_double::HttpRequest &request);
    void replayEarlierPush();

    static constexpr int kUpstreamTimeoutMs = 30000;
    static constexpr size_t kKeptPushes = 32;

    quint16 m_upstreamPort;
    FaultSchedule m_schedule;
    std::mt19937_64 m_replayPick;
    std::deque<http_double::HttpRequest> m_pushes;
    qint64 m_freshKeys = 0;
};

} // namespace korvane::fault_proxy
