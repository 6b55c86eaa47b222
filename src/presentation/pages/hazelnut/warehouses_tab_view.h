#pragma once

#include "domain/models/hazelnut_models.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace korvane {

class Container;
class WarehouseCardsView;

// The "Depolar" tab of the products screen: the total stock, the stock-weighted average
// rendiment and the number of active warehouses above one card per warehouse. Figures come from
// the warehouses provider, read again whenever the controller refreshes it and whenever the tab
// is shown; every change goes through the controller and the warehouse dialogs.
class WarehousesTabView : public QWidget
{
    Q_OBJECT
public:
    explicit WarehousesTabView(Container &container, QWidget *parent = nullptr);

    // The summary figures of a list: total stock, average rendiment (50 without stock), count.
    struct Summary
    {
        double totalStockKg = 0.0;
        double averageRendiment = 50.0;
        int count = 0;
    };
    static Summary summarize(const QList<WarehouseEntity> &warehouses);
    // The fill of a capacity bar (clamped to 0..1) and its colour: red above 90 %, amber above
    // 70 %, else green; none without a capacity.
    struct Fill
    {
        double ratio = 0.0;
        QColor color;
    };
    static std::optional<Fill> fillOf(const WarehouseEntity &warehouse);

    // What the tab lists now (empty while loading or failed).
    QList<WarehouseEntity> warehouses() const { return m_warehouses; }
    WarehouseCardsView *cards() const { return m_cards; }

    void openAddDialog();
    void openEditDialog(const WarehouseEntity &warehouse);
    void openTransferDialog(const WarehouseEntity &warehouse);
    void openDispatchDialog(const WarehouseEntity &warehouse);
    void openDeleteDialog(const WarehouseEntity &warehouse);

Q_SIGNALS:
    // "Depo Detayı" was pressed on a card.
    void detailsRequested(const QString &warehouseId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QWidget *buildSummary(const Summary &summary);
    QWidget *buildCard(const WarehouseEntity &warehouse);

    Container &m_container;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_content = nullptr;
    WarehouseCardsView *m_cards = nullptr;
    QList<WarehouseEntity> m_warehouses;
    bool m_shownOnce = false;
};

// The thin bar of a warehouse's capacity use; no text.
class WarehouseCapacityBar final : public QWidget
{
public:
    WarehouseCapacityBar(double ratio, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_ratio;
    QColor m_color;
};

// The cards of the tab: a grid of cells at most 460 wide and 180 high with 14 between them from
// 700 pixels of width, a single column with 12 between cards below that.
class WarehouseCardsView : public QWidget
{
    Q_OBJECT
public:
    explicit WarehouseCardsView(QWidget *parent = nullptr);

    void addCard(QWidget *card);
    QList<QWidget *> cardWidgets() const { return m_cards; }
    // Columns for a width (1 below 700).
    static int columnsFor(int width);
    bool isGrid() const { return columnsFor(width()) > 1 || width() >= 700; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QList<QWidget *> m_cards;
};

} // namespace korvane
