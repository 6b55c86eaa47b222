#pragma once

#include "domain/models/product_entity.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace korvane {

// The parts that the product tiles of the order wizard and of the counter catalogue paint alike:
// the stock state and its badge text, the card's frame, the category line, the stock badge and
// the corner button. Each grid keeps its own colours and sizes and passes them in.
struct ProductTilePainting
{
    // Out of stock at 0 or less, low up to the grid's own bound, normal above it.
    enum class Stock { out, low, normal };

    static constexpr qreal kCardRadius = 14.0;

    static Stock stockOf(double quantity, double lowBound);
    // "Tükendi", "3 adet" while low, the bare quantity otherwise.
    static QString stockText(Stock stock, double quantity);

    static QFont font(int pixelSize, int weight);
    static QColor faded(QColor colour, qreal alpha);

    // The product of the tile at `index`, or null: for the row of a page on its way it paints
    // the grid's spinner in `ringInk` instead.
    static const ProductEntity *productOrSpinner(QPainter &painter,
                                                 const QStyleOptionViewItem &option,
                                                 const QModelIndex &index,
                                                 const QColor &ringInk);

    // The faint shadow, the card `inset` inside its outline and, when `hover` is valid, the tint
    // over it.
    static void frame(QPainter &painter,
                      const QRect &card,
                      qreal inset,
                      const QColor &fill,
                      const QColor &border,
                      qreal borderWidth,
                      const QColor &hover);
    static void category(QPainter &painter, const QRect &rect, const QString &text, int pixelSize);
    static void badge(QPainter &painter,
                      const QRect &rect,
                      const QString &text,
                      const QColor &fill,
                      const QColor &ink);
    static QFont badgeFont();
    // The square button in the card's corner with an 18 pixel `icon` in its middle.
    static void cornerButton(QPainter &painter,
                             const QRect &rect,
                             const QColor &fill,
                             const QString &icon,
                             const QColor &iconInk);
};

} // namespace korvane
