#pragma once

#include "domain/models/report_models.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/report_components.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QPushButton;

namespace korvane {

class RevenueBarChart;

// How the sales tab arranges and words its figures.
namespace ReportsSalesLayout {

inline constexpr int kFourColumnsFrom = 980;
inline constexpr int kTwoColumnsFrom = 520;
inline constexpr int kCardGap = 12;
inline constexpr int kPrintRowFrom = 620;

int metricColumns(int width);
int metricCardWidth(int width);
// "%" and the collected share of the revenue with one decimal, 0.0 without revenue.
QString collectionRateCaption(const ReportSummary &summary);
// Orange while anything was sold on credit, else green.
QColor creditAccent(double totalDebt);
// Green, gold, blue, orange, dark green, then round again.
QColor categoryColor(int position);
// The filled part of a category's bar: its revenue over the largest, 0 when that is 0.
double categoryFill(double revenue, double largest);

} // namespace ReportsSalesLayout

// The period's four headline figures: four cards a row from 980 wide, two from 520, one below.
class ReportsSalesMetrics : public QWidget
{
    Q_OBJECT
public:
    explicit ReportsSalesMetrics(const ReportSummary &summary, QWidget *parent = nullptr);

    void setSummary(const ReportSummary &summary);
    int columns() const { return m_columns; }
    QList<ReportMetricCard *> cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QGridLayout *m_grid = nullptr;
    QList<ReportMetricCard *> m_cards;
    int m_columns = 0;
};

// The dark panel of the two printer reports: the texts and the X and Z buttons on one row from
// 620 wide, the buttons on a line of their own under the texts, at the right, below that.
class ReportsSalesPrintPanel : public ReportPanel
{
    Q_OBJECT
public:
    explicit ReportsSalesPrintPanel(QWidget *parent = nullptr);

    QPushButton *xButton() const { return m_x; }
    QPushButton *zButton() const { return m_z; }
    bool buttonsBeside() const { return m_beside; }

Q_SIGNALS:
    void printRequested(const QString &type);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool beside);

    QBoxLayout *m_box = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QPushButton *m_x = nullptr;
    QPushButton *m_z = nullptr;
    bool m_beside = true;
};

// Every category of the period with its share, revenue and a bar against the largest one.
class ReportsSalesCategoryList : public ReportPanel
{
    Q_OBJECT
public:
    explicit ReportsSalesCategoryList(const QList<CategoryRevenue> &categories,
                                      QWidget *parent = nullptr);

    void setCategories(const QList<CategoryRevenue> &categories);

private:
    QWidget *m_rows = nullptr;
};

// The reports screen's sales tab: the range's headline figures, the X and Z print requests,
// the daily revenue chart and the revenue by category, each figure with its own loading, empty
// and error card. Pulling the page down reloads the three figures; a retry only the one that
// failed.
class ReportsSalesTab : public QWidget
{
    Q_OBJECT
public:
    ReportsSalesTab(Container &container, const DateRange &range, QWidget *parent = nullptr);

    void setRange(const DateRange &range);
    DateRange range() const { return m_range; }
    ReportScrollView *page() const { return m_page; }
    ReportSectionHeader *header() const;
    ReportSlot *summarySlot() const { return m_summarySlot; }
    ReportSlot *chartSlot() const { return m_chartSlot; }
    ReportSlot *categorySlot() const { return m_categorySlot; }
    ReportsSalesPrintPanel *printPanel() const { return m_print; }

private:
    void watch();
    void renderSummary();
    void renderChart();
    void renderCategories();
    QCoro::Task<void> refreshFigures();
    QCoro::Task<void> printReport(QString type);

    Container &m_container;
    DateRange m_range;
    ReportScrollView *m_page = nullptr;
    ReportSlot *m_headerSlot = nullptr;
    ReportSlot *m_summarySlot = nullptr;
    ReportSlot *m_chartSlot = nullptr;
    ReportSlot *m_categorySlot = nullptr;
    ReportsSalesPrintPanel *m_print = nullptr;
    ReportsSalesMetrics *m_metrics = nullptr;
    RevenueBarChart *m_chart = nullptr;
    ReportsSalesCategoryList *m_categories = nullptr;
    QList<ProviderSubscription> m_subscriptions;
};

} // namespace korvane
