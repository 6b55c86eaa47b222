#pragma once

#include "domain/models/product_entity.h"
#include "presentation/pages/products/product_tile_painting.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

namespace korvane {

// How one product's card on the order wizard's product step reads. Out of stock at 0 or less,
// low up to the product's own minimum stock, normal above it; the stock state picks the badge
// and, while the product has no cart line, the border. A card in the cart has a green border.
struct OrderWizardProductCardLook
{
    using Stock = ProductTilePainting::Stock;

    Stock stock = Stock::normal;
    QString category;
    QString badgeText;
    QColor badgeInk;
    QColor badgeFill;
    QColor border;
    QString priceText;
    bool inCart = false;
    qreal opacity = 1.0;

    static OrderWizardProductCardLook of(const ProductEntity &product, double cartQuantity);
    static Stock stockOf(const ProductEntity &product);
};

// Paints the wizard's product cards (at most 200 wide, 10 apart, width to height 0.85) and the
// progress tile of a page on its way. The quantity stepper of a card in the cart is a widget the
// step lays over the card's `stepper` rectangle; a tap elsewhere on the card is the view's click.
class OrderWizardProductCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kMaxCardWidth = 200;
    static constexpr double kAspect = 0.85;

    struct Geometry
    {
        QRect card;
        QRect category;
        QRect badge;
        QRect name;
        QRect price;
        QRect plus;
        QRect stepper;
    };

    using CartQuantity = std::function<double(const QString &productId)>;

    explicit OrderWizardProductCardDelegate(CartQuantity cartQuantity, QObject *parent = nullptr);

    void setCellSize(QSize size) { m_cell = size; }
    QSize cellSize() const { return m_cell; }

    static Geometry geometry(const QRect &cell);

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CartQuantity m_cartQuantity;
    QSize m_cell { 200, 245 };
};

} // namespace korvane
