#pragma once

class QApplication;

namespace korvane {

// Registers the embedded fonts and applies the application theme (palette, style sheet, default
// font) and the wheel rule of value widgets (KitWheel) to every widget of `app`.
void installAppTheme(QApplication &app);

} // namespace korvane
