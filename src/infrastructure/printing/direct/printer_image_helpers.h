#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// The QR code and logo commands of the direct documents.
class PrinterImageHelpers
{
public:
    // GS ( k: module size 4, error correction L, the text's bytes, print. The printer's default
    // model applies.
    static QByteArray generateQrCodeBytes(const QString &text);
    // The logo's GS v 0 raster at most `maxWidthDots` wide; empty when no image could be loaded
    // or decoded (never throws).
    static QCoro::Task<QByteArray> getLogoBytes(std::optional<QString> source, int maxWidthDots);
    // The raster of an image already sized: opaque dark dots print black.
    static QByteArray convertImageToEscPos(const QImage &image);
};

} // namespace korvane
