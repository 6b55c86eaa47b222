/*
 * Turns a run of router matches into page widgets inside a stack widget that lives elsewhere. A
 * sync keeps the leading pages whose locations still match, drops the rest and builds new ones
 * from the routes. The pages are tracked through guarded pointers, so one deleted elsewhere counts
 * as changed.
 */
#include "presentation/page_stack.h"

#include "config/app_routes.h"
#include "presentation/pages/placeholder_page.h"
#include "presentation/pages/route_error_page.h"

#include <QStackedWidget>

namespace korvane {

PageStack::PageStack(QStackedWidget &into, Router &router)
    : m_into(&into)
    , m_router(&router)
{ }

PageStack::~PageStack()
{
    if (m_into)
        clear();
}

QWidget *PageStack::build(const RouteMatch &match, Router &router)
{
    if (!match.isFound()) {
        QPointer<Router> shown = &router;
        return new RouteErrorPage([shown] {
            if (shown)
                shown->go(AppRoutes::home);
        });
    }
    QWidget *page = nullptr;
    if (match.route()->builder) {
        QObject *built = match.route()->builder(match.state);
        page = qobject_cast<QWidget *>(built);
        if (!page)
            delete built;
    }
    return page ? page : new PlaceholderPage(match.state.name, match.state.location);
}

QWidget *PageStack::sync(const QList<RouteMatch> &matches)
{
    size_t kept = 0;
    // From A, B, C to A, B, D the count stops at 2: C goes and D is built.
    while (kept < m_shown.size() && kept < size_t(matches.size())
           && m_shown[kept].location == matches[qsizetype(kept)].state.location
           && m_shown[kept].page)
        ++kept;
    for (size_t i = kept; i < m_shown.size(); ++i) {
        if (QWidget *page = m_shown[i].page) {
            if (m_into)
                m_into->removeWidget(page);
            // removeWidget leaves the page a child of the stack, so it is hidden until its
            // deferred deletion, which lets a handler still running in it finish.
            page->hide();
            page->deleteLater();
        }
    }
    m_shown.resize(kept);
    for (qsizetype i = qsizetype(kept); i < matches.size(); ++i) {
        QWidget *page = build(matches[i], *m_router);
        if (m_into)
            m_into->addWidget(page);
        m_shown.push_back({ matches[i].state.location, page });
    }
    return top();
}

} // namespace korvane
