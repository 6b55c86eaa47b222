/*
 * Decodes a logo, trims its uniform border, scales it into a box bounded by the page width and the
 * given height, and thresholds each pixel to ink or blank for one printer command. Cropping comes
 * before scaling so that an empty margin does not use up the box. The background is judged twice:
 * from a single pixel for the crop, then from the four corners of the scaled image for the ink. No
 * state is kept between calls, and an AppError raised on the way becomes an empty result.
 */
#include "infrastructure/printing/labels/tspl_logo_bitmap.h"

#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "platform/errors/app_error.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace korvane {

namespace {

// Sums the three channel differences, from 0 for equal colours to 765 for black against white.
// Alpha is ignored, so callers test it themselves; the reference is in doubles because generate()
// passes averages.
int logoColourDistance(QRgb a, double r, double g, double b)
{
    return int(std::abs(qRed(a) - r) + std::abs(qGreen(a) - g) + std::abs(qBlue(a) - b));
}

} // namespace

// Finds the smallest box around the pixels that differ from the reference. The image must not be
// null, because its first pixel is read at once; generate() rules that out before calling.
QImage TsplLogoBitmap::cropWhitespace(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb reference = image.pixel(0, 0);
    const bool transparentReference = qAlpha(reference) < 128;
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            // Behind a see-through reference the colour means nothing, so alpha alone decides
            // there.
            const bool drawing = transparentReference ? qAlpha(p) >= 32
                                                      : qAlpha(p) >= 128
                            && logoColourDistance(
                                       p, qRed(reference), qGreen(reference), qBlue(reference))
                                    >= 30;
            if (drawing) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Still -1 means that no pixel counted as drawing, so there is no box to cut.
    if (right < 0)
        return source;
    return source.copy(left, top, right - left + 1, bottom - top + 1);
}

std::optional<TsplLogoBitmap::Placed>
TsplLogoBitmap::generate(const QByteArray &logoBytes, int pageWidth, int y, int maxHeight)
{
    if (logoBytes.isEmpty())
        return std::nullopt;
    try {
        QBuffer buffer;
        buffer.setData(logoBytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        QImage decoded = reader.read();
        if (decoded.isNull())
            return std::nullopt;
        const QImage cropped = cropWhitespace(decoded).convertToFormat(QImage::Format_ARGB32);
        const int w = cropped.width();
        const int h = cropped.height();
        const int maxW = tspl::clampChecked(tspl::roundHalfAway(0.5 * pageWidth), 60, 220);
        // The smaller ratio keeps the proportions within both limits; it can exceed 1, which
        // enlarges a small logo.
        const double s = std::min(double(maxW) / w, double(maxHeight) / h);
        const int tw = tspl::clampChecked(tspl::roundHalfAway(w * s), 16, maxW);
        const int th = tspl::clampChecked(tspl::roundHalfAway(h * s), 8, maxHeight);
        // The command counts its width in bytes of eight dots, so a width of 101 goes up to 104.
        const int bw = std::max(8, (tw + 7) / 8 * 8);

        QImage resized(bw, th, QImage::Format_ARGB32);
        for (int ty = 0; ty < th; ++ty) {
            // Takes the nearest source row without blending; the 64-bit product cannot overflow
            // before the division.
            const auto *src = reinterpret_cast<const QRgb *>(
                    cropped.constScanLine(int(qint64(ty) * h / th)));
            auto *dst = reinterpret_cast<QRgb *>(resized.scanLine(ty));
            for (int tx = 0; tx < bw; ++tx)
                dst[tx] = src[qint64(tx) * w / bw];
        }
        const int x = tspl::roundHalfAway(
                tspl::clampChecked((pageWidth - bw) / 2.0, 10.0, double(pageWidth - bw)));

        const QRgb corners[] = { resized.pixel(0, 0),
                                 resized.pixel(bw - 1, 0),
                                 resized.pixel(0, th - 1),
                                 resized.pixel(bw - 1, th - 1) };
        double alpha = 0, red = 0, green = 0, blue = 0;
        for (const QRgb c : corners) {
            alpha += qAlpha(c) / 4.0;
            red += qRed(c) / 4.0;
            green += qGreen(c) / 4.0;
            blue += qBlue(c) / 4.0;
        }
        // Averaged alpha below 128 selects the alpha test for ink, as in the crop.
        const bool transparentBackground = alpha < 128;
        const QByteArray data = packTsplBitmap(bw, th, [&](int px, int py) {
            const QRgb p = reinterpret_cast<const QRgb *>(resized.constScanLine(py))[px];
            if (transparentBackground)
                return qAlpha(p) >= 32;
            return qAlpha(p) >= 128 && logoColourDistance(p, red, green, blue) >= 45;
        });
        TsplCommandStream stream;
        stream.bitmap(x, y, bw / 8, th, data);
        return Placed { stream.bytes(), th };
    } catch (const AppError &) {
        return std::nullopt;
    }
}

} // namespace korvane
