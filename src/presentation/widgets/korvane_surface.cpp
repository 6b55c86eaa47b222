#include "presentation/widgets/korvane_surface.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

KorvaneSurface::KorvaneSurface(QWidget *child, QMargins padding, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setChild(child);
}

void KorvaneSurface::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child;
    m_child = child;
    if (m_child)
        layout()->addWidget(m_child);
}

void KorvaneSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    KitPainting::roundedBox(painter, rect(), 12, AppColors::surface, AppColors::border);
}

} // namespace korvane
