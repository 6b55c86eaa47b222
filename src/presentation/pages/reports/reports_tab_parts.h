#pragma once

#include "domain/models/report_models.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace korvane {

class Container;

// A tab body of the reports screen and how it follows the screen's period; a body without a
// period leaves `setRange` empty.
struct ReportsTabPart
{
    QWidget *widget = nullptr;
    std::function<void(const DateRange &)> setRange;
};

// A body that follows the period through its own `setRange`.
template<class Tab>
ReportsTabPart reportsRangedTab(Tab *tab)
{
    return { tab, [tab = QPointer<Tab>(tab)](const DateRange &range) {
                if (tab)
                    tab->setRange(range);
            } };
}

// The bodies the reports screen's tabs are built from, each made when its tab is first shown.
// A body that is not part of the build yet is an empty widget, so the screen works without it.
struct ReportsTabParts
{
    static ReportsTabPart salesTab(Container &container, const DateRange &range, QWidget *parent);
    static ReportsTabPart
    productsTab(Container &container, const DateRange &range, QWidget *parent);
    static ReportsTabPart receivablesTab(Container &container, QWidget *parent);
    static ReportsTabPart
    analyticsTab(Container &container, const DateRange &range, QWidget *parent);
    static QWidget *endOfDayTab(Container &container, QWidget *parent);
};

} // namespace korvane
