#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// Text tools of the TSPL text-command engines, which count with the printer's built-in bitmap
// fonts: every character of one font advances the same number of dots.
class TsplText
{
public:
    // Turkish letters folded to ASCII and "₺" to "TL"; everything else unchanged.
    static QString ascii(const QString &text);
    // Trimmed, white space runs collapsed, folded, double quotes as apostrophes, then cut to
    // `maxChars` with ".." marking the cut (the first character only when maxChars is 2 or less).
    static QString fit(const QString &text, int maxChars);
};

// The width model of one built-in font as the order label uses it.
struct TsplFontProfile
{
    QString font;
    int charWidth = 0;
    int lineHeight = 0;

    int measureWidth(const QString &text) const { return charWidth * int(text.size()); }
    // Characters that fit in `widthDots`, at least 1.
    int maxChars(int widthDots) const;
    // At most `maxLines` lines; the last one ends in ".." when words had to be left out, and a
    // word longer than a line is cut into line-long pieces.
    QStringList wrap(const QString &text, int widthDots, int maxLines) const;
};

// The profiles in use: font "2", font "3" at 16 and at 18 dots, font "4".
namespace tsplProfiles {
inline const TsplFontProfile font2 { QStringLiteral("2"), 14, 22 };
inline const TsplFontProfile font3 { QStringLiteral("3"), 16, 26 };
inline const TsplFontProfile font3Wide { QStringLiteral("3"), 18, 26 };
inline const TsplFontProfile font4 { QStringLiteral("4"), 24, 34 };
} // namespace tsplProfiles

// A built-in font and multipliers for one line of text, with the dots it covers.
struct TsplTextLayout
{
    QString font;
    int height = 0;
    int width = 0;
    int xMultiplier = 1;
    int yMultiplier = 1;

    bool operator==(const TsplTextLayout &) const = default;

    // The largest of the fixed font and multiplier choices whose box fits; font "1" at 1 × 1
    // when none does (it then overflows, which the caller's clamps bound).
    static TsplTextLayout widest(const QString &text, int maxWidth, int maxHeight);
};

} // namespace korvane
