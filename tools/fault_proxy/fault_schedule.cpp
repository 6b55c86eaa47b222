/*
 * Decides for each request whether a fault strikes and fills in its status or delay. A suitable
 * queued kind is taken first; failing that, a draw against the rate decides whether the deck is
 * asked. Chance, shuffle and details share one generator, so adding, removing or reordering a draw
 * changes what a seed produces from there on.
 */
#include "fault_schedule.h"

#include <algorithm>

namespace korvane::fault_proxy {

namespace {

struct NamedKind
{
    FaultKind kind;
    const char *name;
};

// Serves the name lookups in both directions and also fills the deck, so an entry added here can
// be both asked for by name and drawn at random.
const NamedKind kKinds[] = {
    { FaultKind::DropBefore, "drop_before" },
    { FaultKind::DropAfter, "drop_after" },
    { FaultKind::StatusBefore, "status_before" },
    { FaultKind::StatusAfter, "status_after" },
    { FaultKind::Delay, "delay" },
    { FaultKind::CutBody, "cut_body" },
    { FaultKind::Twice, "twice" },
    { FaultKind::Replay, "replay" },
};

bool pushOnly(FaultKind kind)
{
    return kind == FaultKind::Twice || kind == FaultKind::Replay;
}

} // namespace

QString faultName(FaultKind kind)
{
    for (const NamedKind &named : kKinds) {
        if (named.kind == kind)
            return QLatin1String(named.name);
    }
    return QStringLiteral("none");
}

FaultKind faultFromName(const QString &name)
{
    for (const NamedKind &named : kKinds) {
        if (name == QLatin1String(named.name))
            return named.kind;
    }
    return FaultKind::None;
}

FaultSchedule::FaultSchedule(quint64 seed, double rate)
    : m_random(seed)
    , m_rate(rate)
{ }

void FaultSchedule::reseed(quint64 seed)
{
    m_random.seed(seed);
    // Cards left from the old seed would make the new sequence depend on earlier requests. Queued
    // kinds and the counts stay.
    m_deck.clear();
}

void FaultSchedule::setCalm(bool calm)
{
    m_calm = calm;
    // Faults still waiting are discarded, so they do not strike once calm ends.
    if (calm)
        m_queued.clear();
}

void FaultSchedule::queue(FaultKind kind, int count)
{
    for (int i = 0; i < count; ++i)
        m_queued.push_back(kind);
}

Fault FaultSchedule::next(bool push)
{
    ++m_requests;
    // Calm requests are counted but draw nothing, so the random sequence stands still meanwhile.
    if (m_calm)
        return {};
    FaultKind kind = FaultKind::None;
    // Skips kinds that do not suit the request instead of blocking on them: with "twice" and then
    // "delay" queued, a pull takes "delay" and "twice" stays for a push.
    const auto queued = std::find_if(
            m_queued.begin(), m_queued.end(), [push](FaultKind k) { return push || !pushOnly(k); });
    // A queued fault uses no chance draw. The draw below lies in [0, 1), so a rate of 0 never
    // faults and a rate of 1 always asks the deck.
    if (queued != m_queued.end()) {
        kind = *queued;
        m_queued.erase(queued);
    } else if (std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < m_rate) {
        kind = drawKind(push);
    }
    if (kind == FaultKind::None)
        return {};
    ++m_applied[faultName(kind)];
    return shape(kind);
}

FaultKind FaultSchedule::drawKind(bool push)
{
    if (m_deck.empty()) {
        for (const NamedKind &named : kKinds)
            m_deck.push_back(named.kind);
        std::shuffle(m_deck.begin(), m_deck.end(), m_random);
    }
    // A kind for pushes stays in the deck until a push comes.
    const auto found = std::find_if(
            m_deck.begin(), m_deck.end(), [push](FaultKind k) { return push || !pushOnly(k); });
    // The deck may hold only push kinds when a pull asks. The pull then passes without a fault,
    // and the deck is not refilled until pushes have used those up.
    if (found == m_deck.end())
        return FaultKind::None;
    const FaultKind kind = *found;
    m_deck.erase(found);
    return kind;
}

Fault FaultSchedule::shape(FaultKind kind)
{
    Fault fault;
    fault.kind = kind;
    if (kind == FaultKind::StatusBefore || kind == FaultKind::StatusAfter) {
        static constexpr int kStatuses[] = { 500, 502, 503 };
        fault.status = kStatuses[std::uniform_int_distribution<int>(0, 2)(m_random)];
    }
    if (kind == FaultKind::Delay)
        fault.delayMs = std::uniform_int_distribution<int>(100, 1500)(m_random);
    return fault;
}

Json FaultSchedule::stats() const
{
    // Starts as an object so that it prints as {} rather than null before the first fault.
    Json faults = Json::object();
    for (const auto &[name, times] : m_applied)
        faults[name.toStdString()] = times;
    Json stats = Json::object();
    stats["calm"] = m_calm;
    stats["rate"] = m_rate;
    stats["requests"] = m_requests;
    stats["faults"] = std::move(faults);
    return stats;
}

} // namespace korvane::fault_proxy
