#pragma once

#include "platform/router/route.h"

#include <QList>
#include <QObject>

#include <vector>

namespace korvane {

// A location resolved against the route table, redirects applied.
struct RouteMatch
{
    RouteState state;
    // The matched routes, top-level first, the screen's own route last; empty when nothing
    // matched (the error page is shown).
    std::vector<const Route *> chain;
    // Set when the redirects went round in a loop.
    QString error;

    bool isFound() const { return !chain.empty(); }
    const Route *route() const { return chain.empty() ? nullptr : chain.back(); }
    // The tab of the shell the location belongs to; -1 outside the shell.
    int shellBranch() const { return chain.empty() ? -1 : chain.front()->shellBranch; }
};

// Decides which screen the window shows. Locations are matched against the route table in its
// order (children in theirs); every navigation passes the global redirect first, then the
// redirects of the matched routes from the top-level one down, and starts again wherever one
// of them sends it, up to kRedirectLimit times. "go" replaces the whole stack, "push" stacks a
// location on top, "pop" goes back one. Lives on the GUI thread.
class Router : public QObject
{
    Q_OBJECT
public:
    using GlobalRedirect = std::function<std::optional<QString>(const RouteState &)>;
    static constexpr int kRedirectLimit = 5;

    Router(std::vector<Route> routes,
           GlobalRedirect globalRedirect,
           const QString &initialLocation,
           QObject *parent = nullptr);

    // The final match for `location`, without navigating.
    RouteMatch resolve(const QString &location, const QVariant &extra = {}) const;

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    // Replaces the whole stack by `locations` (bottom first) in one change, as a tab of the shell
    // is brought back where it was left. When a redirect moves one of them, the stack ends with
    // the redirected location.
    void restore(const QList<std::pair<QString, QVariant>> &locations);
    // Does nothing when only one location is on the stack.
    void pop();
    bool canPop() const { return m_stack.size() > 1; }

    // Runs the redirects again for the location shown (the signed-in user changed): when they
    // let it stand the stack stays, otherwise the router goes where they send it.
    void refresh();

    const RouteMatch &current() const { return m_stack.back(); }
    const QList<RouteMatch> &stack() const { return m_stack; }
    const std::vector<Route> &routes() const { return m_routes; }

Q_SIGNALS:
    // The stack changed.
    void changed();

private:
    RouteMatch match(const QString &location, const QVariant &extra) const;

    std::vector<Route> m_routes;
    GlobalRedirect m_globalRedirect;
    QList<RouteMatch> m_stack;
};

} // namespace korvane
