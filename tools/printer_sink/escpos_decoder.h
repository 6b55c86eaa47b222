#pragma once

// Turns an ESC/POS byte stream into what a thermal printer would put on paper: a picture at
// printer dots and a line-by-line transcript, so receipts can be looked at and compared.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace korvane::sink {

struct EscPosPrintout
{
    // One entry per printed line or marked event ("[CUT]", "[QR] …", "[RASTER 384x96]" …).
    QStringList transcript;
    QImage picture;

    QString transcriptText() const { return transcript.join(QLatin1Char('\n')) + QLatin1Char('\n'); }
};

// A libzint symbol (BARCODE_CODE128, BARCODE_QRCODE …) drawn at `moduleDots` dots per module,
// black on white; `option1` is the symbology's first option (the QR error correction level 1..4).
// `outputOptions` are libzint's (BARCODE_NO_QUIET_ZONES). Null when libzint refuses the data.
QImage zintImage(int symbology, const QByteArray &data, int moduleDots, int barHeightDots,
                 int option1 = -1, int outputOptions = 0);

// `widthDots`: the printable width, 384 for 58 mm paper and 576 for 80 mm.
EscPosPrintout decodeEscPos(const QByteArray &bytes, int widthDots = 576);

} // namespace korvane::sink
