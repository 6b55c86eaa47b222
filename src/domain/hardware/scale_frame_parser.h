#pragma once

#include "domain/hardware/scale_reading.h"

#include <QString>

#include <optional>

namespace korvane {

// Reads the weight out of one text line of a scale. Scales of different makes write the weight
// among status words ("ST,GS,+001.250kg", "US,GS,0.845 kg", "1250 g"); a line without a usable
// number gives nothing. The reading is stamped with the application clock.
class ScaleFrameParser
{
public:
    static std::optional<ScaleReading>
    parse(const QString &line, const QString &defaultUnit, qint64 sequence);
};

} // namespace korvane
