#pragma once

#include <QSize>
#include <QString>

class QImage;
class QWidget;

namespace korvane::test {

// The folder screenshots go to: $KORVANE_SCREENSHOT_DIR when set, else "korvane-screenshots" in
// the temporary folder. Created when missing.
QString screenshotDir();

// Lays `widget` out offscreen at `size` (shown, events processed; the tests run transitions at
// zero length, so nothing is left moving), grabs it and writes <screenshotDir>/<name>.png.
// Returns the grabbed image; the file path is screenshotDir() + "/" + name + ".png".
QImage grabToPng(QWidget *widget, QSize size, const QString &name);

} // namespace korvane::test
