#pragma once

#include <QStringList>

namespace korvane {

// Registers the embedded fonts (Inter for text, Outfit for display, Liberation Sans for labels)
// and returns the families that loaded. Safe to call more than once.
QStringList registerEmbeddedFonts();

} // namespace korvane
