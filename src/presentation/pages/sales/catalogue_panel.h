#pragma once

#include "domain/models/product_entity.h"
#include "presentation/pages/products/product_tile_grid.h"
#include "presentation/widgets/coalesced_call.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace korvane {

class CatalogProductCardDelegate;
class Container;
class PagedListController;
class PosHeader;
class ProductListModel;

// The product catalogue of the counter sale screen: the "Satış" header with the search and the
// catalogue's buttons, the category chips, and the grid of product cards paged by the counter's
// product list. It keeps no product data: the search text, the category, the stock filter and
// the sort key live in the counter catalogue's providers, and the list shown is the one they
// produce. A tapped card is reported whatever its stock; the screen decides what follows.
class CatalogPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;
    static constexpr int kGridMargin = 14;
    static constexpr int kMaxCardWidth = 200;
    static constexpr double kCardAspect = 0.78;
    static constexpr int kChipRowHeight = 42;

    using View = ProductTileGrid::View;

    // The choice the filter and sort dialog edits; none: not narrowed by it.
    struct Filters
    {
        std::optional<QString> category;
        std::optional<QString> stockFilter;
        std::optional<QString> sortBy;
    };
    // Opens the filter and sort dialog over `parent` with the category names and the current
    // choice; `apply` is called with the new choice only when the user applies it.
    using FilterDialog = std::function<void(QWidget *parent,
                                            const QStringList &categories,
                                            const Filters &current,
                                            std::function<void(const Filters &)> apply)>;
    // Opens the camera scanner over `parent`; `onCode` receives a code it reads.
    using CameraScanner
            = std::function<void(QWidget *parent, std::function<void(const QString &)> onCode)>;

    explicit CatalogPanel(Container &container, QWidget *parent = nullptr);
    ~CatalogPanel() override;

    void setFilterDialog(FilterDialog dialog) { m_filterDialog = std::move(dialog); }
    void setCameraScanner(CameraScanner scanner) { m_cameraScanner = std::move(scanner); }

    // The icon name of a category: drink, cake, coffee, food, or the generic one.
    static QString categoryIcon(const QString &name);

    // The search field the counter screen shares (its text is the screen's search text).
    QLineEdit *searchField() const;
    PosHeader *header() const { return m_header; }
    View view() const { return m_view; }
    ProductListModel *model() const { return m_model; }
    QListView *grid() const { return m_grid; }
    CatalogProductCardDelegate *cardDelegate() const { return m_delegate; }
    QToolButton *filterButton() const { return m_filterButton; }
    QWidget *filterDot() const { return m_filterDot; }
    QToolButton *clearFiltersButton() const { return m_clearButton; }
    QToolButton *cameraButton() const { return m_cameraButton; }
    QToolButton *historyButton() const { return m_historyButton; }
    QPushButton *addProductButton() const { return m_addProductButton; }
    QTimer *searchTimer() const { return m_searchTimer; }
    // The category chips, "Tümü" first; the selected one is checked.
    QList<QAbstractButton *> categoryChips() const { return m_chips; }
    QString emptyTitle() const;

Q_SIGNALS:
    void productSelected(const ProductEntity &product);
    // A code the camera read, with the products shown at that moment.
    void cameraCodeScanned(const QString &code, const QList<ProductEntity> &shown);
    void historyRequested();
    void addProductRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    QWidget *buildStates();
    void refresh();
    void rebuildChips(const QStringList &categories);
    void layoutGrid();
    void showProductFilters(const QStringList &categories);
    void setCategory(const std::optional<QString> &category);
    Filters currentFilters() const;
    bool isNarrowed() const;
    std::optional<QList<ProductEntity>> shownList() const;

    Container &m_container;
    PosHeader *m_header = nullptr;
    QToolButton *m_filterButton = nullptr;
    QWidget *m_filterDot = nullptr;
    QToolButton *m_clearButton = nullptr;
    QToolButton *m_cameraButton = nullptr;
    QToolButton *m_historyButton = nullptr;
    QWidget *m_chipRow = nullptr;
    QHBoxLayout *m_chipLayout = nullptr;
    QList<QAbstractButton *> m_chips;
    QStringList m_chipNames;
    QStackedWidget *m_states = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QPushButton *m_addProductButton = nullptr;
    ProductListModel *m_model = nullptr;
    CatalogProductCardDelegate *m_delegate = nullptr;
    QListView *m_grid = nullptr;
    PagedListController *m_paging = nullptr;
    QTimer *m_searchTimer = nullptr;
    FilterDialog m_filterDialog;
    CameraScanner m_cameraScanner;
    View m_view = View::loading;
    CoalescedCall m_redraw { this, [this] { refresh(); } };
};

} // namespace korvane
