#include "presentation/pages/reports/reports_tab_parts.h"

#include <QWidget>

namespace korvane {

namespace {

ReportsTabPart reportsEmptyTab(QWidget *parent, const char *name)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return { widget, {} };
}

} // namespace

} // namespace korvane

// Sales tab.

korvane::ReportsTabPart
korvane::ReportsTabParts::salesTab(Container &, const DateRange &, QWidget *parent)
{
    return reportsEmptyTab(parent, "reportsSalesTab");
}

// Products tab.

korvane::ReportsTabPart
korvane::ReportsTabParts::productsTab(Container &, const DateRange &, QWidget *parent)
{
    return reportsEmptyTab(parent, "reportsProductsTab");
}

// Receivables tab: it has no period.

korvane::ReportsTabPart korvane::ReportsTabParts::receivablesTab(Container &, QWidget *parent)
{
    return reportsEmptyTab(parent, "reportsReceivablesTab");
}

// Analysis tab.
#include "presentation/pages/reports/analytics_tab.h"

korvane::ReportsTabPart korvane::ReportsTabParts::analyticsTab(Container &container,
                                                               const DateRange &range,
                                                               QWidget *parent)
{
    return reportsRangedTab(new AnalyticsTab(container, range, parent));
}

// End-of-day screen.
#include "presentation/pages/reports/end_of_day_page.h"

QWidget *korvane::ReportsTabParts::endOfDayTab(Container &container, QWidget *parent)
{
    return new EndOfDayPage(container, parent);
}
