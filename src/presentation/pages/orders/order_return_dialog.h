#pragma once

#include "domain/models/order_entity.h"
#include "domain/models/sale_item_input.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class Container;

// Takes an order's goods back: per line how much returns, a reason, and whether the money is
// paid out in cash or written to the customer's account (only with a customer). It opens with
// every line fully selected. Its total shows what the return pays back, priced as the order
// store books it: the goods' share of the order after its discount.
class OrderReturnDialog : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString productId;
        QString name;
        double maxQty = 1.0;
        double returnQty = 1.0;
        double unitPrice = 0.0;
    };

    // `screen` is the order screen: the messages after the return show only while it is shown.
    OrderReturnDialog(Container &container, OrderEntity order, QWidget *screen,
                      QWidget *parent = nullptr);

    // Shows the dialog over `screen`'s window and returns at once.
    static void open(QWidget *screen, Container &container, OrderEntity order);

    const QList<Row> &rows() const { return m_rows; }
    QList<SaleItemInput> returnedLines() const;
    // Kuruş; 0 for goods the order store would refuse.
    qint64 refundCents() const;

private:
    void refresh();
    void confirm();

    Container &m_container;
    OrderEntity m_order;
    QPointer<QWidget> m_screen;
    QList<Row> m_rows;
    QList<QLabel *> m_quantities;
    QList<QPushButton *> m_minus;
    QList<QPushButton *> m_plus;
    QLabel *m_total = nullptr;
    QLineEdit *m_reason = nullptr;
    QComboBox *m_method = nullptr;
    QLabel *m_methodHint = nullptr;
    QWidget *m_balanceWarning = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace korvane
