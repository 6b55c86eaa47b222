#pragma once

#include <QStackedWidget>

#include <functional>

class QProgressBar;
class QScrollArea;

namespace korvane {

// The list part of a list tab: a stack of its loading, error, empty and list views, each shown
// whole. The list scrolls only vertically and asks for its next page as it nears its end; the
// empty view scrolls too, so a short window still reaches its buttons. The area also keeps the
// tab's width rules: from kWideWindowFrom window width the header's "new" button stands in for
// the floating one, and from kGridFrom list width the list is a grid of tiles.
class ListPageArea : public QStackedWidget
{
public:
    static constexpr int kWideWindowFrom = 900;
    static constexpr int kGridFrom = 720;
    static constexpr int kTileSpacing = 12;

    explicit ListPageArea(QWidget *parent = nullptr);

    // Each view is added to the stack once; the area takes ownership.
    void addLoadingView(QWidget *view);
    void addErrorView(QWidget *view);
    // `content` is what scrolls; the next page is asked for as PagedListController does.
    QScrollArea *addList(const QString &name,
                         QWidget *content,
                         std::function<bool()> canLoadMore,
                         std::function<void()> loadNextPage);
    QScrollArea *addEmptyView(const QString &name, QWidget *content);

    QScrollArea *list() const { return m_list; }
    QScrollArea *emptyView() const { return m_emptyView; }

    void showLoading();
    void showError();
    void showList();
    // The empty view's content is held at least `windowShare` of the window tall, so that its
    // block stands in the upper part of a tall window and scrolls on a short one.
    void showEmpty(double windowShare);

    // Follows the width rules for `page` from now on; `gridChanged` runs when the list turns to
    // a grid or back. The rules are applied at every resize of the page and of the area.
    void followWidthRules(QWidget *page,
                          QWidget *headerButton,
                          QWidget *floatingButton,
                          std::function<void()> gridChanged);
    void applyWidthRules();
    bool isGrid() const { return m_grid; }
    // How many columns of tiles at most `maxTileWidth` wide, kTileSpacing apart, fill the list's
    // width: one outside the grid.
    int columnsFor(int maxTileWidth) const;

    // The indefinite thin bar of a list that is loading, `parent`'s child.
    static QProgressBar *busyBar(const QString &name, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QScrollArea *m_list = nullptr;
    QScrollArea *m_emptyView = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_headerButton = nullptr;
    QWidget *m_floatingButton = nullptr;
    std::function<void()> m_gridChanged;
    bool m_grid = false;
};

} // namespace korvane
