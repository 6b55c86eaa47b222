#include "presentation/router_view.h"

#include "config/app_routes.h"
#include "platform/router/router.h"
#include "presentation/pages/placeholder_page.h"
#include "presentation/pages/route_error_page.h"

namespace korvane {

RouterView::RouterView(Router &router, QWidget *parent)
    : QStackedWidget(parent)
    , m_router(&router)
{
    connect(&router, &Router::changed, this, &RouterView::sync);
    sync();
}

void RouterView::sync()
{
    const QList<RouteMatch> &stack = m_router->stack();
    size_t kept = 0;
    while (kept < m_shown.size() && kept < size_t(stack.size())
           && m_shown[kept].location == stack[qsizetype(kept)].state.location && m_shown[kept].page)
        ++kept;
    for (size_t i = kept; i < m_shown.size(); ++i) {
        if (QWidget *page = m_shown[i].page) {
            removeWidget(page);
            page->deleteLater();
        }
    }
    m_shown.resize(kept);
    for (qsizetype i = qsizetype(kept); i < stack.size(); ++i) {
        const RouteMatch &match = stack[i];
        QWidget *page = nullptr;
        if (!match.isFound()) {
            QPointer<Router> router = m_router;
            page = new RouteErrorPage([router] {
                if (router)
                    router->go(AppRoutes::home);
            });
        } else if (match.route()->builder) {
            QObject *built = match.route()->builder(match.state);
            page = qobject_cast<QWidget *>(built);
            if (!page)
                delete built;
        }
        if (!page)
            page = new PlaceholderPage(match.state.name, match.state.location);
        addWidget(page);
        m_shown.push_back({ match.state.location, page });
    }
    if (!m_shown.empty())
        setCurrentWidget(m_shown.back().page);
}

} // namespace korvane
