#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvane {

// The kit's line icons (resources/icons/<name>.svg), drawn in the colour the caller asks for.
// An unknown name gives an empty pixmap.
struct KitIcon
{
    static QPixmap pixmap(const QString &name, const QColor &color, int size, qreal dpr = 1.0);
    static QIcon icon(const QString &name, const QColor &color, int size);
};

} // namespace korvane
