#include "presentation/pages/sales/cart_line_delegate.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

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

QRect stepperFrame(const CartLineDelegate::Geometry &g)
{
    return g.minus.united(g.plus);
}

// The frame, with the antialiased edge its pen puts just outside it, and both buttons.
void paintStepperShapes(QPainter *painter, const CartLineDelegate::Geometry &g)
{
    painter->setPen(QPen(AppColors::border, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(stepperFrame(g).adjusted(0, 0, -1, -1), 10, 10);
    paintCartStepButton(painter, g.minus, cartLineMinus, false);
    paintCartStepButton(painter, g.plus, cartLinePlus, true);
}

// The stepper's frame pen reaches a pixel beyond it; the copy takes a little more card.
constexpr int kStepperMargin = 2;

// Where the copy of the stepper lands on whole device pixels at a whole device pixel ratio, it is
// the same pixels as drawing it there; elsewhere (a fractional ratio, a rotated or scaled
// painter, a device that is no image) it is drawn.
bool copiesPixelForPixel(QPainter *painter, const QRect &target, qreal dpr)
{
    const QPaintDevice *device
            = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || dpr != std::floor(dpr)
        || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr)
        return false;
    const QPointF at = t.map(QPointF(target.topLeft()));
    return at.x() == std::floor(at.x()) && at.y() == std::floor(at.y());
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

const CartLineDelegate::LineTexts &CartLineDelegate::textsOf(const QModelIndex &index,
                                                             const Geometry &g,
                                                             const QFont &boldFont,
                                                             const QFont &bodyFont,
                                                             bool weighed) const
{
    const QString id = index.data(CartLineModel::IdRole).toString();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString details = index.data(CartLineModel::UnitPriceTextRole).toString()
            + QStringLiteral(" × ") + index.data(CartLineModel::QuantityTextRole).toString();
    const QString total = index.data(CartLineModel::LineTotalTextRole).toString();
    const QString stepper
            = weighed ? QString() : index.data(CartLineModel::StepperTextRole).toString();
    auto it = m_texts.find(id);
    if (it == m_texts.end()) {
        // Lines that left the cart leave their texts behind; a cart rarely holds this many.
        if (m_texts.size() > index.model()->rowCount() + 32)
            m_texts.clear();
        it = m_texts.insert(id, {});
    }
    LineTexts &t = *it;
    if (t.name != name || t.nameWidth != g.name.width() || t.first.font() != boldFont) {
        const QFontMetrics nameMetrics(boldFont);
        // At most two lines; the second is cut with an ellipsis.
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
        t.name = name;
        t.nameWidth = g.name.width();
        t.first = LaidOutText(first, boldFont);
        t.rest = LaidOutText(rest, boldFont);
    }
    if (t.details != details || t.detailsText.font() != bodyFont) {
        t.details = details;
        t.detailsText = LaidOutText(details, bodyFont);
    }
    if (t.total != total || t.totalText.font() != boldFont) {
        t.total = total;
        t.totalText = LaidOutText(total, boldFont);
    }
    if (t.stepper != stepper || t.stepperText.font() != boldFont) {
        t.stepper = stepper;
        t.stepperText = LaidOutText(stepper, boldFont);
    }
    return t;
}

void CartLineDelegate::paintStepper(QPainter *painter, const Geometry &g, const QColor &card) const
{
    const QRect target = stepperFrame(g).adjusted(
            -kStepperMargin, -kStepperMargin, kStepperMargin, kStepperMargin);
    const qreal dpr = painter->device()->devicePixelRatio();
    // A card rests in one colour and starts its glow in another; the colours in between pass
    // with the frames and are drawn.
    const int slot = card == CartLineModel::kHighlightEnd ? 0
            : card == CartLineModel::kHighlightStart      ? 1
                                                          : -1;
    if (slot < 0 || !copiesPixelForPixel(painter, target, dpr)) {
        paintStepperShapes(painter, g);
        return;
    }
    const auto *device = static_cast<const QImage *>(painter->paintEngine()->paintDevice());
    const QSize pixels = target.size() * dpr;
    QImage &image = m_stepper[slot];
    if (image.size() != pixels || image.format() != device->format()
        || image.devicePixelRatio() != dpr) {
        image = QImage(pixels, device->format());
        image.setDevicePixelRatio(dpr);
        image.fill(card);
        QPainter copy(&image);
        copy.setRenderHint(QPainter::Antialiasing);
        Geometry local = g;
        for (QRect *part : { &local.minus, &local.quantity, &local.plus })
            part->translate(-target.topLeft());
        paintStepperShapes(&copy, local);
    }
    painter->drawImage(target.topLeft(), image);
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
    const QColor card = index.data(CartLineModel::HighlightColorRole).value<QColor>();
    painter->setPen(Qt::NoPen);
    painter->setBrush(card);
    painter->drawRoundedRect(g.card, 12, 12);

    // The fonts as the painter holds them, resolved for its device: what the texts are shaped in.
    painter->setFont(KitText::font(AppTextStyle::bodyMedium));
    const QFont bodyFont = painter->font();
    painter->setFont(KitText::font(AppTextStyle::bodyLarge, QFont::Bold));
    const QFont boldFont = painter->font();
    const LineTexts &texts = textsOf(index, g, boldFont, bodyFont, weighed);

    painter->setPen(AppColors::ink);
    texts.first.draw(painter,
                     QRect(g.name.left(), g.name.top(), g.name.width(), 20),
                     Qt::AlignLeft | Qt::AlignVCenter);
    texts.rest.draw(painter,
                    QRect(g.name.left(), g.name.top() + 20, g.name.width(), 20),
                    Qt::AlignLeft | Qt::AlignVCenter);

    painter->setFont(bodyFont);
    painter->setPen(AppColors::muted);
    texts.detailsText.draw(painter, g.details, Qt::AlignLeft | Qt::AlignVCenter);
    painter->setFont(boldFont);
    painter->setPen(cartLinePlus);
    texts.totalText.draw(painter, g.details, Qt::AlignRight | Qt::AlignVCenter);

    if (weighed) {
        const QPixmap icon = KitIcon::pixmap(QStringLiteral("scale"),
                                             AppColors::primary,
                                             24,
                                             painter->device()->devicePixelRatioF());
        painter->drawPixmap(g.reweigh.center() - QPoint(12, 12), icon);
    } else {
        paintStepper(painter, g, card);
        painter->setPen(AppColors::ink);
        texts.stepperText.draw(painter, g.quantity, Qt::AlignCenter);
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
