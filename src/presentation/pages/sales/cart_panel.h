#pragma once

#include "domain/models/sales_flow_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace korvane {

class CartLineDelegate;
class CartLineModel;

// The cart column of the counter: the header with the count and "Temizle", the lines newest
// first (or the empty state) and the footer the screen gives it. It holds no cart: it shows the
// maps it is given and reports each change through the actions.
class CartPanel : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> clearCart;
        std::function<void(const ProductEntity &)> decrement;
        std::function<void(const ProductEntity &)> increment;
        std::function<void(const ProductEntity &)> remove;
        std::function<void(const ProductEntity &, qint64)> setQuantity;
    };

    explicit CartPanel(Actions actions, QWidget *parent = nullptr);

    void setCart(const CartQuantities &quantities, const CartProducts &products);
    // The panel takes ownership of `footer`, shown under the list.
    void setFooter(QWidget *footer);

    CartLineModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    CartLineDelegate *delegate() const { return m_delegate; }
    // Empty while the cart has no lines.
    QString countText() const;
    QPushButton *clearButton() const { return m_clear; }
    bool showsEmptyState() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirmClearCart();
    void endSwipe(bool completed);
    void editQuantity(const QString &id);
    const ProductEntity *productOf(const QString &id) const;
    void callWithProduct(const QString &id,
                         const std::function<void(const ProductEntity &)> &action);

    Actions m_actions;
    CartProducts m_products;
    CartLineModel *m_model = nullptr;
    CartLineDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_clear = nullptr;
    QStackedWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_footer = nullptr;
    // A drag on a line: where it started and the line's id.
    QPoint m_swipeFrom;
    QString m_swipeId;
    int m_swipeOffset = 0;
};

} // namespace korvane
