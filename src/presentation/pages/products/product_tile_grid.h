#pragma once

#include "domain/models/product_entity.h"
#include "platform/container/container.h"
#include "providers/catalog/products_controller.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemDelegate;
class QLabel;
class QListView;
class QObject;
class QToolButton;
class QWidget;

namespace korvane {

class PagedListController;
class ProductListModel;

// The grid of product tiles that the order wizard's product step and the counter catalogue both
// show: a wrapping list of equal cells paged through a products controller, the state that
// stands in while it loads, and the plain buttons and filter dot of the bar above it.
struct ProductTileGrid
{
    enum class View { loading, error, empty, grid };

    // The list when it has products; without one, what its controller is doing.
    static View viewOf(const QList<ProductEntity> *list, bool loading, bool failed);

    // As many columns as keep every card at most `maxCardWidth` wide, sharing `viewportWidth`
    // evenly; each cell carries `gap` around its card. None while the viewport has no width.
    static std::optional<QSize>
    cellSize(int viewportWidth, int maxCardWidth, int gap, double aspect);

    // The list view of the tiles; `viewportFilter` is told of the viewport's resizes.
    static QListView *view(ProductListModel *model,
                           QAbstractItemDelegate *delegate,
                           QObject *viewportFilter,
                           const QString &styleSheet);
    // `onTap` receives the product of a tapped tile; the spinner's row is no product.
    static void onTap(QListView *grid,
                      ProductListModel *model,
                      QObject *context,
                      std::function<void(const ProductEntity &)> onTap);
    static QWidget *box(QListView *grid, const QMargins &margins);
    static QWidget *loadingState(const QColor &ink);
    // The large centred icon of a failure or empty state, drawn at `dpr`.
    static QLabel *
    stateIcon(const QString &icon, const QColor &ink, int size, qreal dpr, QWidget *parent);

    // Asks `controller` for its next page as the grid nears its end, while none is loading.
    template<class Controller>
    static PagedListController *paging(QListView *grid,
                                       Container &container,
                                       const Provider<Controller> &controller,
                                       const QString &task,
                                       QObject *parent)
    {
        return pagingThrough(
                grid,
                container,
                [&container, &controller]() -> std::shared_ptr<ProductsController> {
                    return container.read(controller);
                },
                task,
                parent);
    }

    // A 40 pixel borderless button with `tip` as its tooltip and accessible name.
    static QToolButton *barButton(const QString &tip, QWidget *parent);
    // The dot in `button`'s corner that says a filter narrows the list.
    static QWidget *filterDot(QToolButton *button, const QColor &ink);

private:
    static PagedListController *
    pagingThrough(QListView *grid,
                  Container &container,
                  std::function<std::shared_ptr<ProductsController>()> controller,
                  const QString &task,
                  QObject *parent);
};

} // namespace korvane
