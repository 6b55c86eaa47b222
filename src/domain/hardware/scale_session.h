#pragma once

#include "domain/hardware/scale_reading.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

enum class ScaleSessionState {
    idle,
    waitingForZero,
    waitingForWeight,
    measuring,
    stable,
    error,
    accepted
};

// One weighing of one product. A weight is handed out only after the pan was seen empty, the
// product's minimum weight is reached and the last three fresh readings are stable and agree
// within a few grams; the same reading is never handed out twice.
class ScaleSession
{
public:
    static constexpr qint64 zeroToleranceGrams = 5;
    static constexpr int stabilityWindow = 3;
    static constexpr qint64 stabilityToleranceGrams = 3;
    static constexpr qint64 maximumReadingAgeMs = 2000;

    explicit ScaleSession(qint64 minimumWeightGrams);

    // Throws ArgumentError naming `productId` when the id is blank.
    void start(const QString &productId);
    // Ignores what does not fit the current state; never throws.
    void addReading(const ScaleReading &reading);
    // Throws HardwareFailure SCALE_NOT_STABLE or SCALE_DUPLICATE_READING.
    ScaleReading accept();

    ScaleSessionState state() const { return m_state; }
    qint64 minimumWeightGrams() const { return m_minimumWeightGrams; }
    const QList<ScaleReading> &window() const { return m_window; }

private:
    void recoverFrom(const ScaleReading &reading);
    void measure(const ScaleReading &reading);
    ScaleSessionState waitingState() const;

    qint64 m_minimumWeightGrams;
    ScaleSessionState m_state = ScaleSessionState::idle;
    QList<ScaleReading> m_window;
    std::optional<qint64> m_lastAcceptedSequence;
    bool m_zeroSeen = true;
};

} // namespace korvane
