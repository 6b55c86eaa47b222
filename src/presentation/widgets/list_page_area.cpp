#include "presentation/widgets/list_page_area.h"

#include "presentation/widgets/paged_list_controller.h"

#include <QEvent>
#include <QProgressBar>
#include <QScrollArea>

namespace korvane {

namespace {

QScrollArea *listPageScrollArea(const QString &name, QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

ListPageArea::ListPageArea(QWidget *parent)
    : QStackedWidget(parent)
{ }

void ListPageArea::addLoadingView(QWidget *view)
{
    m_loadingView = view;
    addWidget(view);
}

void ListPageArea::addErrorView(QWidget *view)
{
    m_errorView = view;
    addWidget(view);
}

QScrollArea *ListPageArea::addList(const QString &name,
                                   QWidget *content,
                                   std::function<bool()> canLoadMore,
                                   std::function<void()> loadNextPage)
{
    m_list = listPageScrollArea(name, content);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addWidget(m_list);
    new PagedListController(m_list, std::move(canLoadMore), std::move(loadNextPage), this);
    return m_list;
}

QScrollArea *ListPageArea::addEmptyView(const QString &name, QWidget *content)
{
    m_emptyView = listPageScrollArea(name, content);
    addWidget(m_emptyView);
    return m_emptyView;
}

void ListPageArea::showLoading()
{
    setCurrentWidget(m_loadingView);
}

void ListPageArea::showError()
{
    setCurrentWidget(m_errorView);
}

void ListPageArea::showList()
{
    setCurrentWidget(m_list);
}

void ListPageArea::showEmpty(double windowShare)
{
    m_emptyView->widget()->setMinimumHeight(int(window()->height() * windowShare));
    setCurrentWidget(m_emptyView);
}

void ListPageArea::followWidthRules(QWidget *page,
                                    QWidget *headerButton,
                                    QWidget *floatingButton,
                                    std::function<void()> gridChanged)
{
    m_page = page;
    m_headerButton = headerButton;
    m_floatingButton = floatingButton;
    m_gridChanged = std::move(gridChanged);
    page->installEventFilter(this);
}

void ListPageArea::applyWidthRules()
{
    if (!m_page)
        return;
    const bool wideWindow = window()->width() >= kWideWindowFrom;
    m_headerButton->setVisible(wideWindow);
    m_floatingButton->setVisible(!wideWindow);
    const bool grid = width() >= kGridFrom;
    if (grid != m_grid) {
        m_grid = grid;
        m_gridChanged();
    }
}

int ListPageArea::columnsFor(int maxTileWidth) const
{
    if (!m_grid)
        return 1;
    return qMax(1, (width() + maxTileWidth + kTileSpacing - 1) / (maxTileWidth + kTileSpacing));
}

QProgressBar *ListPageArea::busyBar(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    if (!name.isEmpty())
        bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

void ListPageArea::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    applyWidthRules();
}

bool ListPageArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Resize)
        applyWidthRules();
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace korvane
