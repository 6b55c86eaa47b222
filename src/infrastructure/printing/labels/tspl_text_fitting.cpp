/*
 * Prepares text for printer fonts of fixed character width, so that fitting is plain arithmetic on
 * character counts. TsplText cleans and shortens a single line, TsplFontProfile breaks text into
 * lines for one font, and TsplTextLayout picks a font and multipliers for a line that must stay
 * whole. None of them keeps state between calls beyond constant tables. wrap() and widest() count
 * the text as given, so folding that changes its length has to happen before them.
 */
#include "infrastructure/printing/labels/tspl_text_fitting.h"

#include "infrastructure/printing/labels/tspl_command_stream.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace korvane {

// Looks up each character on its own. The result can be longer than the input, since "₺" becomes
// two characters.
QString TsplText::ascii(const QString &text)
{
    static const QHash<QChar, QString> folding {
        { u'ç', QStringLiteral("c") }, { u'Ç', QStringLiteral("C") },
        { u'ğ', QStringLiteral("g") }, { u'Ğ', QStringLiteral("G") },
        { u'ı', QStringLiteral("i") }, { u'İ', QStringLiteral("I") },
        { u'ö', QStringLiteral("o") }, { u'Ö', QStringLiteral("O") },
        { u'ş', QStringLiteral("s") }, { u'Ş', QStringLiteral("S") },
        { u'ü', QStringLiteral("u") }, { u'Ü', QStringLiteral("U") },
        { u'₺', QStringLiteral("TL") },
    };
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto folded = folding.constFind(c);
        if (folded == folding.constEnd())
            out += c;
        else
            out += *folded;
    }
    return out;
}

QString TsplText::fit(const QString &text, int maxChars)
{
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    // Folding comes before the length check, so the limit applies to the characters that are
    // really printed.
    QString cleaned = ascii(text.trimmed().replace(whiteRun, QStringLiteral(" ")));
    cleaned.replace(QLatin1Char('"'), QLatin1Char('\''));
    // The two dots count towards the limit: with maxChars 10, a text of 12 characters keeps 8 and
    // gains "..".
    if (maxChars > 2)
        return cleaned.size() <= maxChars ? cleaned
                                          : cleaned.left(maxChars - 2) + QStringLiteral("..");
    return cleaned.left(1);
}

int TsplFontProfile::maxChars(int widthDots) const
{
    // Rounds down, so 400 dots at 14 per character give 28. charWidth must not be 0, which is its
    // default in the struct.
    return std::max(1, widthDots / charWidth);
}

// Fills lines greedily, word by word. Text that already fits is returned as it is, inner spaces
// and emptiness included; otherwise runs of spaces shrink to one.
QStringList TsplFontProfile::wrap(const QString &text, int widthDots, int maxLines) const
{
    const int c = maxChars(widthDots);
    if (text.size() <= c)
        return { text };
    const auto cutWithMark = [c](const QString &line) -> QString {
        const int k = tspl::clampChecked(c - 2, 1, c);
        return line.left(k) + QStringLiteral("..");
    };
    QStringList lines;
    QString current;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue;
        // Only the last permitted line is left: words are joined to it until one overflows, and
        // then the joined text is cut and the remaining words are dropped.
        if (lines.size() == maxLines - 1) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (candidate.size() <= c) {
                current = candidate;
                continue;
            }
            current = cutWithMark(candidate);
            lines.append(current);
            return lines;
        }
        if (current.isEmpty() && word.size() <= c) {
            current = word;
        } else if (current.isEmpty()) {
            // Cuts an overlong word into pieces of c characters, stopping while one line is still
            // free.
            for (qsizetype at = 0; at < word.size(); at += c) {
                lines.append(word.mid(at, c));
                if (lines.size() == maxLines - 1)
                    break;
            }
        } else if (current.size() + 1 + word.size() <= c) {
            current += QLatin1Char(' ') + word;
        } else {
            lines.append(current);
            // The last line gathers the words still to come and marks the cut if they overflow it.
            current = lines.size() == maxLines - 1 ? word : word.left(c);
        }
    }
    if (!current.isEmpty() && lines.size() < maxLines)
        lines.append(current.size() > c ? cutWithMark(current) : current);
    return lines;
}

TsplTextLayout TsplTextLayout::widest(const QString &text, int maxWidth, int maxHeight)
{
    struct Entry
    {
        const char *font;
        int charWidth;
        int charHeight;
        int xMultiplier;
        int yMultiplier;
    };
    // The first entry that fits wins, so the order is the preference. Ten characters in 300 × 70
    // dots skip the first four entries, 320 dots being the narrowest of them, and take font "4" at
    // 1 × 2, which is 240 × 64.
    static constexpr std::array<Entry, 11> table { {
            { "4", 24, 32, 3, 2 },
            { "4", 24, 32, 2, 2 },
            { "2", 12, 20, 3, 3 },
            { "3", 16, 24, 2, 2 },
            { "4", 24, 32, 1, 2 },
            { "2", 12, 20, 2, 2 },
            { "3", 16, 24, 1, 2 },
            { "2", 12, 20, 1, 2 },
            { "1", 8, 12, 1, 2 },
            { "2", 12, 20, 1, 1 },
            { "1", 8, 12, 1, 1 },
    } };
    const int n = int(text.size());
    // Every entry would be 0 dots wide for empty text, so it gets the smallest font instead of the
    // tallest that fits.
    if (n == 0)
        return { QStringLiteral("1"), 12, 0, 1, 1 };
    for (const Entry &entry : table) {
        const int width = n * entry.charWidth * entry.xMultiplier;
        const int height = entry.charHeight * entry.yMultiplier;
        if (width <= maxWidth && height <= maxHeight)
            return {
                QLatin1String(entry.font), height, width, entry.xMultiplier, entry.yMultiplier
            };
    }
    return { QStringLiteral("1"), 12, n * 8, 1, 1 };
}

} // namespace korvane
