#pragma once

#include "domain/models/dashboard_models.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace korvane {

// The warning that products are running out; the whole tile takes the tap.
class CriticalStockBanner : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CriticalStockBanner(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    QString headline() const;
    static QString detail();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

// One row of the best products: the rank badge, the name and the revenue.
struct TopProductRow
{
    qint64 rank = 0;
    QString name;
    QString revenue;
};

// At most the first four of the best products of 30 days.
QList<TopProductRow> topProductRows(const QList<DashboardProductPerformance> &products);

// One category of the revenue split: the name, "amount (%share)" and how full its bar is.
struct CategoryRow
{
    QString name;
    QString caption;
    double fill = 0.0; // 0 to 1
};

// At most the first four categories, largest first, as the card shows them.
QList<CategoryRow> categoryRows(const QList<DashboardCategoryShare> &shares);

// A panel with a header and either rows or, without any, a centred text in a band of fixed height.
class HomeListCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEmptyBandHeight = 120;

    HomeListCard(const QString &title, const QColor &accent, QString emptyText,
                 QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isEmptyShown() const { return rowCount() == 0; }
    QString emptyText() const { return m_emptyText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    virtual int rowCount() const = 0;
    virtual int rowHeight() const = 0;
    virtual void paintRow(QPainter &painter, int index, const QRect &rect) const = 0;
    void paintEvent(QPaintEvent *event) override;
    void rowsChanged();

private:
    QString m_title;
    QColor m_accent;
    QString m_emptyText;
};

class TopProductsCard : public HomeListCard
{
    Q_OBJECT
public:
    explicit TopProductsCard(QWidget *parent = nullptr);

    void setProducts(const QList<DashboardProductPerformance> &products);
    const QList<TopProductRow> &rows() const { return m_rows; }

protected:
    int rowCount() const override { return int(m_rows.size()); }
    int rowHeight() const override { return 44; }
    void paintRow(QPainter &painter, int index, const QRect &rect) const override;

private:
    QList<TopProductRow> m_rows;
};

class CategoryCard : public HomeListCard
{
    Q_OBJECT
public:
    explicit CategoryCard(QWidget *parent = nullptr);

    void setShares(const QList<DashboardCategoryShare> &shares);
    const QList<CategoryRow> &rows() const { return m_rows; }

protected:
    int rowCount() const override { return int(m_rows.size()); }
    int rowHeight() const override { return 48; }
    void paintRow(QPainter &painter, int index, const QRect &rect) const override;

private:
    QList<CategoryRow> m_rows;
};

// The five shortcuts of the home screen.
enum class HomeUtility { scan, collection, hardware, reports, customers };

// A white tile: a tinted square with the icon, the title and the subtitle beside it.
class UtilityTile : public QAbstractButton
{
    Q_OBJECT
public:
    UtilityTile(const QString &title, const QString &subtitle, const QString &icon,
                const QColor &color, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    QString m_icon;
    QColor m_color;
};

class QuickUtilitiesCard : public QWidget
{
    Q_OBJECT
public:
    explicit QuickUtilitiesCard(QWidget *parent = nullptr);

    UtilityTile *tile(HomeUtility utility) const;

Q_SIGNALS:
    void utilityRequested(HomeUtility utility);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<UtilityTile *> m_tiles; // in the order of HomeUtility
};

} // namespace korvane
