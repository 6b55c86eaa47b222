#pragma once

#include "domain/models/order_entity.h"

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;

namespace korvane {

// How a stored status looks on the orders screen. The six order states come from the one status
// classing; the words that name a payment state rather than an order state ("paid", "refunded",
// "unpaid") only change the badge.
struct OrderStatusMeta
{
    QString label;
    QColor color;
    QColor background;
    QString icon;
};

OrderStatusMeta orderStatusMeta(const QString &status);

// Delivered orders leave bulk actions alone; cancelled ones stay selectable.
bool isSelectableOrder(const OrderEntity &order);

// The orders created on one calendar day, in list order.
struct OrderDayGroup
{
    QDate date;
    QString title;
    QList<OrderEntity> orders;
    // The sum of the orders' net totals (each never below 0).
    double totalAmount = 0.0;

    int count() const { return int(orders.size()); }
    QStringList selectableIds() const;
};

// "07.03 Cum", prefixed "Bugün • " or "Dün • " when `day` is `today` or the day before.
QString formatOrderGroupTitle(const QDate &day, const QDate &today);
// Newest day first; the creation time's own calendar date decides the day.
QList<OrderDayGroup> groupOrdersByDay(const QList<OrderEntity> &orders, const QDate &today);

// The money a card shows: the net total, and the line sum struck through before it when there is
// a discount. Without a discount and with a net total of 0, the plain line sum.
struct OrderCardAmounts
{
    double shown = 0.0;
    std::optional<double> struck;
};
OrderCardAmounts orderCardAmounts(const OrderEntity &order);

// The card's title: the stored customer name, else the name the lookup gives for the customer
// id ("..." while the lookup loads), else "Bilinmeyen Müşteri"; "Genel Müşteri" without one.
QString
orderCardTitle(const OrderEntity &order, const QHash<QString, QString> *lookup, bool lookupLoading);

// What a scan searches for: the order id of a printed order code ("order|<id>" with or without
// "|<total>"), else the whole trimmed text.
QString orderScanSearchQuery(const QString &scanned);

// The pill with a status's label in its colour on its background.
class OrderStatusBadge : public QWidget
{
    Q_OBJECT
public:
    explicit OrderStatusBadge(const QString &status, QWidget *parent = nullptr);

    QString label() const { return m_meta.label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrderStatusMeta m_meta;
};

// One order of the list, painted in one piece. Outside selection mode a tap asks to open the
// order and a long press asks to start selecting with it; in selection mode a tap flips its
// selection, or for an order that cannot be selected explains why.
class OrderCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 110;
    static constexpr int kLongPressMs = 500;

    OrderCard(const OrderEntity &order, const QString &title, QWidget *parent = nullptr);

    const OrderEntity &order() const { return m_order; }
    QString title() const { return m_title; }
    QString amountText() const;
    QString struckText() const;
    QString badgeLabel() const { return m_meta.label; }
    bool isSelectable() const { return m_selectable; }

    void setSelectionState(bool selectionMode, bool selected);
    bool isSelectionMode() const { return m_selectionMode; }
    bool isSelectedCard() const { return m_selected; }
    // Shows the lock in place of a check box (selection mode, an order that cannot be selected).
    bool showsLock() const { return m_selectionMode && !m_selectable; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void openRequested();
    void selectionToggled(bool selected);
    void longPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onClicked();

    OrderEntity m_order;
    QString m_title;
    OrderStatusMeta m_meta;
    OrderCardAmounts m_amounts;
    bool m_selectable = true;
    bool m_selectionMode = false;
    bool m_selected = false;
    bool m_longPressFired = false;
    QTimer *m_longPress = nullptr;
};

// The row above a day's cards: its check box and label (disabled when nothing of the day can be
// selected), the count, and the day's total.
class OrderDateGroupHeader : public QWidget
{
    Q_OBJECT
public:
    OrderDateGroupHeader(const OrderDayGroup &group, QWidget *parent = nullptr);

    // Shows the day's orders as they now stand: a later page can add orders to the day.
    void setGroup(const OrderDayGroup &group);
    void setAllSelected(bool allSelected);
    QCheckBox *checkBox() const { return m_check; }
    QString text() const;
    QString totalText() const;

Q_SIGNALS:
    void toggleRequested();

private:
    QCheckBox *m_check = nullptr;
    QLabel *m_total = nullptr;
};

// The selection bar: the number selected, then select all, the direct status changes, cancel,
// delete and leave selection. Every button stays enabled; the screen decides what an empty
// selection does.
class OrdersQuickActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit OrdersQuickActionBar(QWidget *parent = nullptr);

    void setSelectedCount(int count);
    QString countText() const;
    QAbstractButton *button(const QString &label) const;

Q_SIGNALS:
    void selectAllRequested();
    void statusRequested(const QString &status);
    void cancelRequested();
    void deleteRequested();
    void clearRequested();

private:
    QLabel *m_count = nullptr;
    QList<QAbstractButton *> m_buttons;
};

} // namespace korvane
