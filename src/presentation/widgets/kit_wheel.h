#pragma once

class QApplication;

namespace korvane {

// The mouse wheel over value widgets (combo boxes, spin boxes, sliders), for every screen at
// once. Over a page that scrolls, the wheel scrolls the page and never turns a value, whether or
// not the widget has the focus: a box chosen with the mouse keeps the focus, and the page's own
// scrolling brings it under the pointer while the user scrolls on. Where nothing around can
// scroll, a focused value widget turns with the wheel; an unfocused one never does, and the
// wheel gives none of them the focus.
struct KitWheel
{
    // Installs the rule on `app`, once; widgets made before or after are covered alike.
    static void install(QApplication &app);
};

} // namespace korvane
