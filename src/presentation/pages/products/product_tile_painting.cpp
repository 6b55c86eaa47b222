/*
 * Paints the shared parts of a product tile with a painter lent by the grid's delegate. A delegate
 * first calls productOrSpinner, stops on null, and then draws the frame before the text, badge and
 * button, since each part paints over what is already there. Stock state and wording are worked
 * out apart from the painting, so a grid can choose its colours between the two. The text helpers
 * leave their font and pen set on the painter.
 */
#include "presentation/pages/products/product_tile_painting.h"

#include "config/theme/app_typography.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace korvane {

namespace {

const QColor kTileMuted { 0x64, 0x74, 0x8B };

void drawElided(QPainter &painter, const QRect &rect, int flags, const QString &text, int width)
{
    // The text is measured with the painter's current font, so the font has to be set before the
    // call.
    painter.drawText(rect, flags, painter.fontMetrics().elidedText(text, Qt::ElideRight, width));
}

} // namespace

ProductTilePainting::Stock ProductTilePainting::stockOf(double quantity, double lowBound)
{
    // Zero is tested first, so an empty stock is out even when lowBound is 0 or more. With a bound
    // of 5, a quantity of 0 is out, 5 is low and 5.5 is normal.
    if (quantity <= 0)
        return Stock::out;
    if (quantity <= lowBound)
        return Stock::low;
    return Stock::normal;
}

QString ProductTilePainting::stockText(Stock stock, double quantity)
{
    switch (stock) {
    case Stock::out:
        return QStringLiteral("Tükendi");
    case Stock::low:
        return NumberFormatting::toTurkishQuantity(quantity) + QStringLiteral(" adet");
    case Stock::normal:
        break;
    }
    return NumberFormatting::toTurkishQuantity(quantity);
}

QFont ProductTilePainting::font(int pixelSize, int weight)
{
    return AppTypography::make(AppTypography::textFamily(), pixelSize, weight);
}

QColor ProductTilePainting::faded(QColor colour, qreal alpha)
{
    // `colour` is a copy, so the caller's colour keeps its own alpha.
    colour.setAlphaF(alpha);
    return colour;
}

QFont ProductTilePainting::badgeFont()
{
    return font(11, QFont::Bold);
}

const ProductEntity *ProductTilePainting::productOrSpinner(QPainter &painter,
                                                           const QStyleOptionViewItem &option,
                                                           const QModelIndex &index,
                                                           const QColor &ringInk)
{
    // The progress row is recognised by its role before the model is asked for a product, and pen
    // and render hint are restored so that the next tile starts unchanged.
    if (index.data(ProductListModel::LoadingRowRole).toBool()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect ring(option.rect.center() - QPoint(11, 11), QSize(22, 22));
        painter.setPen(QPen(ringInk, 3, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, and a negative span runs clockwise: the arc
        // starts at twelve o'clock, covers three quarters and ends at nine.
        painter.drawArc(ring, 90 * 16, -270 * 16);
        painter.restore();
        return nullptr;
    }
    // The cast works on the index's own model, so a view that puts a proxy model in between gets
    // null here and no tile.
    const auto *model = qobject_cast<const ProductListModel *>(index.model());
    return model ? model->productAt(index.row()) : nullptr;
}

void ProductTilePainting::frame(QPainter &painter,
                                const QRect &card,
                                qreal inset,
                                const QColor &fill,
                                const QColor &border,
                                qreal borderWidth,
                                const QColor &hover)
{
    // A faint shadow: the card's outline a little lower, barely tinted.
    KitPainting::roundedBox(
            painter, QRectF(card).translated(0, 1.5), kCardRadius, QColor(15, 23, 42, 14));
    KitPainting::roundedBox(painter,
                            QRectF(card).adjusted(inset, inset, -inset, -inset),
                            kCardRadius,
                            fill,
                            border,
                            borderWidth);
    // The tint goes on last and over the whole card, border included, so it has to be translucent
    // for the fill to show through.
    if (hover.isValid())
        KitPainting::roundedBox(painter, QRectF(card), kCardRadius, hover);
}

void ProductTilePainting::category(QPainter &painter,
                                   const QRect &rect,
                                   const QString &text,
                                   int pixelSize)
{
    painter.setFont(font(pixelSize, QFont::DemiBold));
    painter.setPen(kTileMuted);
    drawElided(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, text, rect.width());
}

void ProductTilePainting::badge(QPainter &painter,
                                const QRect &rect,
                                const QString &text,
                                const QColor &fill,
                                const QColor &ink)
{
    KitPainting::roundedBox(painter, QRectF(rect), 6.0, fill);
    painter.setFont(badgeFont());
    painter.setPen(ink);
    // The 6 pixels held back leave at least 3 free on each side of the centred text.
    drawElided(painter, rect, Qt::AlignCenter, text, rect.width() - 6);
}

void ProductTilePainting::cornerButton(QPainter &painter,
                                       const QRect &rect,
                                       const QColor &fill,
                                       const QString &icon,
                                       const QColor &iconInk)
{
    KitPainting::roundedBox(painter, QRectF(rect), 9.0, fill);
    // A painter without a device falls back to a ratio of 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // QRect::center rounds down for even sizes, hence 8 and not 9: in a 36 pixel button starting
    // at 0 the centre is 17, the icon covers 9 to 26, and 9 pixels stay free on both sides.
    painter.drawPixmap(QRect(rect.center() - QPoint(8, 8), QSize(18, 18)),
                       KitIcon::pixmap(icon, iconInk, 18, dpr));
}

} // namespace korvane
