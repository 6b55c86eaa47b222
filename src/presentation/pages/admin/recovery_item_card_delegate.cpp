/*
 * Draws a binned row as a card and turns mouse releases on its buttons into signals. Painting and
 * hit testing both start from the item rectangle and go through the same rectangle functions, so a
 * button reacts where it is drawn. Nothing is kept between calls: the texts are read through
 * RecoveryItemListModel's roles at paint time, and a click is reported as a row number, leaving
 * the action to whoever is connected.
 */
#include "presentation/pages/admin/recovery_item_card_delegate.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/admin/recovery_item_list_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvane {

namespace {

constexpr int kButtonWidth = 118;
constexpr int kButtonHeight = 34;

// Takes the gap off the item's lower edge, and one more pixel at the right and at the bottom. An
// item of 400 by 134 at the origin gives a card of 399 by 123, with right() 398 and bottom() 122.
QRect cardRect(const QRect &itemRect)
{
    return itemRect.adjusted(0, 0, -1, -RecoveryItemCardDelegate::kGap - 1);
}

// Centres icon and label as one group: 16 pixels of icon and 6 of space make the 22 added to the
// text width. A label 50 wide gives a group of 72 that starts 36 left of the centre. The painter's
// font and pen are left changed; the save and restore in paint() undo that.
void paintButton(QPainter *painter,
                 const QRect &rect,
                 const QString &icon,
                 const QString &label,
                 const QColor &color,
                 bool filled)
{
    KitPainting::roundedBox(*painter,
                            rect,
                            8,
                            filled ? color : AppColors::surface,
                            filled ? QColor() : AppColors::withOpacity(color, 0.45));
    const QColor ink = filled ? AppColors::onPrimary : color;
    const QFont font = KitText::font(AppTextStyle::labelLarge, QFont::Bold);
    painter->setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    const int x = rect.center().x() - (textWidth + 22) / 2;
    painter->drawPixmap(x,
                        rect.center().y() - 8,
                        KitIcon::pixmap(icon, ink, 16, painter->device()->devicePixelRatioF()));
    painter->setPen(ink);
    painter->drawText(QRect(x + 22, rect.top(), textWidth + 2, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      label);
}

} // namespace

// Counts back from the card's lower right corner. In a 400 by 134 item at the origin, x is 398 -
// 14 - 118 = 266 and y is 122 - 10 - 34 = 78.
QRect RecoveryItemCardDelegate::restoreButtonRect(const QRect &itemRect)
{
    const QRect card = cardRect(itemRect);
    return QRect(card.right() - 14 - kButtonWidth,
                 card.bottom() - 10 - kButtonHeight,
                 kButtonWidth,
                 kButtonHeight);
}

// Same height as the restore button, one button width and 10 pixels further left: x 266 becomes
// 138. The 10 pixels between them belong to neither button.
QRect RecoveryItemCardDelegate::purgeButtonRect(const QRect &itemRect)
{
    return restoreButtonRect(itemRect).translated(-kButtonWidth - 10, 0);
}

void RecoveryItemCardDelegate::paint(QPainter *painter,
                                     const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    // The half pixel inset puts the outline on pixel centres; on whole coordinates antialiasing
    // would spread a thin line over two pixels.
    KitPainting::roundedBox(*painter,
                            QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5),
                            12,
                            AppColors::surface,
                            AppColors::border);
    const QRect inner = card.adjusted(16, 12, -16, -12);

    const QString when = index.data(RecoveryItemListModel::DeletedAtRole).toString();
    const QFont small = KitText::font(AppTextStyle::bodySmall);
    // Measured before the title is laid out, because the title is elided to what the time leaves
    // over. Without a time the width is 0 and the title gets the whole line.
    const int whenWidth = when.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(when) + 12;
    const QFont titleFont = KitText::font(AppTextStyle::titleSmall, QFont::Bold);
    painter->setFont(titleFont);
    painter->setPen(AppColors::ink);
    const QRect titleRect(inner.left(), inner.top(), inner.width() - whenWidth, 22);
    painter->drawText(titleRect,
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(
                              index.data(RecoveryItemListModel::TitleRole).toString(),
                              Qt::ElideRight,
                              titleRect.width()));
    painter->setFont(small);
    painter->setPen(AppColors::muted);
    if (!when.isEmpty())
        painter->drawText(QRect(inner.right() - whenWidth, inner.top(), whenWidth, 22),
                          Qt::AlignRight | Qt::AlignVCenter,
                          when);
    painter->drawText(QRect(inner.left(), titleRect.bottom() + 4, inner.width(), 18),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(
                              index.data(RecoveryItemListModel::SubtitleRole).toString(),
                              Qt::ElideRight,
                              inner.width()));

    const QRect restore = restoreButtonRect(option.rect);
    painter->setPen(AppColors::border);
    // The texts hang from the card's top and the divider from the buttons at its bottom. At the
    // height of 134 the second line ends at y 54 and the divider lies at 78 - 9 = 69, so a lower
    // kCardHeight soon makes them collide.
    painter->drawLine(card.left() + 1, restore.top() - 9, card.right() - 1, restore.top() - 9);
    paintButton(painter,
                purgeButtonRect(option.rect),
                QStringLiteral("delete_forever"),
                QStringLiteral("Kalıcı Sil"),
                AppColors::error,
                false);
    paintButton(painter,
                restore,
                QStringLiteral("restore"),
                QStringLiteral("Kurtar"),
                AppColors::primary,
                true);
    painter->restore();
}

QSize RecoveryItemCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height includes the gap that cardRect() takes off again. The width of 1 is no card
    // width: painting and hit testing use the width of option.rect.
    return { 1, kCardHeight + kGap };
}

bool RecoveryItemCardDelegate::editorEvent(QEvent *event,
                                           QAbstractItemModel *,
                                           const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    // The cast below is valid only for mouse events, so this test has to come first. Acting on the
    // release gives one signal per click; false leaves the event unhandled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    if (restoreButtonRect(option.rect).contains(at)) {
        Q_EMIT restoreClicked(index.row());
        return true;
    }
    if (purgeButtonRect(option.rect).contains(at)) {
        Q_EMIT purgeClicked(index.row());
        return true;
    }
    return false;
}

} // namespace korvane
