#pragma once

#include "domain/models/sales_flow_state.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>

class QVariantAnimation;

namespace korvane {

// The cart's lines, newest first. A key whose product record is missing has no line: there is
// nothing to name or price it by.
class CartLineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        QuantityRole, // whole pieces or grams
        WeighedRole,
        UnitPriceTextRole,
        QuantityTextRole,
        LineTotalTextRole,
        StepperTextRole,
        HighlightColorRole, // the card's fill, glowing after a change
    };

    struct Line
    {
        ProductEntity product;
        qint64 quantity = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    // Same lines in the same order are updated in place, so a view keeps its scroll position.
    void setCart(const CartQuantities &quantities, const CartProducts &products);
    const Line *lineAt(int row) const;
    int rowOf(const QString &id) const;
    // The glow of the line of `id`: started when the line is first shown, restarted whenever its
    // quantity changes, gone with the line. Null for no line.
    QVariantAnimation *highlightOf(const QString &id) const { return m_highlights.value(id); }

    static const QColor kHighlightStart;
    static const QColor kHighlightEnd;

    // "₺120.00", "₺120.00/kg" for a weighed product.
    static QString unitPriceText(const ProductEntity &product);
    // "0.250 kg" for grams of a weighed product, "1.000" for 1000 pieces.
    static QString quantityText(const ProductEntity &product, qint64 quantity);
    // "₺30.00": the line priced as the cart prices it.
    static QString lineTotalText(const ProductEntity &product, qint64 quantity);
    // The header's count: a weighed line counts 1, a piece line its quantity, and a key without
    // a product its quantity.
    static qint64 itemCount(const CartQuantities &quantities, const CartProducts &products);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void highlight(const QString &id);
    void emitRowChanged(const QString &id);

    QList<Line> m_lines;
    QHash<QString, QVariantAnimation *> m_highlights;
};

} // namespace korvane
