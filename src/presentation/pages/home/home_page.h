#pragma once

#include "domain/models/dashboard_models.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class CategoryCard;
class CriticalStockBanner;
class HeroExecutiveMetrics;
class OperationsFeed;
class OrderPipelineCard;
class PosPageLayout;
class QuickUtilitiesCard;
class TopProductsCard;
enum class HomeUtility;

// The dashboard's failure: the icon, "Ana sayfa verileri alınamadı", the error's own text in at
// most two lines and "Tekrar Dene", centred in 70 % of the screen's height.
class DashboardError : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardError(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const { return m_message; }
    QPushButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitMessage();

    QString m_message;
    QWidget *m_box = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_retry = nullptr;
};

// The home tab: today's figures, the order stages, products running out, shortcuts, the newest
// orders and sales and the best products and categories of 30 days, in two columns from 960
// pixels of width on and in one below. It follows the dashboard's holder: its first load shows a
// spinner, a reload keeps the figures on screen and a failure shows the error panel. The selected
// tab of the feed is kept across reloads while the screen exists.
class HomePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 960;
    static constexpr int kFloatingButtonBelow = 900;

    // How the page opens what lies over it: an order's detail screen, the scan-to-open panel and
    // the quick collection sheet. Each completes when it closes.
    struct Openers
    {
        std::function<QCoro::Task<>(QWidget *host, QString orderId)> openOrder;
        std::function<QCoro::Task<>(QWidget *host)> openScanner;
        std::function<void(QWidget *host)> openCollection;
    };
    static Openers defaultOpeners(Container &container);

    explicit HomePage(Container &container, QWidget *parent = nullptr);
    HomePage(Container &container, Openers openers, QWidget *parent = nullptr);

    PosPageLayout *frame() const { return m_frame; }
    QToolButton *scanButton() const { return m_scan; }
    QPushButton *floatingScanButton() const { return m_fab; }
    int selectedFeedTab() const { return m_feedTab; }
    bool isWide() const { return m_wide; }

    // What the body shows now.
    enum class View { loading, error, dashboard };
    View view() const;
    DashboardError *errorPanel() const { return m_error; }
    QScrollArea *dashboardArea() const { return m_scroll; }
    HeroExecutiveMetrics *metrics() const { return m_metrics; }
    OrderPipelineCard *pipeline() const { return m_pipeline; }
    CriticalStockBanner *stockBanner() const { return m_banner; }
    QuickUtilitiesCard *utilities() const { return m_utilities; }
    OperationsFeed *feed() const { return m_feed; }
    TopProductsCard *topProducts() const { return m_topProducts; }
    CategoryCard *categories() const { return m_categories; }

    // Computes the dashboard again; the figures on screen stay until the new ones arrive.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void showData(const DashboardData &data);
    void arrange(bool wide);
    void updateFloatingButton();
    void openUtility(HomeUtility utility);
    void go(const QString &location);
    void push(const QString &location);

    Container &m_container;
    Openers m_openers;
    PosPageLayout *m_frame = nullptr;
    QToolButton *m_scan = nullptr;
    QPushButton *m_fab = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QScrollArea *m_errorArea = nullptr;
    DashboardError *m_error = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_arranged = nullptr;
    HeroExecutiveMetrics *m_metrics = nullptr;
    OrderPipelineCard *m_pipeline = nullptr;
    CriticalStockBanner *m_banner = nullptr;
    QuickUtilitiesCard *m_utilities = nullptr;
    OperationsFeed *m_feed = nullptr;
    TopProductsCard *m_topProducts = nullptr;
    CategoryCard *m_categories = nullptr;
    std::optional<DashboardData> m_shown;
    int m_feedTab = 0;
    bool m_wide = false;
};

} // namespace korvane
