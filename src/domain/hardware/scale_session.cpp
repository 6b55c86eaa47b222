#include "domain/hardware/scale_session.h"

#include "domain/hardware/hardware_failure.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <algorithm>
#include <cstdlib>

namespace korvane {

namespace {

bool scaleSessionNearZero(const ScaleReading &reading)
{
    return std::llabs(reading.grams) <= ScaleSession::zeroToleranceGrams;
}

bool scaleSessionFaulty(const ScaleReading &reading)
{
    return reading.overload || reading.grams < -ScaleSession::zeroToleranceGrams;
}

} // namespace

ScaleSession::ScaleSession(qint64 minimumWeightGrams)
    : m_minimumWeightGrams(minimumWeightGrams)
{ }

void ScaleSession::start(const QString &productId)
{
    if (productId.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("productId must not be blank"));
    m_window.clear();
    m_state = waitingState();
}

ScaleSessionState ScaleSession::waitingState() const
{
    return m_zeroSeen ? ScaleSessionState::waitingForWeight : ScaleSessionState::waitingForZero;
}

void ScaleSession::addReading(const ScaleReading &reading)
{
    if (m_state == ScaleSessionState::idle || m_state == ScaleSessionState::accepted)
        return;
    const qint64 ageMs = reading.timestamp.msecsTo(Clock::instance().now());
    if (!reading.timestamp.isValid() || std::llabs(ageMs) > maximumReadingAgeMs)
        return;
    if (m_state == ScaleSessionState::error)
        recoverFrom(reading);
    else
        measure(reading);
}

void ScaleSession::recoverFrom(const ScaleReading &reading)
{
    if (scaleSessionFaulty(reading))
        return;
    m_window.clear();
    if (scaleSessionNearZero(reading)) {
        m_zeroSeen = true;
        m_state = ScaleSessionState::waitingForWeight;
    } else if (m_zeroSeen && reading.grams >= m_minimumWeightGrams) {
        m_state = ScaleSessionState::measuring;
        m_window.append(reading);
    } else {
        m_state = waitingState();
    }
}

void ScaleSession::measure(const ScaleReading &reading)
{
    if (scaleSessionFaulty(reading)) {
        m_state = ScaleSessionState::error;
    } else if (scaleSessionNearZero(reading)) {
        m_zeroSeen = true;
        m_window.clear();
        m_state = ScaleSessionState::waitingForWeight;
    } else if (!m_zeroSeen) {
        m_state = ScaleSessionState::waitingForZero;
    } else if (reading.grams < m_minimumWeightGrams) {
        m_window.clear();
        m_state = ScaleSessionState::waitingForWeight;
    } else {
        m_state = ScaleSessionState::measuring;
        m_window.append(reading);
        while (m_window.size() > stabilityWindow)
            m_window.removeFirst();
        if (m_window.size() == stabilityWindow) {
            const bool allStable = std::all_of(m_window.cbegin(),
                                               m_window.cend(),
                                               [](const ScaleReading &r) { return r.stable; });
            const auto [lightest, heaviest] = std::minmax_element(
                    m_window.cbegin(),
                    m_window.cend(),
                    [](const ScaleReading &a, const ScaleReading &b) { return a.grams < b.grams; });
            if (allStable && heaviest->grams - lightest->grams <= stabilityToleranceGrams)
                m_state = ScaleSessionState::stable;
        }
    }
}

ScaleReading ScaleSession::accept()
{
    if (m_state != ScaleSessionState::stable || m_window.isEmpty())
        throw HardwareFailure(QStringLiteral("SCALE_NOT_STABLE"),
                              QStringLiteral("Ağırlık stabil olmadan tartım kabul edilemez."));
    const ScaleReading newest = m_window.last();
    if (m_lastAcceptedSequence == newest.sequence)
        throw HardwareFailure(QStringLiteral("SCALE_DUPLICATE_READING"),
                              QStringLiteral("Aynı tartım ikinci kez kullanılamaz."));
    m_lastAcceptedSequence = newest.sequence;
    m_zeroSeen = false;
    m_state = ScaleSessionState::accepted;
    return newest;
}

} // namespace korvane
