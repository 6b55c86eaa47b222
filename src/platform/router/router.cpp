#include "platform/router/router.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvane {
namespace {

QStringList segmentsOf(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The route whose pattern takes `segments` from `from` on, and below it the child that takes
// the rest; false when no route of `routes` takes them all.
bool matchInto(const std::vector<Route> &routes,
               const QStringList &segments,
               qsizetype from,
               RouteMatch &into,
               const QString &parentPattern)
{
    for (const Route &route : routes) {
        const QStringList pattern = segmentsOf(route.path);
        if (from + pattern.size() > segments.size())
            continue;
        QHash<QString, QString> parameters;
        bool fits = true;
        for (qsizetype i = 0; i < pattern.size() && fits; ++i) {
            const QString &part = pattern[i];
            const QString &actual = segments[from + i];
            if (part.startsWith(QLatin1Char(':')))
                parameters.insert(part.mid(1), QUrl::fromPercentEncoding(actual.toUtf8()));
            else
                fits = part == QUrl::fromPercentEncoding(actual.toUtf8());
        }
        if (!fits)
            continue;
        QString fullPattern = route.path;
        if (!route.path.startsWith(QLatin1Char('/')))
            fullPattern = parentPattern.endsWith(QLatin1Char('/'))
                    ? QString(parentPattern + route.path)
                    : QString(parentPattern + QLatin1Char('/') + route.path);
        const qsizetype next = from + pattern.size();
        RouteMatch below = into;
        below.chain.push_back(&route);
        below.state.pathParameters.insert(parameters);
        below.state.fullPath = fullPattern;
        if (next == segments.size()
            || matchInto(route.children, segments, next, below, fullPattern)) {
            into = std::move(below);
            return true;
        }
    }
    return false;
}

} // namespace

Router::Router(std::vector<Route> routes,
               GlobalRedirect globalRedirect,
               const QString &initialLocation,
               QObject *parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_globalRedirect(std::move(globalRedirect))
{
    m_stack.append(resolve(initialLocation));
}

RouteMatch Router::match(const QString &location, const QVariant &extra) const
{
    const QUrl url(location);
    RouteMatch result;
    // Encoded, so an escaped "/" inside a parameter stays inside its segment.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    result.state.location = location;
    result.state.path = path;
    result.state.extra = extra;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        result.state.queryParameters.insert(key, value);
    const RouteState bare = result.state;
    if (!matchInto(m_routes, segmentsOf(path), 0, result, QString()))
        return RouteMatch { bare, {}, {} };
    result.state.name = result.route()->name;
    return result;
}

RouteMatch Router::resolve(const QString &location, const QVariant &extra) const
{
    QString target = location;
    for (int redirects = 0;; ++redirects) {
        RouteMatch found = match(target, extra);
        std::optional<QString> next;
        if (m_globalRedirect)
            next = m_globalRedirect(found.state);
        for (auto it = found.chain.begin(); !next && it != found.chain.end(); ++it) {
            if ((*it)->redirect)
                next = (*it)->redirect(found.state);
        }
        if (!next || *next == target)
            return found;
        if (redirects == kRedirectLimit) {
            RouteMatch failed { found.state, {}, {} };
            failed.error = QStringLiteral("Too many redirects: ") + location;
            return failed;
        }
        target = *next;
    }
}

void Router::go(const QString &location, const QVariant &extra)
{
    m_stack = { resolve(location, extra) };
    Q_EMIT changed();
}

void Router::push(const QString &location, const QVariant &extra)
{
    m_stack.append(resolve(location, extra));
    Q_EMIT changed();
}

void Router::restore(const QList<std::pair<QString, QVariant>> &locations)
{
    if (locations.isEmpty())
        return;
    QList<RouteMatch> stack;
    for (const auto &[location, extra] : locations) {
        stack.append(resolve(location, extra));
        if (stack.back().state.location != location)
            break;
    }
    m_stack = std::move(stack);
    Q_EMIT changed();
}

void Router::pop()
{
    if (!canPop())
        return;
    m_stack.removeLast();
    Q_EMIT changed();
}

void Router::refresh()
{
    const RouteMatch &shown = current();
    const RouteMatch again = resolve(shown.state.location, shown.state.extra);
    if (again.state.location == shown.state.location && again.isFound() == shown.isFound())
        return;
    go(again.state.location, again.state.extra);
}

} // namespace korvane
