#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace korvane {

// What a screen is built from: where the navigation went and what it carried.
struct RouteState
{
    // The whole location, query included ("/orders?status=ready").
    QString location;
    // The location's path, without the query.
    QString path;
    // The pattern of the matched route, parents included ("/customers/edit/:id").
    QString fullPath;
    // The matched route's name; empty when nothing matched.
    QString name;
    QHash<QString, QString> pathParameters;
    QHash<QString, QString> queryParameters;
    // The object passed along with the navigation, if any.
    QVariant extra;

    QString pathParameter(const QString &key) const { return pathParameters.value(key); }
    std::optional<QString> queryParameter(const QString &key) const
    {
        const auto it = queryParameters.constFind(key);
        return it == queryParameters.cend() ? std::nullopt : std::optional<QString>(*it);
    }
};

// One entry of the route table. A top-level path is absolute ("/sales"); a child's is relative
// to its parent ("detail/:id"); a segment starting with ':' takes any one segment as a path
// parameter. The builder makes the screen (the view that shows it owns it); the redirect
// answers another location to go to instead, or nothing to let the navigation stand, and also
// guards the route's children.
struct Route
{
    using Builder = std::function<QObject *(const RouteState &)>;
    using Redirect = std::function<std::optional<QString>(const RouteState &)>;

    QString path;
    QString name;
    Builder builder = {};
    Redirect redirect = {};
    std::vector<Route> children = {};
    // The tab of the shell this top-level route is the root of; -1 for a route outside it.
    int shellBranch = -1;
};

} // namespace korvane
