#pragma once

#include "platform/router/router.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace korvane {

// The screens of a run of router locations, kept in a QStackedWidget it does not own: the
// screens of leading locations that did not change are kept, the others are deleted and the new
// ones built by their routes. A location that matches no route shows the error page.
class PageStack
{
public:
    PageStack(QStackedWidget &into, Router &router);
    ~PageStack();
    PageStack(const PageStack &) = delete;
    PageStack &operator=(const PageStack &) = delete;

    // Shows `matches`, bottom first; answers the top screen (none for an empty list).
    QWidget *sync(const QList<RouteMatch> &matches);
    void clear() { sync({}); }

    QWidget *top() const { return m_shown.empty() ? nullptr : m_shown.back().page.data(); }
    size_t size() const { return m_shown.size(); }

    // The screen a route builds for `match`, or the error or placeholder page.
    static QWidget *build(const RouteMatch &match, Router &router);

private:
    struct Shown
    {
        QString location;
        QPointer<QWidget> page;
    };
    QPointer<QStackedWidget> m_into;
    Router *m_router;
    std::vector<Shown> m_shown;
};

} // namespace korvane
