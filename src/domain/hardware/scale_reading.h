#pragma once

#include <QDateTime>
#include <QMetaType>

namespace korvane {

// One line of a scale that carried a weight.
struct ScaleReading
{
    // Position of the line within its adapter, counting lines that carried no weight too.
    qint64 sequence = 0;
    qint64 grams = 0;
    bool stable = true;
    bool overload = false;
    QDateTime timestamp;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::ScaleReading)
