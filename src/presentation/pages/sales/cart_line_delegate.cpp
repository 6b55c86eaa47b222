#include "presentation/pages/sales/cart_line_delegate.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace korvane {

namespace {

const QColor cartLineMinus(0xDC, 0x26, 0x26);
const QColor cartLinePlus(0x11, 0x87, 0x5D);

void paintCartStepButton(QPainter *painter, const QRect &rect, const QColor &color, bool plus)
{
    QColor fill = color;
    fill.setAlphaF(0.08);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect.adjusted(4, 4, -4, -4), 8, 8);
    painter->setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPoint c = rect.center();
    painter->drawLine(c + QPoint(-7, 0), c + QPoint(7, 0));
    if (plus)
        painter->drawLine(c + QPoint(0, -7), c + QPoint(0, 7));
}

} // namespace

CartLineDelegate::Geometry CartLineDelegate::geometry(const QRect &cell, bool weighed)
{
    Geometry g;
    g.card = cell.adjusted(12, 4, -12, -4);
    const QRect inner = g.card.adjusted(14, 10, -10, -10);
    int controlsLeft = inner.right();
    if (weighed) {
        g.reweigh = QRect(inner.right() - 43, inner.center().y() - 21, 44, 44);
        controlsLeft = g.reweigh.left();
    } else {
        g.plus = QRect(inner.right() - 43, inner.center().y() - 21, 44, 44);
        g.quantity = QRect(g.plus.left() - 48, g.plus.top(), 48, 44);
        g.minus = QRect(g.quantity.left() - 44, g.plus.top(), 44, 44);
        controlsLeft = g.minus.left();
    }
    const int textRight = controlsLeft - 12;
    g.name = QRect(inner.left(), inner.top(), textRight - inner.left(), 40);
    g.details = QRect(inner.left(), inner.top() + 44, textRight - inner.left(), 20);
    return g;
}

void CartLineDelegate::setSwipe(const QString &id, int offset)
{
    m_swipeId = offset > 0 ? id : QString();
    m_swipeOffset = offset > 0 ? offset : 0;
}

void CartLineDelegate::paint(QPainter *painter,
                             const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const bool weighed = index.data(CartLineModel::WeighedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect cell = option.rect;
    if (!m_swipeId.isEmpty() && index.data(CartLineModel::IdRole).toString() == m_swipeId) {
        const QRect ground = geometry(cell, weighed).card;
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::error);
        painter->drawRoundedRect(ground, 12, 12);
        const QRect label(ground.right() - 90, ground.top(), 76, ground.height());
        painter->drawPixmap(QPoint(label.left(), label.center().y() - 11),
                            KitIcon::pixmap(QStringLiteral("trash"),
                                            Qt::white,
                                            22,
                                            painter->device()->devicePixelRatioF()));
        painter->setPen(Qt::white);
        painter->setFont(KitText::font(AppTextStyle::bodyLarge, QFont::Bold));
        painter->drawText(label.adjusted(28, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("Sil"));
        cell.translate(-m_swipeOffset, 0);
    }
    const Geometry g = geometry(cell, weighed);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(CartLineModel::HighlightColorRole).value<QColor>());
    painter->drawRoundedRect(g.card, 12, 12);

    QFont nameFont = KitText::font(AppTextStyle::bodyLarge, QFont::Bold);
    painter->setFont(nameFont);
    painter->setPen(AppColors::ink);
    const QFontMetrics nameMetrics(nameFont);
    // At most two lines; the second is cut with an ellipsis.
    const QString name = index.data(Qt::DisplayRole).toString();
    QString first = name;
    QString rest;
    if (nameMetrics.horizontalAdvance(name) > g.name.width()) {
        int cut = name.size();
        while (cut > 0 && nameMetrics.horizontalAdvance(name.left(cut)) > g.name.width())
            --cut;
        const int space = name.left(cut).lastIndexOf(u' ');
        if (space > 0)
            cut = space;
        first = name.left(cut);
        rest = nameMetrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, g.name.width());
    }
    painter->drawText(QRect(g.name.left(), g.name.top(), g.name.width(), 20),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      first);
    if (!rest.isEmpty())
        painter->drawText(QRect(g.name.left(), g.name.top() + 20, g.name.width(), 20),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          rest);

    painter->setFont(KitText::font(AppTextStyle::bodyMedium));
    painter->setPen(AppColors::muted);
    painter->drawText(g.details,
                      Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(CartLineModel::UnitPriceTextRole).toString()
                              + QStringLiteral(" × ")
                              + index.data(CartLineModel::QuantityTextRole).toString());
    painter->setFont(KitText::font(AppTextStyle::bodyLarge, QFont::Bold));
    painter->setPen(cartLinePlus);
    painter->drawText(g.details,
                      Qt::AlignRight | Qt::AlignVCenter,
                      index.data(CartLineModel::LineTotalTextRole).toString());

    if (weighed) {
        const QPixmap icon = KitIcon::pixmap(QStringLiteral("scale"),
                                             AppColors::primary,
                                             24,
                                             painter->device()->devicePixelRatioF());
        painter->drawPixmap(g.reweigh.center() - QPoint(12, 12), icon);
    } else {
        painter->setPen(QPen(AppColors::border, 1));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(g.minus.united(g.plus).adjusted(0, 0, -1, -1), 10, 10);
        paintCartStepButton(painter, g.minus, cartLineMinus, false);
        paintCartStepButton(painter, g.plus, cartLinePlus, true);
        painter->setFont(KitText::font(AppTextStyle::bodyLarge, QFont::Bold));
        painter->setPen(AppColors::ink);
        painter->drawText(
                g.quantity, Qt::AlignCenter, index.data(CartLineModel::StepperTextRole).toString());
    }
    painter->restore();
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The list stretches a line to its own width.
    return { 0, kLineHeight };
}

bool CartLineDelegate::helpEvent(QHelpEvent *event,
                                 QAbstractItemView *view,
                                 const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.data(CartLineModel::WeighedRole).toBool()
        && geometry(option.rect, true).reweigh.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Yeniden tart"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool CartLineDelegate::editorEvent(QEvent *event,
                                   QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool weighed = index.data(CartLineModel::WeighedRole).toBool();
    const Geometry g = geometry(option.rect, weighed);
    const QPoint at = mouse->position().toPoint();
    const QString id = index.data(CartLineModel::IdRole).toString();
    if (weighed ? g.reweigh.contains(at) : g.plus.contains(at))
        Q_EMIT incrementClicked(id);
    else if (!weighed && g.minus.contains(at))
        Q_EMIT decrementClicked(id);
    else if (!weighed && g.quantity.contains(at))
        Q_EMIT quantityClicked(id);
    else
        return false;
    return true;
}

} // namespace korvane
