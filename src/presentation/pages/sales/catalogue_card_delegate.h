#pragma once

#include "domain/models/product_entity.h"
#include "presentation/pages/products/product_tile_painting.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace korvane {

// How one product's card on the counter catalogue reads: the stock state (out of stock at or
// below 0, low up to the fixed bound of 5, normal above) picks the badge's and the card's
// colours; a weighed product's badge always reads "⚖ kg".
struct CatalogCardLook
{
    using Stock = ProductTilePainting::Stock;
    static constexpr double kLowStockBound = 5.0;

    Stock stock = Stock::normal;
    QString category;
    QString badgeText;
    QColor badgeFill;
    QColor badgeInk;
    QColor cardFill;
    QColor cardBorder;
    QString priceText;
    // Out of stock: the plus square is a grey blocked sign.
    bool blocked = false;

    static CatalogCardLook of(const ProductEntity &product);
    // "₺12", "₺12.50", "₺85/kg".
    static QString formatPrice(double price, bool weighed);
};

// Paints the product cards of the counter catalogue grid (cells sized by the grid, the card
// inset by half the gap on each side) and the spinner of the row that stands for a page on its
// way. A tap anywhere on a card is the view's ordinary click; the card has no button of its own.
class CatalogProductCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kCompactBelow = 140;

    struct Geometry
    {
        QRect card;
        QRect category;
        QRect badge;
        QRect picture;
        QRect name;
        QRect price;
        QRect plus;
        bool compact = false;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The size of every cell, gap included; the grid sets it from its width.
    void setCellSize(QSize size) { m_cell = size; }
    QSize cellSize() const { return m_cell; }

    // Where the parts of the card of `product` go in `cell`.
    static Geometry geometry(const QRect &cell, const ProductEntity &product);

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QSize m_cell { 200, 266 };
};

} // namespace korvane
