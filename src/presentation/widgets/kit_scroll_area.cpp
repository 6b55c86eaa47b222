#include "presentation/widgets/kit_scroll_area.h"

#include <QScrollArea>

namespace korvane {

QScrollArea *KitScrollArea::vertical(QWidget *body, const QColor &background, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QWidget *layer : { static_cast<QWidget *>(scroll->viewport()), body }) {
        QPalette palette = layer->palette();
        palette.setColor(QPalette::Window, background);
        layer->setPalette(palette);
        layer->setAutoFillBackground(true);
    }
    scroll->setWidget(body);
    return scroll;
}

} // namespace korvane
