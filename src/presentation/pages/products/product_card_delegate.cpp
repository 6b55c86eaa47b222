/*
 * Draws product cards directly into the view's cells and takes the clicks that land on their
 * controls. geometry() supplies the boxes for painting, hit testing and event handling alike, so a
 * change there moves the picture and the click areas together. Label mode and selection are not
 * stored: callbacks are asked when a cell is painted, and label mode again when a click is tested.
 * A row for which the model has no product is drawn as a progress ring and takes no clicks.
 */
#include "presentation/pages/products/product_card_delegate.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/products/product_stock_status.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/product_image_painter.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace korvane {

namespace {

const QColor kSelectedFill { 0xDC, 0xFC, 0xE7 };
const QColor kTagFill { 0xF1, 0xF4, 0xF2 };

// paint() measures and draws the name with the font from this one function, so the elided text
// fits its box; the brand line, tag, price and badge work the same way with theirs.
QFont nameFont()
{
    return AppTypography::make(AppTypography::textFamily(), 14, QFont::Bold);
}
QFont lineFont()
{
    return AppTypography::make(AppTypography::textFamily(), 12, QFont::Normal);
}
QFont tagFont()
{
    return AppTypography::make(AppTypography::textFamily(), 10, QFont::DemiBold);
}
QFont priceFont()
{
    return AppTypography::make(AppTypography::textFamily(), 14, QFont::Bold);
}
QFont badgeFont()
{
    return AppTypography::make(AppTypography::textFamily(), 11, QFont::DemiBold);
}
QFont quantityFont()
{
    return AppTypography::make(AppTypography::textFamily(), 12, QFont::DemiBold);
}

// QString::number() ignores the locale, so 1234.5 becomes "₺1234.50", with a point and no
// grouping.
QString priceText(double price)
{
    return QStringLiteral("₺") + QString::number(price, 'f', 2);
}

} // namespace

ProductCardDelegate::ProductCardDelegate(std::function<bool()> labelMode,
                                         std::function<bool(const QString &)> isSelected,
                                         QObject *parent)
    : QStyledItemDelegate(parent)
    , m_labelMode(std::move(labelMode))
    , m_isSelected(std::move(isSelected))
{ }

// For a cell 400 wide and 108 high at the origin with gap 12, the card starts at (6, 6) and is 388
// by 96. The picture then starts at x 24 and the text at x 80, 179 wide. Label mode puts the
// checkbox at x 24 and moves picture and text 30 to the right, which narrows the text to 149; the
// right column stays where it is.
ProductCardDelegate::Geometry
ProductCardDelegate::geometry(const QRect &cell, int gap, bool labelMode)
{
    Geometry g;
    const int half = gap / 2;
    // An odd gap is split unevenly but loses nothing: 11 gives 5 on the left and top and 6 on the
    // right and bottom, so neighbouring cards are still 11 apart.
    g.card = cell.adjusted(half, half, -(gap - half), -(gap - half));
    const QRect &c = g.card;
    g.stockBar = QRect(c.left() + 6, c.top() + 14, 4, c.height() - 28);
    int x = c.left() + 18;
    if (labelMode) {
        g.checkbox = QRect(x, c.center().y() - 10, 20, 20);
        x += 30;
    }
    g.image = QRect(x, c.center().y() - 22, 44, 44);
    x += 44 + 12;
    // QRect::right() is the last column inside the rectangle, not the one after it. That is why
    // the boxes below start at right - columnWidth + 1: they then end exactly on this column.
    const int right = c.right() - 13;
    const int columnWidth = 112;
    g.priceTag = QRect(right - columnWidth + 1, c.top() + 12, columnWidth, 26);
    g.badge = QRect(right - columnWidth + 1, c.top() + 42, columnWidth, 20);
    g.quantity = QRect(right - columnWidth + 1, c.top() + 64, columnWidth, 18);
    // A narrow cell could make the width negative, so it stops at 0.
    g.text = QRect(x, c.top() + 12, qMax(0, g.priceTag.left() - 10 - x), c.height() - 24);
    return g;
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The cell's height includes the gap that geometry() takes off again: 96 + 12 gives 108, which
    // leaves a card of 96.
    return { option.rect.width(), kCardHeight + m_gap };
}

void ProductCardDelegate::paint(QPainter *painter,
                                const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The cast gives null for a model of another class, a proxy included, and its rows are then
    // painted as progress rows.
    const auto *model = qobject_cast<const ProductListModel *>(index.model());
    const ProductEntity *product = model ? model->productAt(index.row()) : nullptr;
    // The view uses one painter for many cells, so each way out of this method has to restore it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!product) {
        // The progress row: a ring in the brand colour, centred.
        const QRect ring(option.rect.center() - QPoint(12, 12), QSize(24, 24));
        painter->setPen(QPen(AppColors::primaryContainer, 3));
        painter->drawEllipse(ring);
        painter->setPen(QPen(AppColors::primary, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc starts at twelve o'clock and runs 100 degrees clockwise.
        painter->drawArc(ring, 90 * 16, -100 * 16);
        painter->restore();
        return;
    }

    // An empty callback counts as "no". Selection is asked only in label mode, so a selected
    // product looks ordinary outside it.
    const bool labelMode = m_labelMode && m_labelMode();
    const bool selected = labelMode && m_isSelected && m_isSelected(product->id);
    const Geometry g = geometry(option.rect, m_gap, labelMode);
    const ProductStockStatus stock = ProductStockStatus::of(*product);

    if (selected)
        KitPainting::roundedBox(*painter, g.card, 12, kSelectedFill, AppColors::primary, 2);
    else
        KitPainting::roundedBox(*painter, g.card, 12, AppColors::surface, AppColors::border, 1);
    KitPainting::roundedBox(*painter, g.stockBar, 2, stock.color);

    if (labelMode) {
        if (selected) {
            KitPainting::roundedBox(*painter, g.checkbox, 4, AppColors::primary);
            painter->drawPixmap(g.checkbox.adjusted(2, 2, -2, -2),
                                KitIcon::pixmap(QStringLiteral("check"),
                                                AppColors::onPrimary,
                                                16,
                                                painter->device()->devicePixelRatioF()));
        } else {
            KitPainting::roundedBox(*painter,
                                    g.checkbox.adjusted(1, 1, -1, -1),
                                    4,
                                    AppColors::surface,
                                    AppColors::hint,
                                    2);
        }
    }

    ProductImagePainter::paint(*painter, g.image, product->imageUrl, product->id, 8);

    // Name, then brand (or category), then the category tag when a brand is shown.
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics lineMetrics(lineFont());
    const bool hasBrand = !product->brand.trimmed().isEmpty();
    // The 22 is the 4 below the second line plus the tag's height of 18, and must change together
    // with those numbers further down.
    const int blockHeight = nameMetrics.height() + 2 + lineMetrics.height() + (hasBrand ? 22 : 0);
    // Centres the block in the text box; a block taller than the box starts at its top rather than
    // above the card.
    int y = g.text.top() + qMax(0, (g.text.height() - blockHeight) / 2);
    painter->setFont(nameFont());
    painter->setPen(AppColors::ink);
    painter->drawText(QRect(g.text.left(), y, g.text.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(product->name, Qt::ElideRight, g.text.width()));
    y += nameMetrics.height() + 2;
    painter->setFont(lineFont());
    painter->setPen(AppColors::muted);
    // A brand of blanks counts as none. The category then moves up to this line and no tag is
    // drawn, so it is not shown twice.
    const QString second = hasBrand ? product->brand : product->category;
    painter->drawText(QRect(g.text.left(), y, g.text.width(), lineMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      lineMetrics.elidedText(second, Qt::ElideRight, g.text.width()));
    y += lineMetrics.height() + 4;
    if (hasBrand && !product->category.isEmpty()) {
        const QFontMetrics tagMetrics(tagFont());
        // The tag has 6 of padding on each side, taken off before eliding so that the finished tag
        // stays within the text width.
        const QString tag = tagMetrics.elidedText(
                product->category, Qt::ElideRight, qMax(0, g.text.width() - 12));
        const QRect tagRect(g.text.left(), y, tagMetrics.horizontalAdvance(tag) + 12, 18);
        KitPainting::roundedBox(*painter, tagRect, 5, kTagFill);
        painter->setFont(tagFont());
        painter->setPen(AppColors::muted);
        painter->drawText(tagRect, Qt::AlignCenter, tag);
    }

    // The price tag, right-aligned, with its pencil.
    const QString price = priceText(product->price);
    const QFontMetrics priceMetrics(priceFont());
    // The sum is left padding 10, pencil 12, space 6 and right padding 10. A price 50 wide gives a
    // tag of 88: text from 10 to 59, pencil from 66 to 77, then 10 columns of padding. The offsets
    // -28 and -21 below follow from these numbers.
    const int tagWidth = priceMetrics.horizontalAdvance(price) + 10 + 12 + 6 + 10;
    // The tag grows leftwards from a fixed right edge. Clicks are tested against the whole of
    // g.priceTag, so a short price has a click area wider than its tag.
    const QRect tagRect(
            g.priceTag.right() - tagWidth + 1, g.priceTag.top(), tagWidth, g.priceTag.height());
    KitPainting::roundedBox(*painter, tagRect, 8, AppColors::primaryContainer);
    painter->setFont(priceFont());
    painter->setPen(AppColors::onPrimaryContainer);
    painter->drawText(tagRect.adjusted(10, 0, -28, 0), Qt::AlignLeft | Qt::AlignVCenter, price);
    painter->drawPixmap(tagRect.right() - 21,
                        tagRect.center().y() - 6,
                        KitIcon::pixmap(QStringLiteral("pencil"),
                                        AppColors::onPrimaryContainer,
                                        12,
                                        painter->device()->devicePixelRatioF()));

    const QFontMetrics badgeMetrics(badgeFont());
    // The label gets 8 of padding on each side, and the badge keeps its right edge in line with
    // the price tag.
    const int badgeWidth = badgeMetrics.horizontalAdvance(stock.label) + 16;
    const QRect badgeRect(
            g.badge.right() - badgeWidth + 1, g.badge.top(), badgeWidth, g.badge.height());
    KitPainting::roundedBox(*painter, badgeRect, 6, stock.background);
    painter->setFont(badgeFont());
    painter->setPen(stock.color);
    painter->drawText(badgeRect, Qt::AlignCenter, stock.label);

    painter->setFont(quantityFont());
    painter->setPen(stock.kind == ProductStockStatus::Kind::outOfStock ? AppColors::error
                                                                       : AppColors::ink);
    painter->drawText(g.quantity,
                      Qt::AlignRight | Qt::AlignVCenter,
                      product->formattedQuantity() + u' ' + product->unit);
    painter->restore();
}

// Press, double click and release of the left button on a control are all taken, but only the
// release emits a signal, so a press alone reports nothing. Other events return false and are left
// to the view.
bool ProductCardDelegate::editorEvent(QEvent *event,
                                      QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const auto *products = qobject_cast<const ProductListModel *>(model);
    if (!products || !products->productAt(index.row()))
        return false;
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    // The cast is valid only because the type test above has let nothing but mouse events through.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (!isOnControl(option.rect, at))
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        // isOnControl() has already accepted the point, so a point outside the price tag must be
        // on the checkbox or its margin.
        if (geometry(option.rect, m_gap, m_labelMode && m_labelMode()).priceTag.contains(at))
            Q_EMIT priceTapped(index);
        else
            Q_EMIT checkboxToggled(index);
    }
    return true;
}

// The margin of 6 turns the 20 wide checkbox into a target 32 wide. The label mode test is needed
// because the checkbox is otherwise a null rectangle, which the margin would grow into a real one
// from -6 to 5 around the origin.
bool ProductCardDelegate::isOnControl(const QRect &cell, const QPoint &at) const
{
    const bool labelMode = m_labelMode && m_labelMode();
    const Geometry g = geometry(cell, m_gap, labelMode);
    return g.priceTag.contains(at) || (labelMode && g.checkbox.adjusted(-6, -6, 6, 6).contains(at));
}

} // namespace korvane
