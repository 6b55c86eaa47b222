/*
 * Serves a product list to Qt views and announces its changes row by row where it can. The extra
 * progress row has no entity behind it: rowCount adds it past the last product, productAt answers
 * null for it, and data turns that null into LoadingRowRole being true.
 */
#include "presentation/pages/products/product_list_model.h"

namespace korvane {

namespace {

bool sameIdsAtStart(const QList<ProductEntity> &shorter, const QList<ProductEntity> &longer)
{
    if (shorter.size() > longer.size())
        return false;
    for (qsizetype i = 0; i < shorter.size(); ++i) {
        if (shorter[i].id != longer[i].id)
            return false;
    }
    return true;
}

} // namespace

void ProductListModel::setProducts(const QList<ProductEntity> &products)
{
    const qsizetype old = m_products.size();
    // The new list must be longer and start with the same ids in the same order; an equal, shorter
    // or reordered list resets. With 50 products and the progress row at 50, a list of 80 inserts
    // rows 50 to 79 and the progress row moves to 80.
    if (old > 0 && products.size() > old && sameIdsAtStart(m_products, products)) {
        // A further page: rows before it keep their place (they may have changed in place).
        for (qsizetype i = 0; i < old; ++i)
            m_products[i] = products[i];
        Q_EMIT dataChanged(index(0), index(int(old) - 1));
        beginInsertRows({}, int(old), int(products.size()) - 1);
        m_products = products;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_products = products;
    endResetModel();
}

void ProductListModel::setLoadingMore(bool loading)
{
    // A repeated value must not get through, or the view would be told of a row that rowCount
    // never gains or loses.
    if (loading == m_loadingMore)
        return;
    const int row = int(m_products.size());
    if (loading) {
        beginInsertRows({}, row, row);
        m_loadingMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_loadingMore = false;
        endRemoveRows();
    }
}

const ProductEntity *ProductListModel::productAt(int row) const
{
    // The pointer leads into m_products, so it must not be kept across setProducts.
    return row >= 0 && row < m_products.size() ? &m_products[row] : nullptr;
}

int ProductListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        if (m_products[i].id == id)
            return int(i);
    }
    return -1;
}

int ProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_products.size()) + (m_loadingMore ? 1 : 0);
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ProductEntity *product = productAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return product ? product->name : QString();
    case IdRole:
        return product ? product->id : QString();
    case LoadingRowRole:
        return product == nullptr;
    default:
        return {};
    }
}

} // namespace korvane
