/*
 * Turns a logo source into image bytes and image bytes into one printable raster command. loadLogo
 * chooses by the source text between the built-in logo, an embedded image, a download and a local
 * file; download looks in memory, then on disk, then asks the network. Image bytes go through
 * decodeBounded, sizedForRaster and rasterOf in that order, which toEscPosRaster chains under the
 * queued rule. The options and the memory cache sit in one shared State that loadLogo and download
 * each hold for themselves, so work under way does not depend on the encoder object.
 */
#include "infrastructure/printing/print_asset_encoder.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/network/bounded_http_request.h"
#include "platform/paths/app_paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvane {

struct PrintAssetEncoder::State
{
    Options options;
    // The last accepted download, by its source text as given.
    QHash<QString, QByteArray> remoteLogoCache;

    // Made on the first download when the options gave none, then kept in the options so later
    // downloads reuse it.
    std::shared_ptr<QNetworkAccessManager> network()
    {
        if (!options.network)
            options.network = std::make_shared<QNetworkAccessManager>();
        return options.network;
    }
    QString cacheFile(const QString &name) const
    {
        return QDir(options.cacheFolder).filePath(name);
    }
};

namespace {

// Catmull-Rom weight of a tap `distance` samples away.
double printAssetCubicWeight(double distance)
{
    // The weight is 1 at distance 0 and 0 at 1 and 2, so a copy at unchanged size reproduces the
    // source. Halfway between samples the four weights are -0.0625, 0.5625, 0.5625 and -0.0625,
    // which add up to 1 and keep flat areas at their value.
    const double t = std::abs(distance);
    if (t <= 1.0)
        return 1.5 * t * t * t - 2.5 * t * t + 1.0;
    if (t < 2.0)
        return -0.5 * t * t * t + 2.5 * t * t - 4.0 * t + 2.0;
    return 0.0;
}

// Qt's smooth scaling is bilinear; the printed dots follow a bicubic (or, where asked,
// nearest-neighbour) resampling of the straight, not premultiplied, channels.
QImage printAssetResize(const QImage &source, int width, int height, bool cubic)
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(width, height, QImage::Format_ARGB32);
    const double scaleX = double(src.width()) / width;
    const double scaleY = double(src.height()) / height;
    // Taps beyond the border repeat the edge pixel, so the 4 × 4 window needs no special case
    // there.
    const auto pixel = [&src](int x, int y) {
        return src.pixel(std::clamp(x, 0, src.width() - 1), std::clamp(y, 0, src.height() - 1));
    };
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        // Maps pixel centres, not corners: when halving, row 0 gives 0.5 × 2 - 0.5 = 0.5, midway
        // between source rows 0 and 1. Without the half steps the picture would shift.
        const double sy = (y + 0.5) * scaleY - 0.5;
        for (int x = 0; x < width; ++x) {
            const double sx = (x + 0.5) * scaleX - 0.5;
            if (!cubic) {
                row[x] = pixel(int(std::floor((x + 0.5) * scaleX)),
                               int(std::floor((y + 0.5) * scaleY)));
                continue;
            }
            const int ix = int(std::floor(sx));
            const int iy = int(std::floor(sy));
            std::array<double, 4> sum {};
            for (int j = -1; j <= 2; ++j) {
                const double wy = printAssetCubicWeight(sy - (iy + j));
                for (int i = -1; i <= 2; ++i) {
                    const double w = wy * printAssetCubicWeight(sx - (ix + i));
                    const QRgb p = pixel(ix + i, iy + j);
                    sum[0] += w * qRed(p);
                    sum[1] += w * qGreen(p);
                    sum[2] += w * qBlue(p);
                    sum[3] += w * qAlpha(p);
                }
            }
            const auto channel = [](double v) {
                // The negative weights can push a sum below 0 or above 255 next to a sharp edge,
                // and qRgba keeps only the low eight bits, so an unclamped 260 would turn into 4.
                return int(std::clamp(std::lround(v), 0L, 255L));
            };
            row[x] = qRgba(channel(sum[0]), channel(sum[1]), channel(sum[2]), channel(sum[3]));
        }
    }
    return out;
}

// The other side of an image whose one side goes from `from` to `to`, rounded and at least 1: 300
// rows at a width going from 500 to 384 become 230, and a very flat logo still keeps one row.
int printAssetScaledSide(int side, int from, int to)
{
    return std::max(1, int(std::lround(double(side) * to / from)));
}

int printAssetRasterWidth(int width)
{
    // Rounds down to whole bytes, 214 to 208, so a row needs no padding; anything under 8 becomes
    // 8.
    return std::max(8, width) / 8 * 8;
}

// GS v 0 of the image, one bit a dot, the leftmost dot in the high bit, 1 = black.
template<typename IsBlack>
QByteArray printAssetPack(const QImage &image, IsBlack black)
{
    const int width = image.width();
    const int height = image.height();
    const int bytesPerRow = (width + 7) / 8;
    QByteArray out;
    out.reserve(8 + bytesPerRow * height);
    // The length is given because the command ends in a zero byte, at which a plain C string would
    // stop. Then come the row width in bytes, not dots, and the row count, each low byte first:
    // 320 dots by 300 rows give 40, 0, 44, 1.
    out.append("\x1d\x76\x30\x00", 4);
    out.append(char(bytesPerRow % 256));
    out.append(char(bytesPerRow / 256 % 256));
    out.append(char(height % 256));
    out.append(char(height / 256 % 256));
    for (int y = 0; y < height; ++y) {
        // Reads the row as 32-bit pixels, so the image must already be in a 32-bit format;
        // rasterOf converts it beforehand.
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int byte = 0; byte < bytesPerRow; ++byte) {
            unsigned char bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // The width test comes first: it keeps the read inside the row and leaves the
                // padding bits of a last, partly filled byte white.
                if (x < width && black(row[x]))
                    bits |= 0x80 >> bit;
            }
            out.append(char(bits));
        }
    }
    return out;
}

double printAssetLuminance(QRgb p)
{
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

// Dark dots black against the background the corners show: on an opaque background a dot is white
// only when it is close to the corners' colour and light; on a transparent one every dot that is
// not nearly transparent is black.
QByteArray printAssetQueuedRaster(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    const std::array<QRgb, 4> corners { image.pixel(0, 0),
                                        image.pixel(width - 1, 0),
                                        image.pixel(0, height - 1),
                                        image.pixel(width - 1, height - 1) };
    double r = 0, g = 0, b = 0, a = 0;
    for (const QRgb c : corners) {
        r += qRed(c);
        g += qGreen(c);
        b += qBlue(c);
        a += qAlpha(c);
    }
    r /= 4;
    g /= 4;
    b /= 4;
    a /= 4;
    // Two opaque and two fully transparent corners average 127.5 and so count as a transparent
    // background.
    const bool opaqueBackground = a >= 128;
    return printAssetPack(image, [&](QRgb p) {
        // Colour plays no part here, so a white logo on a transparent background prints black
        // instead of vanishing.
        if (!opaqueBackground)
            return qAlpha(p) >= 32;
        if (qAlpha(p) < 64)
            return false;
        const double distance
                = std::abs(qRed(p) - r) + std::abs(qGreen(p) - g) + std::abs(qBlue(p) - b);
        // Both conditions must hold for white. Against white corners a grey of 245 is 30 away and
        // stays white, while 240 is 45 away and prints. A dark background matches its corners but
        // fails the light test, so it prints black.
        return !(distance < 40 && printAssetLuminance(p) >= 210);
    });
}

// The file's bytes, or nullopt for a folder, a missing or unreadable file, or one over `maxBytes`.
// An empty file gives empty bytes, which cachedImage below has to turn away itself.
std::optional<QByteArray> printAssetReadFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > maxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed and refused.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> printAssetBuiltIn()
{
    QByteArray bytes = PrintAssetEncoder::builtInLogo();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

PrintAssetEncoder::PrintAssetEncoder(Options options)
    : m_state(std::make_shared<State>())
{
    // Fallbacks are filled in before the options move into the state, so the code that reads the
    // folders needs no check for empty ones.
    if (options.cacheFolder.isEmpty())
        options.cacheFolder = AppPaths::applicationSupport();
    if (options.pictureFolders.isEmpty())
        options.pictureFolders = ProductImageFiles::pictureFolders();
    m_state->options = std::move(options);
}

// What a failure yields depends on the source: a broken embedded image or a refused download gives
// nullopt, while a path that is outside the folders or cannot be read gives the built-in logo.
QCoro::Task<std::optional<QByteArray>>
PrintAssetEncoder::loadLogo(std::optional<QString> source) const
{
    // Taken before the first suspension, because the encoder may be gone by the time a download
    // resumes.
    const std::shared_ptr<State> state = m_state;
    try {
        if (!source || source->isEmpty())
            co_return printAssetBuiltIn();
        const QString text = *source;
        if (text.startsWith(QLatin1String("data:image/"))) {
            const qsizetype comma = text.indexOf(u',');
            if (comma < 0)
                co_return std::nullopt;
            // Decodes strictly: one invalid character rejects the whole text instead of being
            // skipped and yielding damaged bytes.
            auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                co_return std::nullopt;
            co_return *decoded;
        }
        if (text.startsWith(QLatin1String("https://"))
            || text.startsWith(QLatin1String("http://"))) {
            auto loading = download(state, text);
            co_return co_await std::move(loading);
        }
        // A path from the synced profile may name any file: only pictures inside the program's
        // own folders are read, anything else counts as no file.
        if (ProductImageFiles::isInside(text, state->options.pictureFolders)) {
            if (auto bytes = printAssetReadFile(text, ProductImageFiles::kMaxImageBytes))
                co_return bytes;
        }
        co_return printAssetBuiltIn();
    } catch (...) {
        // Keeps the promise not to throw, also for an exception that comes out of the awaited
        // download.
        co_return std::nullopt;
    }
}

// Static and given the state by value, so the coroutine's own frame keeps alive all it uses. A
// logo found in memory or on disk is returned without asking the network.
QCoro::Task<std::optional<QByteArray>> PrintAssetEncoder::download(std::shared_ptr<State> state,
                                                                   QString source)
{
    if (const auto cached = state->remoteLogoCache.constFind(source);
        cached != state->remoteLogoCache.constEnd())
        co_return *cached;

    const QString imagePath = state->cacheFile(cacheImageName());
    const QString urlPath = state->cacheFile(cacheUrlName());
    const auto cachedImage = [&imagePath]() -> std::optional<QByteArray> {
        auto bytes = printAssetReadFile(imagePath, kMaxLogoBytes);
        if (!bytes || bytes->isEmpty())
            return std::nullopt;
        return bytes;
    };
    // The image file holds just the last stored logo, so it counts as a hit only when the address
    // file names this source. Surrounding white space is ignored here, while the memory cache is
    // keyed by the text exactly as given.
    if (const auto url = printAssetReadFile(urlPath, 64 * 1024);
        url && QString::fromUtf8(*url).trimmed() == source.trimmed()) {
        if (auto bytes = cachedImage()) {
            state->remoteLogoCache.insert(source, *bytes);
            co_return bytes;
        }
    }

    QNetworkRequest request { QUrl(source) };
    HttpAnswerLimits limits;
    limits.maxBodyBytes = kMaxLogoBytes;
    limits.answerTimeout = state->options.stageTimeout;
    limits.inactivityTimeout = state->options.stageTimeout;
    // Covers both stages together: 6 seconds with the default stage of 3.
    limits.deadline = 2 * state->options.stageTimeout;
    auto reading = readBounded(state->network()->get(request), limits);
    const BoundedHttpReply reply = co_await std::move(reading);

    using Cut = BoundedHttpReply::Cut;
    if (reply.cut == Cut::tooLarge)
        co_return std::nullopt;
    // Status 0 falls back to the image on disk, whichever address it came from. An oversized body,
    // a status outside 200 to 299 or a body that is no acceptable image gives nullopt instead.
    if (reply.status == 0)
        co_return cachedImage();
    if (reply.status < 200 || reply.status > 299 || decodeBounded(reply.body).isNull())
        co_return std::nullopt;

    // Reached only after the body has decoded as an image, so a refused answer leaves memory and
    // disk as they were. The original bytes are kept, not the decoded picture.
    state->remoteLogoCache.clear();
    state->remoteLogoCache.insert(source, reply.body);
    QDir().mkpath(state->options.cacheFolder);
    ProductImageFiles::storeAtomically(state->options.cacheFolder, cacheImageName(), reply.body);
    ProductImageFiles::storeAtomically(
            state->options.cacheFolder, cacheUrlName(), source.trimmed().toUtf8());
    co_return reply.body;
}

QImage PrintAssetEncoder::decodeBounded(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // Vector images are turned away, compressed ones included, since their names begin the same
    // way.
    if (format.isEmpty() || format.startsWith("svg"))
        return {};
    // A format that cannot tell its size up front is refused too. Both sides share one limit, so
    // it does not matter that the orientation is applied only later, by read().
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxLogoSide || size.height() > kMaxLogoSide)
        return {};
    return reader.read();
}

std::optional<QByteArray> PrintAssetEncoder::toEscPosRaster(const QByteArray &imageBytes,
                                                            int maxWidthDots)
{
    const QImage image = decodeBounded(imageBytes);
    if (image.isNull())
        return std::nullopt;
    return rasterOf(sizedForRaster(image, maxWidthDots, PrintRasterRule::queued),
                    PrintRasterRule::queued);
}

// Fits the image to the width, then to the height limit, then back to a multiple of 8. With 500 ×
// 300 at 384 dots: 384 × 230, over the limit of 128, so 214 × 128, and finally 208 × 124. A
// narrower image is not enlarged, except to the minimum of 8 dots.
QImage
PrintAssetEncoder::sizedForRaster(const QImage &image, int maxWidthDots, PrintRasterRule rule)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    const int width = printAssetRasterWidth(std::min(image.width(), maxWidthDots));
    QImage sized = printAssetResize(
            image, width, printAssetScaledSide(image.height(), image.width(), width), true);
    const int heightLimit = maxWidthDots > 320 ? 128 : 96;
    if (sized.height() > heightLimit) {
        const int limitedWidth = printAssetScaledSide(sized.width(), sized.height(), heightLimit);
        sized = printAssetResize(sized, limitedWidth, heightLimit, true);
        const int finalWidth = printAssetRasterWidth(limitedWidth);
        // Shrinking to the height limit can leave a width that is no multiple of 8, hence this
        // third pass. The queued rule takes the nearest pixel here, the direct rule stays bicubic.
        sized = printAssetResize(sized,
                                 finalWidth,
                                 printAssetScaledSide(heightLimit, limitedWidth, finalWidth),
                                 rule == PrintRasterRule::direct);
    }
    return sized;
}

QByteArray PrintAssetEncoder::rasterOf(const QImage &sized, PrintRasterRule rule)
{
    if (sized.isNull())
        return {};
    const QImage image = sized.convertToFormat(QImage::Format_ARGB32);
    if (rule == PrintRasterRule::queued)
        return printAssetQueuedRaster(image);
    // The direct rule ignores the background: a dot is black when it is at least half opaque and
    // darker than mid-grey.
    return printAssetPack(image,
                          [](QRgb p) { return qAlpha(p) >= 128 && printAssetLuminance(p) < 128; });
}

QByteArray PrintAssetEncoder::builtInLogo()
{
    // Drawn once per process and then shared; an empty result after a failed load is kept in the
    // same way.
    static const QByteArray png = [] {
        QSvgRenderer renderer(QStringLiteral(":/assets/logo.svg"));
        if (!renderer.isValid())
            return QByteArray();
        QImage image(480, 144, QImage::Format_ARGB32_Premultiplied);
        // The white fill makes the corners opaque, so the queued rule judges this logo by colour
        // and light, not by transparency alone.
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

} // namespace korvane
