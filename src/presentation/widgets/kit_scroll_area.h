#pragma once

#include <QColor>

class QScrollArea;
class QWidget;

namespace korvane {

// A frameless vertical scroll view over `body` on a plain background, for the scrolling parts
// of dialogs and sheets (a bare QScrollArea paints the window grey behind its content).
struct KitScrollArea
{
    static QScrollArea *
    vertical(QWidget *body, const QColor &background, QWidget *parent = nullptr);
};

} // namespace korvane
