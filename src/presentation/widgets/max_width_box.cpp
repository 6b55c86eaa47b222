#include "presentation/widgets/max_width_box.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace korvane {

MaxWidthBox::MaxWidthBox(QWidget *child, int maxWidth, QMargins padding, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(maxWidth)
    , m_padding(padding)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_child);
    updateMargins(width());
}

void MaxWidthBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMargins(event->size().width());
}

void MaxWidthBox::updateMargins(int width)
{
    // The padding lies inside the maximum width, as the body's padding inside its column.
    const int side = qMax(0, (width - m_maxWidth) / 2);
    layout()->setContentsMargins(
            m_padding.left() + side, m_padding.top(), m_padding.right() + side, m_padding.bottom());
}

} // namespace korvane
