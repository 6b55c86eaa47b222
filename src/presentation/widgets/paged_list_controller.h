#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

namespace korvane {

// Asks for the next page of a long list when its view is scrolled to within 400 logical pixels
// of the end: on every scroll, and when the view's extent changes (a page arrived, the window
// grew). `canLoadMore` answers whether another page exists and none is loading; the state
// holder behind `loadNextPage` ignores repeated requests anyway. An item view is switched to
// scrolling by pixel, so the distance is measured in pixels rather than rows.
class PagedListController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLoadAheadPixels = 400;

    PagedListController(QAbstractScrollArea *view,
                        std::function<bool()> canLoadMore,
                        std::function<void()> loadNextPage,
                        QObject *parent = nullptr);

    // Requests the next page now when the view is near its end.
    void check();
    bool isNearEnd() const;

private:
    QPointer<QAbstractScrollArea> m_view;
    std::function<bool()> m_canLoadMore;
    std::function<void()> m_loadNextPage;
};

} // namespace korvane
