#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QToolButton;
class QWidget;

namespace korvane {

// The kit's line icons (resources/icons/<name>.svg), drawn in the colour the caller asks for.
// An unknown name gives an empty pixmap.
struct KitIcon
{
    static QPixmap pixmap(const QString &name, const QColor &color, int size, qreal dpr = 1.0);
    static QIcon icon(const QString &name, const QColor &color, int size);
    // The flat close button of sheets and full-screen forms: the close icon at 22 px in `color`,
    // named `objectName`, with `tip` as its tooltip.
    static QToolButton *closeButton(QWidget *parent,
                                    const QColor &color,
                                    const QString &objectName,
                                    const QString &tip);
    // The back arrow of a pushed screen's top bar: the arrow icon at 22 px in `color`, named
    // "back", with the tooltip "Geri".
    static QToolButton *backButton(QWidget *parent, const QColor &color);
};

} // namespace korvane
