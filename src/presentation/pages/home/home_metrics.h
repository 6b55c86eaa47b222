#pragma once

#include "domain/models/dashboard_models.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace korvane {

// The accents of the home screen's panels, the same on every one of them.
struct HomeColors
{
    static QColor green();
    static QColor darkGreen();
    static QColor amber();
    static QColor blue();
    static QColor purple();
    static QColor red();
    static QColor grey();
    static QColor ink();
    static QColor border();
};

// One headline figure of today as its card shows it.
struct HomeMetricFigure
{
    QString title;
    QString value;
    QString subtitle;
    QString icon;
    QColor accent;
};

// The four headline figures, in the order the cards show them.
QList<HomeMetricFigure> homeMetricFigures(const DashboardSummary &summary,
                                          const DashboardOrderSummary &orders);

// One headline figure on a white card: an accent strip along the top, the title with the icon
// at the right, the value in large type and the subtitle after a dot, each on one line.
class KorvaneMetricCard : public QWidget
{
    Q_OBJECT
public:
    explicit KorvaneMetricCard(const HomeMetricFigure &figure, QWidget *parent = nullptr);

    const HomeMetricFigure &figure() const { return m_figure; }
    void setFigure(const HomeMetricFigure &figure);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HomeMetricFigure m_figure;
};

// The four headline cards: one row in the home screen's wide layout, else two columns from 520
// pixels of width on (cells 2.05 times as wide as high) or one column below.
class HeroExecutiveMetrics : public QWidget
{
    Q_OBJECT
public:
    enum class Arrangement { row, twoColumns, oneColumn };
    static constexpr int kTwoColumnsFrom = 520;
    static constexpr double kCellAspect = 2.05;
    static constexpr int kGap = 10;
    static constexpr int kCardHeight = 112;

    explicit HeroExecutiveMetrics(QWidget *parent = nullptr);

    void setData(const DashboardSummary &summary, const DashboardOrderSummary &orders, bool wide);
    Arrangement arrangementFor(int width) const;
    Arrangement arrangement() const { return arrangementFor(width()); }
    const QList<KorvaneMetricCard *> &cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<KorvaneMetricCard *> m_cards;
    bool m_wide = false;
};

// One stage of the order flow: the orders in it and where its badge leads.
struct PipelineStage
{
    QString label;
    qint64 count = 0;
    QColor color;
    QString icon;
    QString location;
};

// The four stages in the order the badges show them.
QList<PipelineStage> pipelineStages(const DashboardOrderSummary &orders);

// A white tile: the icon and the count in large type on its first line, the label below.
class PipelineBadge : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PipelineBadge(const PipelineStage &stage, QWidget *parent = nullptr);

    const PipelineStage &stage() const { return m_stage; }
    void setStage(const PipelineStage &stage);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PipelineStage m_stage;
};

// How many orders stand in each stage, each stage's badge leading to the orders of that stage,
// and "Tümünü Gör" to all orders.
class OrderPipelineCard : public QWidget
{
    Q_OBJECT
public:
    explicit OrderPipelineCard(QWidget *parent = nullptr);

    void setSummary(const DashboardOrderSummary &orders);
    const QList<PipelineBadge *> &badges() const { return m_badges; }
    QPushButton *allButton() const { return m_all; }

Q_SIGNALS:
    void locationRequested(const QString &location);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PipelineBadge *> m_badges;
    QPushButton *m_all = nullptr;
};

// The header of a home panel: a short bar in the accent colour and the bold title.
QWidget *homePanelHeader(const QString &title, const QColor &accent, QWidget *parent = nullptr);
// The white rounded card with a light border under every home panel.
void homePaintCard(QWidget *widget, qreal radius = 14);

} // namespace korvane
