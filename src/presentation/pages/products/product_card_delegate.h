#pragma once

#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

namespace korvane {

class ProductListModel;

// Paints a product card in a cell of the products list: the stock bar, in label mode a
// checkbox, the picture, name and brand or category, and on the right the price tag, the stock
// badge and the quantity. A click on the price tag (in any mode) or on the checkbox is reported
// here; a click elsewhere on the card is the view's ordinary click. The view still emits its
// clicked() for a click the delegate took, so the list's owner asks isOnControl() to pass over it.
class ProductCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 96;

    struct Geometry
    {
        QRect card;
        QRect stockBar;
        QRect checkbox;
        QRect image;
        QRect text;
        QRect priceTag;
        QRect badge;
        QRect quantity;
    };

    // `labelMode` and `isSelected` are asked at every paint.
    ProductCardDelegate(std::function<bool()> labelMode,
                        std::function<bool(const QString &)> isSelected,
                        QObject *parent = nullptr);

    // Where the parts of the card in `cell` go; the card keeps half the gap to the cell's edges.
    static Geometry geometry(const QRect &cell, int gap, bool labelMode);
    // Whether `at` in the card of `cell` is on the price tag or, in label mode, the checkbox.
    bool isOnControl(const QRect &cell, const QPoint &at) const;
    // The gap between cards: 12 in the grid, 10 in the single column.
    void setGap(int gap) { m_gap = gap; }
    int gap() const { return m_gap; }

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void priceTapped(const QModelIndex &index);
    void checkboxToggled(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event,
                     QAbstractItemModel *model,
                     const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<bool()> m_labelMode;
    std::function<bool(const QString &)> m_isSelected;
    int m_gap = 12;
};

} // namespace korvane
