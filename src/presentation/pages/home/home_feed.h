#pragma once

#include "domain/models/dashboard_models.h"
#include "domain/models/sale_entity.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvane {

// How an order's status reads on its small pill.
struct OrderBadgeStyle
{
    QString label;
    QColor color;
};
OrderBadgeStyle orderCompactBadgeStyle(const QString &status);

// The sale's stored payment method as its pill shows it: its letters plainly upper-cased.
QString feedPaymentPill(const QString &paymentMethod);
// A row's time of day, "HH:mm" in local time.
QString feedTime(const QDateTime &at);

// An order's status as a white pill: a border in a light shade of the colour, a dot and the label.
class OrderCompactBadge : public QWidget
{
    Q_OBJECT
public:
    explicit OrderCompactBadge(const QString &status, QWidget *parent = nullptr);

    const OrderBadgeStyle &style() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrderBadgeStyle m_style;
};

// One tab of the feed: selected, a white tile with a border and a shadow, green icon and bold
// label; else plain grey.
class FeedTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    FeedTabButton(const QString &label, const QString &icon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setLabel(const QString &label);
    QString label() const { return text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected = false;
};

// A row of the feed: a tile with an icon, two lines in the middle and a trailing part; the whole
// row takes the tap.
class FeedRow : public QAbstractButton
{
    Q_OBJECT
public:
    FeedRow(QString icon, QString title, QString tag, QString detail, QWidget *trailing,
            QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString tag() const { return m_tag; }
    QString detail() const { return m_detail; }
    QWidget *trailing() const { return m_trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_tag;
    QString m_detail;
    QWidget *m_trailing = nullptr;
};

// The newest orders and sales in two tabs. It keeps no state: the home screen says which tab is
// selected and is told when another is asked for.
class OperationsFeed : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEmptyBandHeight = 120;

    explicit OperationsFeed(QWidget *parent = nullptr);

    void setContent(int selectedTab,
                    const QList<DashboardRecentOrder> &orders,
                    const QList<SaleEntity> &sales);

    FeedTabButton *ordersTab() const { return m_ordersTab; }
    FeedTabButton *salesTab() const { return m_salesTab; }
    const QList<FeedRow *> &rows() const { return m_rows; }
    // The text of the empty band, when the selected tab has nothing.
    QString emptyText() const;

Q_SIGNALS:
    void tabRequested(int tab);
    void orderRequested(const QString &orderId);
    void saleRequested(const QString &saleId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeedTabButton *m_ordersTab = nullptr;
    FeedTabButton *m_salesTab = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QList<FeedRow *> m_rows;
};

} // namespace korvane
