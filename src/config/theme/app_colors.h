#pragma once

#include <QColor>

namespace korvane {

// The colour roles of the one light theme. Screens that draw by hand repeat these values through
// this header rather than as literals, so a role changes in one place.
namespace AppColors {

inline const QColor primary { 0x11, 0x87, 0x5D };
inline const QColor onPrimary { Qt::white };
inline const QColor primaryContainer { 0xE9, 0xF6, 0xEF };
inline const QColor onPrimaryContainer { 0x08, 0x6B, 0x48 };
inline const QColor secondary { 0xE8, 0xBD, 0x3F };
inline const QColor onSecondary { Qt::white };
inline const QColor secondaryContainer { 0xFE, 0xF7, 0xE6 };
inline const QColor onSecondaryContainer { 0xB8, 0x87, 0x0E };
inline const QColor error { 0xDC, 0x26, 0x26 };
inline const QColor onError { Qt::white };
inline const QColor surface { Qt::white };
inline const QColor ink { 0x19, 0x23, 0x1F };
inline const QColor muted { 0x61, 0x70, 0x69 };
inline const QColor hint { 0x91, 0xA0, 0x98 };
inline const QColor border { 0xDF, 0xE6, 0xE1 };
inline const QColor pageBackground { 0xF5, 0xF7, 0xF5 };
inline const QColor snackBarAction { 0x6E, 0xE7, 0xAD };
// Snack bars and the notification strip sit on ink with white text.
inline const QColor inverseSurface = ink;
inline const QColor onInverseSurface { Qt::white };

// Colours that carry meaning on screens beyond the roles above.
inline const QColor warning { 0xF9, 0x73, 0x16 };
inline const QColor info { 0x3B, 0x82, 0xF6 };

// `color` with its alpha replaced by `opacity` (0..1).
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace AppColors
} // namespace korvane
