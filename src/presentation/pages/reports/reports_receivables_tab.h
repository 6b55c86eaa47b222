#pragma once

#include "domain/models/report_models.h"
#include "domain/services/report_service.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/report_components.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;

namespace korvane {

// One age bucket as shown: 0–30, 31–60, 61–90 and over 90 days, in that order.
struct ReceivablesAgeBucket
{
    QString label;
    double amount = 0.0;
    QColor color;
};

QList<ReceivablesAgeBucket> receivablesBuckets(const DebtAgingRow &row);
QList<ReceivablesAgeBucket> receivablesBuckets(const AgingSummary &summary);
double receivablesTotal(const DebtAgingRow &row);
double receivablesTotal(const AgingSummary &summary);

// Critical with anything over 90 days, overdue with anything in 31–90, else current.
enum class ReceivablesStatus { current, overdue, critical };
ReceivablesStatus receivablesStatus(const DebtAgingRow &row);
QColor receivablesStatusColor(ReceivablesStatus status);

// The debtors most overdue first: the larger over-90 amount, then the larger total; a copy.
QList<DebtAgingRow> receivablesSorted(QList<DebtAgingRow> rows);

// Four tiles a line from 600 wide, two below.
int receivablesTileColumns(int width);

// A bucket on a pale ground of its colour: the label above the amount in the colour.
class ReceivablesAgingTile : public QWidget
{
    Q_OBJECT
public:
    explicit ReceivablesAgingTile(const ReceivablesAgeBucket &bucket, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The total open receivables, the debtors' pill and the four bucket tiles.
class ReceivablesAgingOverview : public ReportPanel
{
    Q_OBJECT
public:
    explicit ReceivablesAgingOverview(const AgingSummary &summary, QWidget *parent = nullptr);

    void setSummary(const AgingSummary &summary);
    int columns() const { return m_columns; }
    ReportPill *pill() const { return m_pill; }
    QColor pillColor() const { return m_pillColor; }
    QList<ReceivablesAgingTile *> tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QLabel *m_total = nullptr;
    QWidget *m_pillHolder = nullptr;
    ReportPill *m_pill = nullptr;
    QColor m_pillColor;
    QGridLayout *m_grid = nullptr;
    QList<ReceivablesAgingTile *> m_tiles;
    int m_columns = 4;
};

// One debtor: avatar, name, the overdue note and the total in the status colour; a tap opens
// or closes the four buckets under it.
class ReceivablesDebtorRow : public QWidget
{
    Q_OBJECT
public:
    explicit ReceivablesDebtorRow(const DebtAgingRow &row, QWidget *parent = nullptr);

    const DebtAgingRow &row() const { return m_row; }
    ReceivablesStatus status() const { return receivablesStatus(m_row); }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QWidget *header() const { return m_header; }
    QWidget *breakdown() const { return m_breakdown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DebtAgingRow m_row;
    QWidget *m_header = nullptr;
    QLabel *m_chevron = nullptr;
    QWidget *m_breakdown = nullptr;
};

// The debtors in their sorted order, divided by thin lines.
class ReceivablesList : public ReportPanel
{
    Q_OBJECT
public:
    explicit ReceivablesList(const QList<DebtAgingRow> &rows, QWidget *parent = nullptr);

    const QList<DebtAgingRow> &rows() const { return m_rows; }
    QList<ReceivablesDebtorRow *> debtors() const { return m_debtors; }

private:
    QList<DebtAgingRow> m_rows;
    QList<ReceivablesDebtorRow *> m_debtors;
};

// The receivables tab: the open balances by age and the debtors, whatever period the screen
// shows. Pulling the page down reloads both figures; a retry only the one that failed.
class ReportsReceivablesTab : public QWidget
{
    Q_OBJECT
public:
    explicit ReportsReceivablesTab(Container &container, QWidget *parent = nullptr);

    ReportScrollView *page() const { return m_page; }
    ReportSlot *summarySlot() const { return m_summarySlot; }
    ReportSlot *debtorsSlot() const { return m_debtorsSlot; }

private:
    void renderSummary();
    void renderDebtors();
    QCoro::Task<void> refreshFigures();

    Container &m_container;
    ReportScrollView *m_page = nullptr;
    ReportSlot *m_summarySlot = nullptr;
    ReportSlot *m_debtorsSlot = nullptr;
    ReceivablesAgingOverview *m_summary = nullptr;
    ReceivablesList *m_debtors = nullptr;
    ProviderSubscription m_summarySubscription;
    ProviderSubscription m_debtorsSubscription;
};

} // namespace korvane
