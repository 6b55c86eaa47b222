#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

namespace korvane {

// Everything the application applies to its widgets: the palette carries the colour roles for
// what Qt paints itself, the style sheet the component shapes, the font the default text face.
struct AppThemeData
{
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The one light theme: green brand, gold accent, red error, flat white surfaces on a light grey
// page. Widgets choose a variant with the dynamic property "kind" (buttons: "outlined", "text";
// frames: "card", "dialog") and mark a failed input with the property "error" set to true.
class AppTheme
{
public:
    // A new theme on each call.
    static AppThemeData build();

private:
    static QPalette buildPalette();
    static QString buildStyleSheet();
};

} // namespace korvane
