/*
 * Paints an audit event as a rounded card, taking its texts and colour from the list model's
 * roles. The layout is computed from the top down, each line placed from the bottom of the one
 * before, within a fixed row height that sizeHint() reports. A change to a height or gap in
 * paint() therefore has to fit the card height constant.
 */
#include "presentation/pages/admin/audit_event_card_delegate.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/admin/audit_event_list_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QPainter>

namespace korvane {

void AuditEventCardDelegate::paint(QPainter *painter,
                                   const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // Paired with restore() at the end: the view uses the same painter for the following rows, so
    // font, pen and render hint must not leak into them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The gap between cards is part of the row and is cut off at the bottom. A row of 114 pixels
    // at y 0 gives a card from 0.5 to 103.5; the half pixels centre the one-pixel border on the
    // pixel grid.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kGap - 0.5);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    KitPainting::roundedBox(*painter,
                            card,
                            12,
                            hovered ? AppColors::pageBackground : AppColors::surface,
                            AppColors::border);

    const QColor color = index.data(AuditEventListModel::ColorRole).value<QColor>();
    const QRect inner = card.toRect().adjusted(16, 12, -16, -12);

    // Type badge: the colour, faint, as fill and border; the text in the colour.
    const QFont badgeFont = KitText::font(AppTextStyle::labelSmall, QFont::Bold, 0.4);
    painter->setFont(badgeFont);
    const QString type = index.data(AuditEventListModel::TypeRole).toString();
    // Text width plus 8 pixels of padding on either side.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(type) + 16;
    const QRect badge(inner.left(), inner.top(), badgeWidth, 22);
    KitPainting::roundedBox(*painter,
                            badge,
                            6,
                            AppColors::withOpacity(color, 0.1),
                            AppColors::withOpacity(color, 0.35));
    painter->setPen(color);
    painter->drawText(badge, Qt::AlignCenter, type);

    const QFont small = KitText::font(AppTextStyle::bodySmall);
    painter->setFont(small);
    painter->setPen(AppColors::muted);
    // The time gets what the badge leaves free, less a gap of 12: 300 pixels inside and a badge of
    // 90 leave 198.
    painter->drawText(QRect(badge.right() + 12, inner.top(), inner.width() - badgeWidth - 12, 22),
                      Qt::AlignRight | Qt::AlignVCenter,
                      index.data(AuditEventListModel::TimeRole).toString());

    const QFont titleFont = KitText::font(AppTextStyle::titleSmall, QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(AppColors::ink);
    const QRect titleRect(inner.left(), badge.bottom() + 8, inner.width(), 22);
    painter->drawText(titleRect,
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(
                              index.data(AuditEventListModel::TitleRole).toString(),
                              Qt::ElideRight,
                              inner.width()));

    painter->setFont(small);
    const int metaTop = titleRect.bottom() + 6;
    const qreal dpr = painter->device()->devicePixelRatioF();
    int x = inner.left();
    // Draws an icon with its text and moves x on for the next pair. A text 60 pixels wide starts
    // at 18, after the 14-pixel icon and a gap of 4, and the next icon follows at 96.
    const auto meta = [&](const QString &icon, const QString &text) {
        painter->drawPixmap(x, metaTop + 2, KitIcon::pixmap(icon, AppColors::hint, 14, dpr));
        x += 18;
        const int w = QFontMetrics(small).horizontalAdvance(text);
        painter->setPen(AppColors::muted);
        painter->drawText(QRect(x, metaTop, w + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + 18;
    };
    meta(QStringLiteral("person"), index.data(AuditEventListModel::UserNameRole).toString());
    meta(QStringLiteral("device"), index.data(AuditEventListModel::DeviceRole).toString());
    painter->restore();
}

QSize AuditEventCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: the list gives each card its full width.
    return { 1, kCardHeight + kGap };
}

} // namespace korvane
