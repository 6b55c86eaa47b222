#pragma once

#include <QString>

namespace korvane {

// The program's version and build number, as the update check and the API headers send them.
struct AppInfo
{
    static QString version();
    static int buildNumber();
    static QString applicationName();
};

} // namespace korvane
