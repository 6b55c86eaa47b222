/*
 * Creates each tab's body under the given parent and pairs it with the callback through which a
 * later change of period reaches it. Bodies with a period go through `reportsRangedTab`, whose
 * callback holds a `QPointer` and so does nothing once the widget is gone. The end-of-day screen
 * comes back as a bare widget, with no callback at all.
 */
#include "presentation/pages/reports/reports_tab_parts.h"

#include <QWidget>

// Sales tab.
#include "presentation/pages/reports/reports_sales_tab.h"

korvane::ReportsTabPart
korvane::ReportsTabParts::salesTab(Container &container, const DateRange &range, QWidget *parent)
{
    return reportsRangedTab(new ReportsSalesTab(container, range, parent));
}

// Products tab.
#include "presentation/pages/reports/reports_products_tab.h"

korvane::ReportsTabPart
korvane::ReportsTabParts::productsTab(Container &container, const DateRange &range, QWidget *parent)
{
    return reportsRangedTab(new ReportsProductsTab(container, range, parent));
}

// Receivables tab: it has no period.
#include "presentation/pages/reports/reports_receivables_tab.h"

korvane::ReportsTabPart korvane::ReportsTabParts::receivablesTab(Container &container,
                                                                 QWidget *parent)
{
    // The empty braces leave `setRange` without a target; calling it would throw
    // `std::bad_function_call`, so it has to be tested first.
    return { new ReportsReceivablesTab(container, parent), {} };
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
