#include "presentation/pages/products/product_tile_grid.h"

#include "domain/services/detached_task.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/paged_list_controller.h"
#include "providers/catalog/product_filter_providers.h"

#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

ProductTileGrid::View
ProductTileGrid::viewOf(const QList<ProductEntity> *list, bool loading, bool failed)
{
    // A list wins over both flags, so products already there stay on screen while a reload runs or
    // after it failed. Without a list, loading is tested before failure, so a retry shows as
    // loading; neither flag set counts as empty.
    if (!list && loading)
        return View::loading;
    if (!list && failed)
        return View::error;
    if (!list || list->isEmpty())
        return View::empty;
    return View::grid;
}

std::optional<QSize>
ProductTileGrid::cellSize(int viewportWidth, int maxCardWidth, int gap, double aspect)
{
    if (viewportWidth <= 0)
        return std::nullopt;
    const int maxCell = maxCardWidth + gap;
    // Division rounded up, so that no card exceeds maxCardWidth. With a viewport of 1000, a card
    // limit of 200, a gap of 12 and an aspect of 0.75: maxCell is 212, 1211 / 212 gives 5 columns,
    // cells are 999 / 5 = 199 wide, cards 187 wide and 249 high, and the result is 199 by 261.
    const int columns = std::max(1, (viewportWidth + maxCell - 1) / maxCell);
    // The view wraps a row whose cells reach its last pixel, so one pixel stays free.
    const int cellWidth = (viewportWidth - 1) / columns;
    const int cardWidth = cellWidth - gap;
    return QSize(cellWidth, int(std::lround(cardWidth / aspect)) + gap);
}

QListView *ProductTileGrid::view(ProductListModel *model,
                                 QAbstractItemDelegate *delegate,
                                 QObject *viewportFilter,
                                 const QString &styleSheet)
{
    // The view starts without a parent, and it takes ownership of neither model nor delegate, so
    // both must outlive it. Adding it to a layout, as box does, gives it a parent.
    auto *grid = new QListView;
    grid->setModel(model);
    grid->setItemDelegate(delegate);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(true);
    grid->setResizeMode(QListView::Adjust);
    grid->setUniformItemSizes(true);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setMouseTracking(true);
    grid->setStyleSheet(styleSheet);
    grid->viewport()->setAutoFillBackground(false);
    grid->viewport()->installEventFilter(viewportFilter);
    return grid;
}

void ProductTileGrid::onTap(QListView *grid,
                            ProductListModel *model,
                            QObject *context,
                            std::function<void(const ProductEntity &)> onTap)
{
    // The connection ends with `context`; the lambda holds `model` as a bare pointer, so the model
    // must live at least as long.
    QObject::connect(grid,
                     &QListView::clicked,
                     context,
                     [model, onTap = std::move(onTap)](const QModelIndex &index) {
                         if (const ProductEntity *product = model->productAt(index.row()))
                             onTap(*product);
                     });
}

QWidget *ProductTileGrid::box(QListView *grid, const QMargins &margins)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(grid);
    return box;
}

QWidget *ProductTileGrid::loadingState(const QColor &ink)
{
    auto *loading = new QWidget;
    auto *box = new QVBoxLayout(loading);
    box->addStretch(1);
    box->addWidget(new CircularProgress(ink, 32, loading), 0, Qt::AlignCenter);
    box->addStretch(1);
    return loading;
}

QLabel *ProductTileGrid::stateIcon(
        const QString &icon, const QColor &ink, int size, qreal dpr, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(KitIcon::pixmap(icon, ink, size, dpr));
    return label;
}

PagedListController *
ProductTileGrid::pagingThrough(QListView *grid,
                               Container &container,
                               std::function<std::shared_ptr<ProductsController>()> controller,
                               const QString &task,
                               QObject *parent)
{
    // The controller is looked up afresh on each call instead of being held. The container is
    // captured by reference, and so is the provider in the paging template, so both must outlive
    // the returned object.
    return new PagedListController(
            grid,
            [&container, controller] {
                return controller()->hasMoreData()
                        && !container.read(productLoadingMoreProvider)->state();
            },
            [controller, task] { runDetached(controller()->loadNextPage(), task); },
            parent);
}

QToolButton *ProductTileGrid::barButton(const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QWidget *ProductTileGrid::filterDot(QToolButton *button, const QColor &ink)
{
    auto *dot = new QWidget(button);
    dot->setFixedSize(8, 8);
    // In the 40 pixel button of barButton the dot covers x 28 to 35 and y 6 to 13; a radius of 4
    // makes the 8 pixel square round.
    dot->move(28, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                               .arg(ink.name(QColor::HexRgb).toUpper()));
    // Without this a click on the dot would not reach the button beneath it.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    return dot;
}

} // namespace korvane
