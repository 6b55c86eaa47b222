#pragma once

#include "domain/hardware/scale_adapter.h"
#include "domain/hardware/scale_reading.h"
#include "platform/container/state_notifier.h"

#include <QMetaObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace korvane {

struct ScaleHardwareState
{
    std::optional<ScaleReading> reading;
    std::optional<QString> rawFrame;
    // The last connection or read error.
    std::exception_ptr error;
    bool connected = false;

    // `reading`, `rawFrame` and `connected` keep their value when not given; `error` does not,
    // so every update without an error clears it.
    ScaleHardwareState copyWith(std::optional<ScaleReading> reading = std::nullopt,
                                std::optional<QString> rawFrame = std::nullopt,
                                std::exception_ptr error = nullptr,
                                std::optional<bool> connected = std::nullopt) const;
};

// The live scale of the workstation: connects its adapter once, at creation, and publishes the
// newest reading, raw line and error. It never retries; new settings bring a new holder.
class ScaleHardwareNotifier : public StateNotifier<ScaleHardwareState>
{
public:
    explicit ScaleHardwareNotifier(std::shared_ptr<IScaleAdapter> adapter);
    ~ScaleHardwareNotifier() override;

    // Never throws: a failure becomes the state's error.
    QCoro::Task<> connect();
    // Stops listening and lets the adapter disconnect (not awaited).
    void dispose();

    const std::shared_ptr<IScaleAdapter> &adapter() const { return m_adapter; }

private:
    void unsubscribe();

    std::shared_ptr<IScaleAdapter> m_adapter;
    QMetaObject::Connection m_readings;
    QMetaObject::Connection m_readingErrors;
    QMetaObject::Connection m_rawFrames;
    bool m_disposed = false;
};

// Lets the adapter disconnect or dispose without anyone awaiting it; the adapter stays alive
// until it has finished.
void releaseScaleAdapter(std::shared_ptr<IScaleAdapter> adapter, bool dispose);

} // namespace korvane
