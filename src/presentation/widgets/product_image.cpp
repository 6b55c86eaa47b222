#include "presentation/widgets/product_image.h"

#include "config/theme/app_colors.h"
#include "infrastructure/services/product_image_files.h"
#include "infrastructure/services/product_image_peer_service.h"
#include "platform/paths/app_paths.h"
#include "presentation/widgets/kit_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace korvane {

namespace {

QHash<QString, bool> &idFileExists()
{
    static QHash<QString, bool> cache;
    return cache;
}

bool isNetworkReference(const QString &reference)
{
    const QString r = reference.trimmed().toLower();
    for (const char *prefix :
         { "http://", "https://", "data:", "/uploads", "uploads/", "/api/", "/shared/" }) {
        if (r.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QStringList pictureFolders()
{
    return { ProductImage::folder(), AppPaths::documents() + QStringLiteral("/product_images") };
}

std::optional<QString> existingInside(const QString &path)
{
    if (QFileInfo(path).isFile() && ProductImageFiles::isInside(path, pictureFolders()))
        return path;
    return std::nullopt;
}

// A path written here, on another workstation or in the documents folder, looked for in this
// workstation's shared folder under `support` (the application-support folder).
std::optional<QString> resolveLocalPath(const QString &path, const QString &support)
{
    // Paths written on a Windows workstation carry backslashes and a drive letter.
    const QString p = QString(path).replace(u'\\', u'/');
    const bool drive = p.size() > 2 && p[1] == u':' && p[2] == u'/';
    if (QDir::isRelativePath(p) && !drive)
        return existingInside(QDir(support).filePath(p));
    if (auto found = existingInside(p))
        return found;
    const qsizetype at = p.indexOf(QLatin1String("product_images"));
    if (at >= 0)
        return existingInside(QDir(support).filePath(p.mid(at)));
    return existingInside(
            QDir(support).filePath(QStringLiteral("product_images/") + p.section(u'/', -1)));
}

QPixmap decode(const QString &path, int size, qreal dpr)
{
    const int px = int(std::round(size * dpr));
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
        reader.setScaledClipRect(
                QRect((scaled.width() - px) / 2, (scaled.height() - px) / 2, px, px));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image.scaled(px, px));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QString ProductImage::folder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/product_images");
}

std::optional<QString> ProductImage::resolveFile(const std::optional<QString> &reference,
                                                 const QString &productId)
{
    const QString ref = reference.value_or(QString()).trimmed();
    if (ref.isEmpty() && productId.isEmpty())
        return std::nullopt;
    const QString dir = folder();
    if (!ref.isEmpty()) {
        if (ProductImagePeerService::isDeviceImageUri(ref)) {
            if (const auto id = ProductImagePeerService::imageIdFromUri(ref))
                return existingInside(QDir(dir).filePath(*id));
        } else if (isNetworkReference(ref)) {
            return std::nullopt;
        } else if (auto local = resolveLocalPath(ref, AppPaths::applicationSupport())) {
            return local;
        }
    }
    if (productId.isEmpty())
        return std::nullopt;
    const QString byId = QDir(dir).filePath(
            ProductImageFiles::productFileName(productId, QStringLiteral("jpg")));
    auto &cache = idFileExists();
    auto it = cache.constFind(productId);
    if (it == cache.constEnd())
        it = cache.insert(productId, QFileInfo(byId).isFile());
    return *it ? std::optional(byId) : std::nullopt;
}

void ProductImage::clearCache()
{
    idFileExists().clear();
    QPixmapCache::clear();
}

QPixmap ProductImage::placeholder(int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(QColor(0xEE, 0xF1, 0xEF));
    QPainter painter(&pixmap);
    const int icon = int(std::round(size * 0.45));
    const QPixmap outline = KitIcon::pixmap(QStringLiteral("image"), AppColors::hint, icon, dpr);
    painter.drawPixmap((size - icon) / 2, (size - icon) / 2, outline);
    return pixmap;
}

void ProductImage::paint(QPainter &painter,
                         const QRect &rect,
                         const std::optional<QString> &reference,
                         const QString &productId,
                         qreal radius)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap;
    if (const auto file = resolveFile(reference, productId))
        pixmap = decode(*file, rect.width(), dpr);
    if (pixmap.isNull())
        pixmap = placeholder(rect.width(), dpr);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(rect.topLeft(), pixmap);
    painter.restore();
}

} // namespace korvane
