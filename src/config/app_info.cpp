#include "config/app_info.h"

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "0.0.0"
#endif
#ifndef KORVANE_BUILD_NUMBER
#define KORVANE_BUILD_NUMBER 1
#endif

namespace korvane {

QString AppInfo::version()
{
    return QStringLiteral(KORVANE_VERSION);
}

int AppInfo::buildNumber()
{
    return KORVANE_BUILD_NUMBER;
}

QString AppInfo::applicationName()
{
    return QStringLiteral("Korvane OS");
}

} // namespace korvane
