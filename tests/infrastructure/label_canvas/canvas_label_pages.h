#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace korvane::test {

// One label page read back from a TSPL stream: its command lines (the BITMAP line without its
// data) and the picture its bitmap prints, black on white.
struct TsplCanvasPage
{
    QStringList commands;
    QImage image;
};

// Splits a canvas label's TSPL into pages; a malformed stream fails the current test.
QList<TsplCanvasPage> readCanvasPages(const QByteArray &tspl);

// Black pixels outside `area`.
int inkOutside(const QImage &page, const QRect &area);

// Writes the page to the screenshot folder as <name>.png and returns the path.
QString savePagePicture(const QImage &page, const QString &name);

// Compares the page with tests/infrastructure/label_canvas/golden/<name>.rle, allowing a few
// differing pixels (font rasterisers differ between FreeType versions). With
// KORVANE_UPDATE_GOLDENS=1 the golden is written instead. Returns an empty text when it matches.
QString compareWithGolden(const QImage &page, const QString &name);

// What zbarimg reads from the picture: one "TYPE:data" line per symbol, unless
// `extraArguments` asks it for another form.
QStringList scanWithZbar(const QImage &page, const QString &name,
                         const QStringList &extraArguments = {});

} // namespace korvane::test
