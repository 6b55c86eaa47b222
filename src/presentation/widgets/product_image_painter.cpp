/*
 * Paints product pictures straight into a caller's painter, without a widget and without
 * downloads. paint() asks resolveFile() for a file, decode() turns it into a square pixmap, and
 * placeholder() steps in when either yields nothing. Decoded pixmaps stay in Qt's global pixmap
 * cache, so repainting a row usually costs only the file lookup.
 */
#include "presentation/widgets/product_image_painter.h"

#include "config/theme/app_colors.h"
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog/product_image_peer_service.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/product_image_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace korvane {
namespace {

// The folder test matters because a reference may be an absolute path to anywhere on the disk.
std::optional<QString> existingInside(const QString &path)
{
    if (QFileInfo(path).isFile()
        && ProductImageFiles::isInside(path, ProductImageLocator::pictureFolders()))
        return path;
    return std::nullopt;
}

QPixmap decode(const QString &path, int size, qreal dpr)
{
    const int px = int(std::round(size * dpr));
    // The key holds the path and pixel size but not the file's age: a picture replaced under the
    // same name keeps its old look until it is evicted or clearCache() runs.
    const QString key = QStringLiteral("product-image|") + path + u'|' + QString::number(px);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid()) {
        // Decoded straight at the drawn size, cropped to the centre square.
        const QSize scaled = source.scaled(px, px, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
        // With px = 72, an 800x600 picture scales to 96x72 and the clip starts at x = 12. The clip
        // is a centred square, so a quarter turn by the auto transform leaves it in place.
        reader.setScaledClipRect(
                QRect((scaled.width() - px) / 2, (scaled.height() - px) / 2, px, px));
    }
    const QImage image = reader.read();
    // A failed decode is not cached, so the file is tried again on the next paint.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image.scaled(px, px));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

// A device-image reference with an id, or a network one, settles the matter even when no file is
// found. The file named after the product serves only an empty reference, a device-image one
// without an id, or a local path that leads nowhere.
std::optional<QString> ProductImagePainter::resolveFile(const std::optional<QString> &reference,
                                                        const QString &productId)
{
    const QString ref = reference.value_or(QString()).trimmed();
    if (!ref.isEmpty()) {
        if (ProductImagePeerService::isDeviceImageUri(ref)) {
            if (const auto id = ProductImagePeerService::imageIdFromUri(ref))
                return existingInside(QDir(ProductImageLocator::sharedFolder()).filePath(*id));
        } else if (ProductImageLocator::isNetworkReference(ref)) {
            return std::nullopt;
        } else if (auto local = existingInside(ProductImageLocator::localCandidate(ref))) {
            return local;
        }
    }
    return ProductImageLocator::fileNamedAfter(productId);
}

void ProductImagePainter::clearCache()
{
    ProductImageLocator::clearCache();
    // This empties the pixmap cache of the whole application, not just the product pictures.
    QPixmapCache::clear();
}

QPixmap ProductImagePainter::placeholder(int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(QColor(0xEE, 0xF1, 0xEF));
    QPainter painter(&pixmap);
    const int icon = int(std::round(size * 0.45));
    const QPixmap outline = KitIcon::pixmap(QStringLiteral("image"), AppColors::hint, icon, dpr);
    // Once the pixel ratio is set, the painter works in logical pixels: for size 48 the icon is 22
    // and sits at 13.
    painter.drawPixmap((size - icon) / 2, (size - icon) / 2, outline);
    return pixmap;
}

void ProductImagePainter::paint(QPainter &painter,
                                const QRect &rect,
                                const std::optional<QString> &reference,
                                const QString &productId,
                                qreal radius)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap;
    if (const auto file = resolveFile(reference, productId))
        pixmap = decode(*file, rect.width(), dpr);
    // Covers both a product without a file and a file that would not decode.
    if (pixmap.isNull())
        pixmap = placeholder(rect.width(), dpr);
    // The clip and render hint are undone by restore(), so they do not leak into whatever the
    // caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(rect.topLeft(), pixmap);
    painter.restore();
}

} // namespace korvane
