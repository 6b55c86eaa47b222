/*
 * Turns a product into a finished card in three steps: CatalogCardLook::of settles the texts and
 * colours, geometry() places the parts in the cell, and paint() draws them through the shared tile
 * painting helpers. The look is needed by the geometry too, because the badge is as wide as its
 * text and the category gets what is left. Look and geometry are worked out afresh on each paint;
 * the delegate itself stores just the cell size.
 */
#include "presentation/pages/sales/catalogue_card_delegate.h"

#include "config/turkish_normalization.h"
#include "presentation/widgets/product_image_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

namespace {

// These two match kCatalogGreen and kCatalogInk in catalogue_panel.cpp, so a change of shade has
// to be made in both places.
const QColor kCatalogCardGreen { 0x11, 0x87, 0x5D };
const QColor kCatalogCardInk { 0x0F, 0x17, 0x2A };

} // namespace

QString CatalogCardLook::formatPrice(double price, bool weighed)
{
    // A whole price drops its decimals and other prices are rounded to two: 12.0 gives "₺12", 12.5
    // gives "₺12.50", and 12.999, which is not whole, gives "₺13.00". QString::number ignores the
    // locale, so the decimal sign is a point and thousands are not grouped.
    const bool whole = std::trunc(price) == price;
    return QStringLiteral("₺") + QString::number(price, 'f', whole ? 0 : 2)
            + (weighed ? QStringLiteral("/kg") : QString());
}

CatalogCardLook CatalogCardLook::of(const ProductEntity &product)
{
    CatalogCardLook look;
    const double quantity = product.quantity.toDouble();
    look.stock = ProductTilePainting::stockOf(quantity, kLowStockBound);
    look.badgeText = ProductTilePainting::stockText(look.stock, quantity);
    // Turkish capitals pair "i" with "İ", where QString::toUpper would give "I".
    look.category = TurkishNormalization::toTurkishUpperCase(product.category);
    look.priceText = formatPrice(product.price, product.isWeighed());
    look.blocked = look.stock == Stock::out;
    const auto colour
            = [&look](QColor badgeFill, QColor badgeInk, QColor cardFill, QColor cardBorder) {
                  look.badgeFill = badgeFill;
                  look.badgeInk = badgeInk;
                  look.cardFill = cardFill;
                  look.cardBorder = cardBorder;
              };
    // Each state sets all four colours together. There is no default branch, so a new state needs
    // its own case here; without one its card would keep invalid colours.
    switch (look.stock) {
    case Stock::out:
        colour(QColor(0xFE, 0xE2, 0xE2),
               QColor(0xDC, 0x26, 0x26),
               QColor(0xFF, 0xF5, 0xF5),
               ProductTilePainting::faded(QColor(0xFC, 0xA5, 0xA5), 0.55));
        break;
    case Stock::low:
        colour(QColor(0xFE, 0xF9, 0xC3),
               QColor(0x85, 0x4D, 0x0E),
               QColor(0xFF, 0xFD, 0xF5),
               ProductTilePainting::faded(QColor(0xEA, 0xB3, 0x08), 0.55));
        break;
    case Stock::normal:
        colour(QColor(0xE9, 0xF6, 0xEF),
               QColor(0x08, 0x6B, 0x48),
               QColor(Qt::white),
               QColor(0xE2, 0xE8, 0xF0));
        break;
    }
    // This comes after the stock text was set and replaces just the words. The colours still
    // follow the stock, so a weighed product at 0 shows "⚖ kg" in the red of an out of stock card.
    if (product.isWeighed())
        look.badgeText = QStringLiteral("⚖ kg");
    return look;
}

CatalogProductCardDelegate::Geometry
CatalogProductCardDelegate::geometry(const QRect &cell, const ProductEntity &product)
{
    Geometry g;
    const int half = kGap / 2;
    // The right and bottom take the remainder of the gap, so an odd gap still adds up: 11 would
    // split into 5 and 6. With a gap of 10, a 200 x 266 cell at the origin holds a card of 190 x
    // 256, starting at 5,5.
    g.card = cell.adjusted(half, half, -(kGap - half), -(kGap - half));
    g.compact = g.card.width() < kCompactBelow;
    const int padding = g.compact ? 9 : 11;
    const int gap = g.compact ? 5 : 8;
    const int picture = g.compact ? 46 : 72;
    const QRect inner = g.card.adjusted(padding, padding, -padding, -padding);

    const QFontMetrics badgeMetrics(ProductTilePainting::badgeFont());
    // The badge fits its text plus 14 pixels but stops at half the inner width plus 10, so a long
    // text cannot push the category out. In the 190 pixel card the inner width is 190 - 22 = 168
    // and the cap is 94.
    const int badgeWidth = std::min(inner.width() / 2 + 10,
                                    badgeMetrics.horizontalAdvance(CatalogCardLook::of(product).badgeText)
                                            + 14);
    // QRect::right() is left + width - 1, hence the + 1 that puts the badge flush with the inner
    // edge. With right() at 183 and a width of 94 it starts at 90 and ends at 183.
    g.badge = QRect(inner.right() - badgeWidth + 1, inner.top(), badgeWidth, 20);
    g.category = QRect(inner.left(), inner.top(), g.badge.left() - 6 - inner.left(), 20);
    // The centre of an even width is rounded down, and the + 1 makes up for it: for an inner span
    // of 16 to 183 the centre is 99, so a 72 pixel picture covers 64 to 135 with 48 pixels free on
    // both sides.
    g.picture = QRect(inner.center().x() - picture / 2 + 1, g.badge.bottom() + 1 + gap, picture,
                      picture);
    g.plus = QRect(inner.right() - 31, inner.bottom() - 31, 32, 32);
    g.price = QRect(inner.left(), g.plus.top(), g.plus.left() - 6 - inner.left(), 32);
    // The name gets whatever height is left between the picture and the plus square, which are
    // placed first. In a very short cell that difference turns negative, so it is held at 0.
    const int nameTop = g.picture.bottom() + 1 + gap;
    const int nameBottom = g.plus.top() - (g.compact ? 5 : 10);
    g.name = QRect(inner.left(), nameTop, inner.width(), std::max(0, nameBottom - nameTop));
    return g;
}

QSize CatalogProductCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cell;
}

void CatalogProductCardDelegate::paint(QPainter *painter,
                                       const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const ProductEntity *product
            = ProductTilePainting::productOrSpinner(*painter, option, index, kCatalogCardGreen);
    // No product means there is no card to draw for this row. The return comes before save(), so
    // the painter's state stack stays balanced.
    if (!product)
        return;
    // The view goes on using the same painter for other cells, so the font, pen and render hint
    // set below must be undone by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const CatalogCardLook look = CatalogCardLook::of(*product);
    const Geometry g = geometry(option.rect, *product);
    ProductTilePainting::frame(*painter,
                               g.card,
                               0.5,
                               look.cardFill,
                               look.cardBorder,
                               1.0,
                               option.state & (QStyle::State_MouseOver | QStyle::State_Sunken)
                                       ? ProductTilePainting::faded(kCatalogCardGreen, 0.06)
                                       : QColor());
    ProductTilePainting::category(*painter, g.category, look.category, g.compact ? 10 : 11);
    ProductTilePainting::badge(*painter, g.badge, look.badgeText, look.badgeFill, look.badgeInk);

    ProductImagePainter::paint(*painter, g.picture, product->imageUrl, product->id, 10.0);

    const QFont nameFont = ProductTilePainting::font(g.compact ? 13 : 14, QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(kCatalogCardInk);
    {
        // Two lines at most, the second cut with an ellipsis: whole words, centred under the
        // picture, where the wizard's tiles break as the text layout does and keep to the left.
        const QFontMetrics metrics(nameFont);
        // Empty parts are skipped, so a run of spaces counts as one when the lines are put
        // together.
        const QStringList words = product->name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString first;
        int used = 0;
        for (; used < words.size(); ++used) {
            const QString tried = first.isEmpty() ? words[used] : first + u' ' + words[used];
            // Words are added while the line still fits. The first word is taken even when it is
            // too wide, otherwise the line would stay empty; it is then cut by elidedText. For a
            // width of 100, words of 60, 30 and 50 with spaces of 4 give 94 for the first two, and
            // the third moves to the second line.
            if (metrics.horizontalAdvance(tried) > g.name.width() && !first.isEmpty())
                break;
            first = tried;
        }
        QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
        const int line = metrics.height();
        if (!rest.isEmpty() && g.name.height() < 2 * line) {
            // Room for one line only: the whole name is cut there.
            first = product->name;
            rest.clear();
        }
        const int lines = rest.isEmpty() ? 1 : 2;
        // The lines are centred as a block: two lines of 17 in a height of 84 start 25 below the
        // top. When the text is taller than the rectangle, it starts at the top edge instead of
        // above it.
        const int top = g.name.top() + std::max(0, (g.name.height() - lines * line) / 2);
        painter->drawText(QRect(g.name.left(), top, g.name.width(), line),
                          Qt::AlignHCenter | Qt::AlignVCenter,
                          metrics.elidedText(first, Qt::ElideRight, g.name.width()));
        if (!rest.isEmpty())
            painter->drawText(QRect(g.name.left(), top + line, g.name.width(), line),
                              Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(rest, Qt::ElideRight, g.name.width()));
    }

    // The price shrinks until it fits on its one line.
    int priceSize = g.compact ? 15 : 17;
    QFont priceFont = ProductTilePainting::font(priceSize, QFont::Bold);
    // Each round measures the text again in a font one step smaller. The loop ends at size 8 even
    // if the price is still too wide, so it cannot run on.
    while (priceSize > 8 && QFontMetrics(priceFont).horizontalAdvance(look.priceText) > g.price.width())
        priceFont = ProductTilePainting::font(--priceSize, QFont::Bold);
    painter->setFont(priceFont);
    painter->setPen(kCatalogCardGreen);
    painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter, look.priceText);

    ProductTilePainting::cornerButton(*painter,
                                      g.plus,
                                      look.blocked ? QColor(0xF5, 0xF5, 0xF5) : kCatalogCardGreen,
                                      look.blocked ? QStringLiteral("block")
                                                   : QStringLiteral("plus"),
                                      look.blocked ? QColor(0xBD, 0xBD, 0xBD) : QColor(Qt::white));
    painter->restore();
}

} // namespace korvane
