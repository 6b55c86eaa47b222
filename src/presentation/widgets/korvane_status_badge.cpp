#include "presentation/widgets/korvane_status_badge.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane {

namespace {
constexpr int kPadH = 9;
constexpr int kPadV = 6;
} // namespace

KorvaneStatusBadge::KorvaneStatusBadge(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
{
    setFont(KitText::font(AppTextStyle::labelSmall, QFont::ExtraBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KorvaneStatusBadge::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

void KorvaneStatusBadge::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize KorvaneStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(m_label) + 2 * kPadH, metrics.height() + 2 * kPadV };
}

void KorvaneStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    KitPainting::roundedBox(painter, rect(), 6, AppColors::withOpacity(m_color, 0.10));
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace korvane
