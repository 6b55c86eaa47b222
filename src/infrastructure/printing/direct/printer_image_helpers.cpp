/*
 * Turns a QR text or a logo image into ESC/POS bytes that a document can append. The logo path
 * loads the source, falls back to the built-in logo, decodes, sizes and rasterises it; an empty
 * result tells the caller to print no logo.
 */
#include "infrastructure/printing/direct/printer_image_helpers.h"

#include "infrastructure/printing/print_asset_encoder.h"

#include <QDebug>

namespace korvane {

QByteArray PrinterImageHelpers::generateQrCodeBytes(const QString &text)
{
    QByteArray data;
    // Each UTF-16 unit gives one byte, with "?" for anything outside ASCII.
    data.reserve(text.size());
    for (const QChar c : text)
        data.append(c.unicode() <= 127 ? char(c.unicode()) : '?');
    // The length covers the three bytes 49, 80, 48 as well as the text, low byte first: 300
    // characters give 303, sent as 47, 1.
    const qsizetype length = data.size() + 3;
    QByteArray bytes;
    // The explicit size 8 keeps the zero byte, which would otherwise end the string, and the split
    // literal stops the hex escape from taking in the "1".
    bytes.append("\x1d(k\x03\x00"
                 "1C\x04",
                 8);
    bytes.append("\x1d(k\x03\x00"
                 "1E0",
                 8);
    for (const qsizetype value : { qsizetype(29),
                                   qsizetype(40),
                                   qsizetype(107),
                                   length % 256,
                                   (length / 256) % 256,
                                   qsizetype(49),
                                   qsizetype(80),
                                   qsizetype(48) })
        bytes.append(char(value));
    bytes.append(data);
    bytes.append("\x1d(k\x03\x00"
                 "1Q0",
                 8);
    return bytes;
}

QCoro::Task<QByteArray> PrinterImageHelpers::getLogoBytes(std::optional<QString> source,
                                                          int maxWidthDots)
{
    // Inline data without a comma holds no image at all; everything else that cannot be loaded
    // falls back to the program's own logo.
    if (source && source->startsWith(QStringLiteral("data:image/"))
        && !source->contains(QLatin1Char(','))) {
        qDebug().noquote() << "Logo yukleme hatasi: Invalid data image logo";
        co_return QByteArray();
    }
    const PrintAssetEncoder encoder;
    auto loading = encoder.loadLogo(source);
    std::optional<QByteArray> bytes = co_await std::move(loading);
    // The built-in logo replaces a failed load, not a failed decode: loaded bytes that are no
    // image give an empty result.
    if (!bytes)
        bytes = PrintAssetEncoder::builtInLogo();
    const QImage image = PrintAssetEncoder::decodeBounded(*bytes);
    if (image.isNull())
        co_return QByteArray();
    co_return convertImageToEscPos(
            PrintAssetEncoder::sizedForRaster(image, maxWidthDots, PrintRasterRule::direct));
}

QByteArray PrinterImageHelpers::convertImageToEscPos(const QImage &image)
{
    return PrintAssetEncoder::rasterOf(image, PrintRasterRule::direct);
}

} // namespace korvane
