#include "presentation/widgets/ios_divider.h"

#include "config/theme/app_colors.h"

#include <QPainter>

namespace korvane {

IOSDivider::IOSDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IOSDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(kIndent, 0, width() - kIndent, 0.5), AppColors::border);
}

} // namespace korvane
