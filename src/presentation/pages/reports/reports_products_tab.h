#pragma once

#include "domain/models/report_models.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/report_components.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvane {

class ProductImage;

// The colour of a rank badge: 1 dark gold, 2 slate grey, 3 orange, every other rank green.
QColor reportsProductRankColor(qint64 rank);
// How much of a row's bar is filled: its revenue over the list's largest, 0 when that is 0.
double reportsProductBarShare(double revenue, double largestRevenue);

// A thin rounded bar, filled from the left by `share` (0 to 1) in its colour over a pale track.
class ReportsShareBar : public QWidget
{
    Q_OBJECT
public:
    ReportsShareBar(double share, const QColor &color, QWidget *parent = nullptr);

    double share() const { return m_share; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return { 40, 6 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_share;
    QColor m_color;
};

// A product's 52 square picture with its rank badge over the top-left corner, 4 past it.
class ReportsRankedProductImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPicture = 52;
    static constexpr int kOverlap = 4;

    ReportsRankedProductImage(Container &container,
                              qint64 rank,
                              const QString &productId,
                              std::optional<QString> imageAddress,
                              QWidget *parent = nullptr);

    qint64 rank() const { return m_rank; }
    QColor badgeColor() const { return reportsProductRankColor(m_rank); }
    ProductImage *picture() const { return m_picture; }
    void setImageAddress(std::optional<QString> imageAddress);

protected:
    // Paints the badge on its own child, which stands above the picture.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 m_rank;
    QString m_productId;
    ProductImage *m_picture = nullptr;
};

// The period's best products in the order received: picture and rank, name and revenue,
// category and quantity, and a bar against the leader's revenue (gold for the first row).
class ReportsProductRanking : public ReportPanel
{
    Q_OBJECT
public:
    ReportsProductRanking(Container &container,
                          const QList<ProductPerformance> &rows,
                          const QHash<QString, std::optional<QString>> &images,
                          QWidget *parent = nullptr);

    const QList<ProductPerformance> &rows() const { return m_rows; }
    QList<ReportsRankedProductImage *> pictures() const { return m_pictures; }
    QList<ReportsShareBar *> bars() const { return m_bars; }
    // Gives the shown rows the picture addresses of a newer product list.
    void setImages(const QHash<QString, std::optional<QString>> &images);

private:
    QList<ProductPerformance> m_rows;
    QList<ReportsRankedProductImage *> m_pictures;
    QList<ReportsShareBar *> m_bars;
};

// The products tab: the ten best-selling products of the range by revenue. Pulling the page
// down reloads the ranking and the product list; a retry only the ranking.
class ReportsProductsTab : public QWidget
{
    Q_OBJECT
public:
    ReportsProductsTab(Container &container, const DateRange &range, QWidget *parent = nullptr);

    void setRange(const DateRange &range);
    DateRange range() const { return m_range; }
    ReportScrollView *page() const { return m_page; }
    ReportSlot *rankingSlot() const { return m_rankingSlot; }

private:
    void watch();
    void renderRanking();
    QHash<QString, std::optional<QString>> productImages() const;
    QCoro::Task<void> refreshFigures();

    Container &m_container;
    DateRange m_range;
    ReportScrollView *m_page = nullptr;
    ReportSlot *m_rankingSlot = nullptr;
    ReportsProductRanking *m_ranking = nullptr;
    ProviderSubscription m_rankingSubscription;
    ProviderSubscription m_productsSubscription;
};

} // namespace korvane
