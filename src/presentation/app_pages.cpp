#include "presentation/app_pages.h"

#include "presentation/pages/placeholder_page.h"

namespace korvane {

QObject *AppPages::build(const QString &routeName, const RouteState &state)
{
    return new PlaceholderPage(QStringLiteral("Korvane OS"),
                               routeName + QStringLiteral(" · ") + state.location);
}

} // namespace korvane
