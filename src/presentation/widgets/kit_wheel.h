#pragma once

class QWidget;

namespace korvane {

// Value widgets (combo boxes, spin boxes, sliders) that turn with the mouse wheel only once
// they have the focus. A wheel turned over an unfocused one while the user scrolls a form goes
// on to the page, which scrolls, and the value stays; nor does the wheel give them the focus.
struct KitWheel
{
    // Guards `widget` when it is such a value widget; other widgets are left alone.
    static void guard(QWidget *widget);
    static void unguard(QWidget *widget);
};

} // namespace korvane
