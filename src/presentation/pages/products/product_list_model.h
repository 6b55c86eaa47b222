#pragma once

#include "domain/models/product_entity.h"

#include <QAbstractListModel>
#include <QList>

namespace korvane {

// The products the screen shows, one row each, plus one last row with a progress circle while a
// further page loads. A list that only grew at its end (a further page) is inserted as rows, so
// the view keeps its scroll position; any other change resets the model.
class ProductListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, LoadingRowRole };

    using QAbstractListModel::QAbstractListModel;

    void setProducts(const QList<ProductEntity> &products);
    void setLoadingMore(bool loading);
    bool isLoadingMore() const { return m_loadingMore; }

    const QList<ProductEntity> &products() const { return m_products; }
    // The product of `row`; none for the progress row and rows outside the list.
    const ProductEntity *productAt(int row) const;
    // The row of the product with `id`, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ProductEntity> m_products;
    bool m_loadingMore = false;
};

} // namespace korvane
