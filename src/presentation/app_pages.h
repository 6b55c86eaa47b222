#pragma once

#include "platform/router/route.h"

namespace korvane {

// Makes the screen of a route by its name. Screens not built yet are placeholders showing the
// location, the sign-in screen among them.
class AppPages
{
public:
    static QObject *build(const QString &routeName, const RouteState &state);
};

} // namespace korvane
