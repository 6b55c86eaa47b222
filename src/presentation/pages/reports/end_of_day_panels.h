#pragma once

#include "domain/models/end_of_day_report.h"

#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace korvane {

class EodListToggle;
class EodMetricTile;

// The day's sales in four figures; four tiles a row from 600 wide, else two.
class EodSalesSummaryPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFourTilesFrom = 600;
    static constexpr int kSpacing = 12;

    explicit EodSalesSummaryPanel(QWidget *parent = nullptr);

    void setReport(const EndOfDayReport &report);
    int tilesPerRow() const { return m_tilesPerRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QWidget *m_tiles = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<EodMetricTile *> m_tileList;
    int m_tilesPerRow = 0;
};

// The payment mix with a share bar per line, and the day's counter sales on demand. The
// unfolded state outlives new reports.
class EodPaymentBreakdownPanel : public QWidget
{
    Q_OBJECT
public:
    explicit EodPaymentBreakdownPanel(QWidget *parent = nullptr);

    void setReport(const EndOfDayReport &report);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void render();

    EndOfDayReport m_report;
    bool m_expanded = false;
    QVBoxLayout *m_body = nullptr;
};

// The delivered orders with the money taken at delivery, the pending and cancelled ones, and
// the delivered list on demand.
class EodOrderPanel : public QWidget
{
    Q_OBJECT
public:
    explicit EodOrderPanel(QWidget *parent = nullptr);

    void setReport(const EndOfDayReport &report);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void render();

    OrderBreakdown m_breakdown;
    bool m_expanded = false;
    QVBoxLayout *m_body = nullptr;
};

// Credit created and debt collected on the day, all customers' receivables, and the day's
// collection receipts on demand.
class EodReceivablesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit EodReceivablesPanel(QWidget *parent = nullptr);

    void setReport(const EndOfDayReport &report);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void render();

    ReceivablesSummary m_receivables;
    QList<CollectionDetailLine> m_collections;
    bool m_expanded = false;
    QVBoxLayout *m_body = nullptr;
};

} // namespace korvane
