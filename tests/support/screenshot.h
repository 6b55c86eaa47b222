#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace korvane::test {

// Saves what `widget` shows as `<name>.png` in the folder KORVANE_SCREENSHOT_DIR names (the
// build's "screenshots" folder otherwise), so a change to a screen can be looked at. Answers the
// file's path; empty when it could not be written.
inline QString saveScreenshot(QWidget &widget, const QString &name)
{
    QString folder = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::current().filePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget.grab().save(path) ? path : QString();
}

} // namespace korvane::test
