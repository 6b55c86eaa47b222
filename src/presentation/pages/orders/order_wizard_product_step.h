#pragma once

#include "domain/models/product_entity.h"
#include "presentation/pages/products/product_tile_grid.h"
#include "presentation/widgets/coalesced_call.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace korvane {

class OrderCreationDialogState;
class OrderWizardLineStepper;
class OrderWizardProductCardDelegate;
class OrderWizardScanInput;
class PagedListController;
class ProductListModel;

// The order wizard's product step: the wizard catalogue as a grid of cards paged as the user
// scrolls, its search field or category chip, the sort and filter dialog and the camera button.
// A tap adds one piece, or asks the kilograms of a weighed product; a card in the cart carries a
// quantity stepper. The list and its filters live in the wizard catalogue's providers and the
// lines in the wizard state; the step holds neither.
class OrderWizardProductStep : public QWidget
{
    Q_OBJECT
public:
    using View = ProductTileGrid::View;

    OrderWizardProductStep(OrderCreationDialogState &state, QWidget *parent);
    ~OrderWizardProductStep() override;

    // Where the camera button hands a scanned code; without one the button only shows the
    // desktop notice.
    void setScanInput(OrderWizardScanInput *scanInput) { m_scanInput = scanInput; }

    // What a tap on `product`'s card does.
    QCoro::Task<> _handleProductTap(ProductEntity product);

    View view() const { return m_view; }
    QListView *grid() const { return m_grid; }
    ProductListModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *searchCloseButton() const { return m_searchClose; }
    QPushButton *categoryChip() const { return m_categoryChip; }
    QToolButton *filterButton() const { return m_filterButton; }
    QWidget *filterDot() const { return m_filterDot; }
    QToolButton *cameraButton() const { return m_cameraButton; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // The stepper over the card of `productId`, or null while it has no line.
    OrderWizardLineStepper *stepperOf(const QString &productId) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildStates();
    void refresh();
    void refreshTopBar();
    void syncSteppers();
    void layoutGrid();
    void placeSteppers();
    void showFilters();

    OrderCreationDialogState &m_state;
    QPointer<OrderWizardScanInput> m_scanInput;
    QToolButton *m_searchButton = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchClose = nullptr;
    QPushButton *m_categoryChip = nullptr;
    QToolButton *m_filterButton = nullptr;
    QWidget *m_filterDot = nullptr;
    QToolButton *m_cameraButton = nullptr;
    QStackedWidget *m_states = nullptr;
    QLabel *m_errorLabel = nullptr;
    ProductListModel *m_model = nullptr;
    OrderWizardProductCardDelegate *m_delegate = nullptr;
    QListView *m_grid = nullptr;
    PagedListController *m_paging = nullptr;
    QHash<QString, OrderWizardLineStepper *> m_steppers;
    View m_view = View::loading;
    CoalescedCall m_redraw { this, [this] { refresh(); } };
};

} // namespace korvane
