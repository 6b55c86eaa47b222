#pragma once

#include <QColor>
#include <QPixmap>

namespace korvane {

// The few pictures the start-up screens draw themselves, so they need no image files: the
// product mark and the small line icons of the splash.
class SplashPainting
{
public:
    enum class Icon { Shield, Error, Copy, Check, Refresh, ChevronDown, ChevronUp };

    static constexpr QRgb kBrandGreen = 0xFF11875D;
    static constexpr QRgb kBrandDarkGreen = 0xFF086B48;
    static constexpr QRgb kErrorRed = 0xFFDC2626;
    static constexpr QRgb kGold = 0xFFE8BD3F;
    static constexpr QRgb kInk = 0xFF1F2A24;
    static constexpr QRgb kMuted = 0xFF5B6B63;

    // The square product mark at `size` logical pixels, for a device pixel ratio of `dpr`.
    static QPixmap mark(int size, qreal dpr = 1.0);
    static QPixmap icon(Icon icon, const QColor &color, int size, qreal dpr = 1.0);
};

} // namespace korvane
