#include "presentation/widgets/paged_list_controller.h"

#include "domain/services/error_boundary.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace korvane {

PagedListController::PagedListController(QAbstractScrollArea *view,
                                         std::function<bool()> canLoadMore,
                                         std::function<void()> loadNextPage,
                                         QObject *parent)
    : QObject(parent ? parent : view)
    , m_view(view)
    , m_canLoadMore(std::move(canLoadMore))
    , m_loadNextPage(std::move(loadNextPage))
{
    if (auto *items = qobject_cast<QAbstractItemView *>(view))
        items->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScrollBar *bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &PagedListController::check);
    connect(bar, &QScrollBar::rangeChanged, this, &PagedListController::check);
}

bool PagedListController::isNearEnd() const
{
    if (!m_view)
        return false;
    const QScrollBar *bar = m_view->verticalScrollBar();
    return bar->value() >= bar->maximum() - kLoadAheadPixels;
}

void PagedListController::check()
{
    if (!isNearEnd() || !m_canLoadMore || !m_canLoadMore())
        return;
    ErrorBoundary::guard(QStringLiteral("PagedListController.loadNextPage"),
                         [this] { m_loadNextPage(); });
}

} // namespace korvane
