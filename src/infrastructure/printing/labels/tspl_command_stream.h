#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace korvane {

// Whole-number arithmetic of label layouts. Positions and sizes are printer dots; millimetres
// become dots at the printer's resolution, rounded to the nearest dot.
namespace tspl {

// Nearest integer, halves away from zero.
int roundHalfAway(double value);
// Throws ArgumentError naming the lower bound when the bounds cross: a label whose computed
// bounds cross cannot be laid out, and printing a guess would waste media.
double clampChecked(double value, double lo, double hi);
int clampChecked(int value, int lo, int hi);
int dotsFromMm(double mm, int dpi);
// 203, 300 and 600 stay; anything else below 100 is taken for a missing value and becomes 203.
int normalizedDpi(int dpi);

} // namespace tspl

// The framing of one label: the commands before its drawing.
struct TsplLabelFrame
{
    int widthMm = 0;
    int heightMm = 0;
    int gapMm = 0;
    bool autoDetectGap = false;
    int direction = 0;
};

// Builds the byte stream of TSPL label documents: command lines in Latin-1 ended by CR LF, with
// raw bitmap data inside BITMAP commands. A document of several labels is their concatenation.
//
// Text on TEXT lines that Latin-1 cannot hold is printed as "?", so one typographic quote or euro
// sign in a product name never costs the whole label; every other line must be Latin-1 and
// throws ArgumentError otherwise, since a changed barcode or QR content would scan as another
// value. Quoted arguments have double quotes turned into apostrophes and line breaks into spaces,
// so no text can end its argument or its command early.
class TsplCommandStream
{
public:
    // Appends the line's Latin-1 bytes and CR LF.
    void writeln(const QString &line);
    // SIZE, GAP, GAPDETECT when asked for, DENSITY 8, DIRECTION, REFERENCE 0,0 and CLS.
    void beginLabel(const TsplLabelFrame &frame);
    void
    text(int x, int y, const QString &font, int xMultiplier, int yMultiplier, const QString &text);
    // The text twice, the second pass one dot to the right, which the printer shows as bold.
    void boldText(int x,
                  int y,
                  const QString &font,
                  int xMultiplier,
                  int yMultiplier,
                  const QString &text);
    void bar(int x, int y, int width, int height);
    // Code 128 without a human-readable line, narrow bar 1 and wide bar 2 dots.
    void barcode128(int x, int y, int height, const QString &content);
    // A barcode of the given TSPL type ("128", "EAN13", …) whose modules are `narrow` dots.
    void barcode(int x, int y, const QString &type, int height, int narrow,
                 const QString &content);
    // `level` is the error correction letter (L, M, Q, H).
    void qrcode(int x, int y, QChar level, int cellWidth, const QString &content);
    // BITMAP in overwrite mode; `data` holds bytesPerRow × rows bytes as `packTsplBitmap` makes
    // them.
    void bitmap(int x, int y, int bytesPerRow, int rows, const QByteArray &data);
    void print(int sets);
    void addAll(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }

    // The quoted-argument cleaning: double quotes to apostrophes, CR and LF to spaces.
    static QString quotedSafe(const QString &text);

private:
    QByteArray m_bytes;
};

// Packs a picture into TSPL bitmap rows: rows top to bottom, the leftmost dot in the most
// significant bit, and a 0 bit a printed dot. This is the opposite polarity of the ESC/POS
// raster, so the two never share a packer. Dots beyond `widthDots` up to the whole byte stay white.
QByteArray packTsplBitmap(int widthDots, int rows, const std::function<bool(int x, int y)> &isInk);
inline int tsplBytesPerRow(int widthDots)
{
    return (widthDots + 7) / 8;
}

} // namespace korvane
