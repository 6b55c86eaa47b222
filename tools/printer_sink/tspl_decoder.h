#pragma once

// Turns a TSPL byte stream into what a label printer would print: one picture per printed label
// at printer dots and a transcript of every command, so labels can be looked at and scanned.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>

namespace korvane::sink {

struct TsplPrintout
{
    // One entry per command ("SIZE 50 mm x 30 mm", "TEXT 152,12 font 3 x1 y1 \"Sut 1L\"",
    // "[BITMAP 14x36 at 144,12]", "[PRINT 1,1]", "[UNKNOWN …]").
    QStringList transcript;
    // One picture per PRINT, as the label stood then.
    QList<QImage> labels;

    QString transcriptText() const
    {
        return transcript.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
};

TsplPrintout decodeTspl(const QByteArray &bytes, int dpi = 203);

} // namespace korvane::sink
