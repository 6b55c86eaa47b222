#pragma once

#include "domain/models/permission.h"
#include "domain/models/product_entity.h"
#include "presentation/widgets/coalesced_call.h"
#include "providers/printing/shelf_label_controller.h"

#include <QCoro/QCoroTask>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace korvane {

class CircularProgress;
class Container;
class KeyboardWedgeScanner;
class PagedListController;
class PosPageLayout;
class ProductCardDelegate;
class ProductListModel;
class ProductsSummaryBar;

// The products tab: the catalogue page by page with search, a category filter and a stock
// summary; a tap on a card opens the product form, a tap on its price changes the price in
// place, label mode ticks products for shelf labels and queues them, and a keyboard-wedge scan
// looks the code up and opens the product. A second tab shows the warehouses.
//
// The page reads and drives the product list state holders of the container it is given; it
// does not know the router: the product form is asked for through the two signals.
class ProductsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWindowWidth = 900;
    static constexpr int kGridFromWidth = 720;
    static constexpr int kMaxCardWidth = 440;
    static constexpr int kSearchPauseMs = 300;

    enum class ListState { loading, error, empty, list };

    explicit ProductsPage(Container &container, QWidget *parent = nullptr);
    ~ProductsPage() override;

    // Whether scans are taken now besides the page's own test (shown, nothing on top): the shell
    // answers whether the products tab is its visible tab.
    void setScanGate(std::function<bool()> gate) { m_scanGate = std::move(gate); }
    // The content of the "Depolar" tab; the page takes ownership.
    void setWarehousesView(QWidget *view);
    void selectTab(int tab);
    int selectedTab() const { return m_tab; }

    // Label mode and the ticked products, in the order they were ticked.
    bool isLabelMode() const { return m_labels->state().labelMode; }
    void setLabelMode(bool on);
    QStringList selectedIds() const { return m_labels->state().order; }
    bool isSelected(const QString &id) const { return m_labels->state().contains(id); }
    bool isSelectingAll() const { return m_labels->state().selectingAll; }
    void toggleLabelSelection(const ProductEntity &product);
    void closeLabelSelection();
    // Ticks every product of the current search and category, or unticks them all when they
    // are all ticked already.
    QCoro::Task<> toggleAllMatchingLabels();
    // Queues a shelf label for every ticked product that still matches the search and category.
    QCoro::Task<> queueShelfLabels();

    QCoro::Task<> showQuickPriceDialog(ProductEntity product);
    QCoro::Task<> showCategoryFilterSheet();
    void onBarcodeScanned(const QString &code);
    bool canHandleBarcodeScan() const;

    ListState listState() const { return m_listState; }
    QString errorText() const;
    PosPageLayout *frame() const { return m_frame; }
    QListView *listView() const { return m_list; }
    ProductListModel *model() const { return m_model; }
    ProductCardDelegate *delegate() const { return m_delegate; }
    ProductsSummaryBar *summaryBar() const { return m_summary; }
    QPushButton *headerPrimaryButton() const { return m_primaryButton; }
    QPushButton *floatingButton() const { return m_fab; }
    QToolButton *selectAllButton() const { return m_selectAllButton; }
    QToolButton *labelModeButton() const { return m_labelModeButton; }
    QToolButton *categoryButton() const { return m_categoryButton; }
    KeyboardWedgeScanner *scanner() const { return m_scanner; }
    // The number of columns of the list now (1 below the grid width).
    int columnCount() const { return m_columns; }

Q_SIGNALS:
    void newProductRequested();
    void editProductRequested(const ProductEntity &product);
    // The header's settings button, pressed by a user who may see the settings.
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildProductsTab();
    QWidget *buildTabStrip();
    void buildHeaderActions();
    void scheduleRefresh();
    void refresh();
    void updateChrome();
    void updateGrid();
    void onCardClicked(const QModelIndex &index);
    void onLongPress(const QModelIndex &index);
    void applySearch(const QString &text);
    void showNotice(const ShelfLabelController::Notice &notice);
    // Whether the signed-in user holds `permission` (owners and system administrators do).
    bool allows(Permission permission) const;

    Container &m_container;
    std::unique_ptr<ShelfLabelController> m_labels;
    PosPageLayout *m_frame = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QList<QPushButton *> m_tabButtons;
    QWidget *m_warehouses = nullptr;
    QStackedWidget *m_states = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_emptyView = nullptr;
    QListView *m_list = nullptr;
    ProductListModel *m_model = nullptr;
    ProductCardDelegate *m_delegate = nullptr;
    ProductsSummaryBar *m_summary = nullptr;
    PagedListController *m_paging = nullptr;
    KeyboardWedgeScanner *m_scanner = nullptr;
    QPushButton *m_primaryButton = nullptr;
    QPushButton *m_fab = nullptr;
    QToolButton *m_selectAllButton = nullptr;
    CircularProgress *m_selectAllProgress = nullptr;
    QToolButton *m_labelModeButton = nullptr;
    QToolButton *m_categoryButton = nullptr;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_longPressTimer = nullptr;
    QPersistentModelIndex m_pressed;
    QPoint m_pressAt;
    bool m_longPressFired = false;
    // The last release was on a card's price tag or checkbox, which the delegate handles.
    bool m_releasedOnControl = false;
    std::function<bool()> m_scanGate;

    ListState m_listState = ListState::loading;
    QString m_errorText;
    int m_tab = 0;
    int m_columns = 1;
    CoalescedCall m_redraw { this, [this] { refresh(); } };
};

} // namespace korvane
