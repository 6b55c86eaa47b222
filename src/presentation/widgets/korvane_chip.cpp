#include "presentation/widgets/korvane_chip.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QPainter>

namespace korvane {

namespace {
constexpr int kChipPadH = 12;
constexpr int kChipHeight = 32;
} // namespace

KorvaneChip::KorvaneChip(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(KitText::font(AppTextStyle::labelMedium, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KorvaneChip::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(text()) + 2 * kChipPadH, kChipHeight };
}

void KorvaneChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill = isChecked() ? AppColors::primaryContainer : AppColors::pageBackground;
    if (isDown())
        fill = fill.darker(106);
    else if (m_hovered && isEnabled())
        fill = fill.darker(103);
    KitPainting::roundedBox(painter, rect(), 8, fill, AppColors::border);
    painter.setPen(isEnabled() ? AppColors::ink : AppColors::hint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void KorvaneChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KorvaneChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace korvane
