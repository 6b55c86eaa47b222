/*
 * Turns a product and its cart quantity into a painted card for the order wizard's product grid.
 * The look is worked out first as plain values (stock state, colours, texts, opacity), and
 * painting then only reads them, so the colour rules can be checked without a painter. Card
 * positions come from one static function of the cell rectangle, which lets other code place
 * widgets exactly where the painting left room. Shared drawing such as frame, badge and corner
 * button is delegated to ProductTilePainting.
 */
#include "presentation/pages/orders/order_wizard_product_card.h"

#include "domain/utils/number_formatting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace korvane {

namespace {

const QColor kWizardCardGreen { 0x16, 0xA3, 0x4A };
const QColor kWizardCardRed { 0xDC, 0x26, 0x26 };
const QColor kWizardCardYellow { 0xA1, 0x62, 0x07 };
// Lighter than the yellow used for the badge text; only the card border uses it.
const QColor kWizardCardYellowBorder { 0xEA, 0xB3, 0x08 };
const QColor kWizardCardGrey { 0xE2, 0xE8, 0xF0 };
const QColor kWizardCardInk { 0x0F, 0x17, 0x2A };
const QColor kWizardCardMuted { 0x64, 0x74, 0x8B };

} // namespace

OrderWizardProductCardLook::Stock OrderWizardProductCardLook::stockOf(const ProductEntity &product)
{
    return ProductTilePainting::stockOf(product.quantity.toDouble(), product.minStock.toDouble());
}

// A cart quantity of 0 or less counts as not in the cart.
OrderWizardProductCardLook OrderWizardProductCardLook::of(const ProductEntity &product,
                                                          double cartQuantity)
{
    OrderWizardProductCardLook look;
    look.stock = stockOf(product);
    // The plain upper-casing: "i" becomes "I", as the catalogue writes it everywhere else.
    look.category = product.category.toUpper();
    look.badgeText = ProductTilePainting::stockText(look.stock, product.quantity.toDouble());
    switch (look.stock) {
    case Stock::out:
        look.badgeInk = kWizardCardRed;
        look.border = kWizardCardRed;
        break;
    case Stock::low:
        look.badgeInk = kWizardCardYellow;
        look.border = kWizardCardYellowBorder;
        break;
    case Stock::normal:
        look.badgeInk = kWizardCardGreen;
        look.border = kWizardCardGrey;
        break;
    }
    // Derived from the ink picked above, so it has to come after the switch.
    look.badgeFill = ProductTilePainting::faded(look.badgeInk, 0.12);
    look.inCart = cartQuantity > 0;
    // Runs after the switch so that it overrides the stock border only. A low-stock product with 2
    // in the cart keeps its yellow badge but gets a green border.
    if (look.inCart)
        look.border = kWizardCardGreen;
    look.priceText = NumberFormatting::plainLira(product.price);
    look.opacity = look.stock == Stock::out ? 0.85 : 1.0;
    return look;
}

// The callback may be empty; painting then treats every product as not in the cart. Whatever it
// captures must stay alive as long as the delegate can paint.
OrderWizardProductCardDelegate::OrderWizardProductCardDelegate(CartQuantity cartQuantity,
                                                               QObject *parent)
    : QStyledItemDelegate(parent)
    , m_cartQuantity(std::move(cartQuantity))
{
}

// For a 200 by 245 cell at the origin, the card is 190 by 235 at (5, 5) and the inner area 166
// wide, from x 17 to 182 and y 17 to 227. QRect's right and bottom are the last pixel inside,
// hence the odd offsets: the stepper starts at 227 - 33 = 194 and, 34 high, ends exactly at 227.
OrderWizardProductCardDelegate::Geometry OrderWizardProductCardDelegate::geometry(const QRect &cell)
{
    Geometry g;
    g.card = cell.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
    const QRect inner = g.card.adjusted(12, 12, -12, -12);
    // Half the inner width plus 10, capped at 90: 166 / 2 + 10 = 93 gives 90, leaving the category
    // 166 - 90 - 6 = 70.
    const int badgeWidth = std::min(inner.width() / 2 + 10, 90);
    g.badge = QRect(inner.right() - badgeWidth + 1, inner.top(), badgeWidth, 22);
    g.category = QRect(inner.left(), inner.top(), inner.width() - badgeWidth - 6, 22);
    g.stepper = QRect(inner.left(), inner.bottom() - 33, inner.width(), 34);
    g.plus = QRect(inner.right() - 31, inner.bottom() - 31, 32, 32);
    g.price = QRect(inner.left(), g.stepper.top() - 30, inner.width(), 26);
    // The name takes what is left between badge and price: here from y 48, 164 - 38 - 14 = 112
    // high, ending 4 above the price. In a very low cell the height stops at 0 instead of turning
    // negative.
    g.name = QRect(inner.left(), g.badge.bottom() + 10, inner.width(),
                   std::max(0, g.price.top() - g.badge.bottom() - 14));
    return g;
}

void OrderWizardProductCardDelegate::paint(QPainter *painter,
                                           const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const ProductEntity *product
            = ProductTilePainting::productOrSpinner(*painter, option, index, kWizardCardGreen);
    // Leaves before the painter state is saved, so save and restore stay paired.
    if (!product)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The cart quantity is asked for on every paint and not cached, so a cart change shows only
    // once the view repaints the card.
    const OrderWizardProductCardLook look
            = OrderWizardProductCardLook::of(*product, m_cartQuantity ? m_cartQuantity(product->id) : 0);
    const Geometry g = geometry(option.rect);
    // Applies to everything drawn until the restore, so an out-of-stock card fades as a whole.
    painter->setOpacity(look.opacity);
    ProductTilePainting::frame(*painter,
                               g.card,
                               1.0,
                               look.inCart ? QColor(0xF0, 0xFD, 0xF4) : QColor(Qt::white),
                               look.border,
                               look.inCart ? 2.0 : 1.5,
                               option.state & QStyle::State_MouseOver
                                       ? ProductTilePainting::faded(kWizardCardGreen, 0.05)
                                       : QColor());
    ProductTilePainting::category(*painter, g.category, look.category, 11);
    ProductTilePainting::badge(*painter, g.badge, look.badgeText, look.badgeFill, look.badgeInk);

    // The name on two lines at most, the second cut with an ellipsis. Unlike the counter's
    // tiles it breaks where the text layout does and stays left-aligned, under a left price.
    const QFont nameFont = ProductTilePainting::font(14, QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(kWizardCardInk);
    {
        const QFontMetrics metrics(nameFont);
        QTextLayout layout(product->name, nameFont);
        layout.beginLayout();
        QStringList lines;
        int consumed = 0;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width must be set before the line's text length is read or the next line is
            // created, since it decides where the text breaks.
            line.setLineWidth(g.name.width());
            if (lines.size() == 1) {
                // Takes all the remaining text, not just what the layout fits on this line;
                // otherwise a longer name would end without an ellipsis.
                lines << metrics.elidedText(product->name.mid(line.textStart()), Qt::ElideRight,
                                            g.name.width());
                break;
            }
            // Trimming drops the space left at the break.
            lines << product->name.mid(line.textStart(), line.textLength()).trimmed();
            consumed = line.textStart() + line.textLength();
        }
        layout.endLayout();
        Q_UNUSED(consumed);
        const int lineHeight = metrics.height();
        for (int i = 0; i < lines.size(); ++i)
            painter->drawText(QRect(g.name.left(), g.name.top() + i * lineHeight, g.name.width(),
                                    lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }

    // Cut rather than shrunk as on the counter's tiles: here the price has the card's full width.
    painter->setFont(ProductTilePainting::font(17, QFont::Bold));
    painter->setPen(kWizardCardGreen);
    // The metrics come from the painter, so the price font has to be set before this call.
    painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(look.priceText, Qt::ElideRight,
                                                        g.price.width()));
    // In the cart this corner stays unpainted, because the plus rectangle lies inside the
    // stepper's.
    if (!look.inCart) {
        const bool out = look.stock == OrderWizardProductCardLook::Stock::out;
        ProductTilePainting::cornerButton(*painter,
                                          g.plus,
                                          out ? QColor(0xF1, 0xF5, 0xF9) : kWizardCardGreen,
                                          QStringLiteral("plus"),
                                          out ? kWizardCardMuted : QColor(Qt::white));
    }
    painter->restore();
}

QSize OrderWizardProductCardDelegate::sizeHint(const QStyleOptionViewItem &,
                                               const QModelIndex &) const
{
    // Same size for every item, whatever its content; geometry relies on the cell alone.
    return m_cell;
}

} // namespace korvane
