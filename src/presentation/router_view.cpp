/*
 * Splits the router's stack on every change into the leading run of shell locations and the rest.
 * The run goes to the shell, the rest to the page stack, and the frontmost result becomes the
 * current widget.
 */
#include "presentation/router_view.h"

#include "platform/container/container.h"
#include "platform/router/router.h"
#include "presentation/page_stack.h"
#include "presentation/pages/shell/app_shell.h"

namespace korvane {

RouterView::RouterView(Router &router, Container *container, QWidget *parent)
    : QStackedWidget(parent)
    , m_router(&router)
    , m_container(container)
    , m_pages(std::make_unique<PageStack>(*this, router))
{
    connect(&router, &Router::changed, this, &RouterView::sync);
    // The signal reports only later changes, so the present stack is shown here.
    sync();
}

RouterView::~RouterView() = default;

AppShell *RouterView::shell() const
{
    return m_shell;
}

QWidget *RouterView::currentPage() const
{
    if (m_shell && currentWidget() == m_shell)
        return m_shell->currentPage();
    return currentWidget();
}

void RouterView::sync()
{
    const QList<RouteMatch> &stack = m_router->stack();
    qsizetype inShell = 0;
    // Without a container the count stays 0 and every location goes to the page stack.
    if (m_container) {
        while (inShell < stack.size() && stack[inShell].shellBranch() >= 0)
            ++inShell;
    }
    if (inShell > 0) {
        if (!m_shell) {
            m_shell = new AppShell(*m_container, *m_router);
            insertWidget(0, m_shell);
        }
        // The last shell location picks the tab: branches 0, 1, 0 show branch 0 with the first and
        // third locations.
        const int branch = stack[inShell - 1].shellBranch();
        QList<RouteMatch> tab;
        for (qsizetype i = 0; i < inShell; ++i) {
            if (stack[i].shellBranch() == branch)
                tab.append(stack[i]);
        }
        m_shell->showBranch(branch, tab);
    } else if (m_shell) {
        removeWidget(m_shell);
        m_shell->hide();
        // Deletion waits for the event loop, so shell code that led to this call can still finish.
        m_shell->deleteLater();
        m_shell = nullptr;
    }
    QWidget *top = m_pages->sync(stack.mid(inShell));
    if (top)
        setCurrentWidget(top);
    else if (m_shell)
        setCurrentWidget(m_shell);
}

} // namespace korvane
