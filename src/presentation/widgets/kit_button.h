#pragma once

#include <QString>

class QColor;
class QPushButton;

namespace korvane {

// The kit's filled action button: white semibold text on `fill`, rounded, 44 px high, greyed
// while disabled. Its object name is `objectName`, or its text when none is given, so a test
// finds it by either.
struct KitButton
{
    static QPushButton *filled(const QString &text, const QColor &fill, const QString &objectName = {});
};

} // namespace korvane
