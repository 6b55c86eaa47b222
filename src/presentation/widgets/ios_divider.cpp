#include "presentation/widgets/ios_divider.h"

#include "config/theme/app_colors.h"

#include <QPainter>

namespace korvane {

IOSDivider::IOSDivider(QWidget *parent, int indent)
    : QWidget(parent)
    , m_indent(indent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IOSDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(m_indent, 0, width() - m_indent, 0.5), AppColors::border);
}

} // namespace korvane
