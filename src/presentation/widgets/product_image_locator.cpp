/*
 * Turns a product's stored reference or id into a place on this workstation's disk, and tells
 * cloud and web references from paths. The results are candidates: localCandidate() may return a
 * path that does not exist, while fileNamedAfter() checks and remembers the answer in a cache
 * shared by all callers.
 */
#include "presentation/widgets/product_image_locator.h"

#include "infrastructure/catalog/product_image_files.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace korvane {
namespace {

// The map has no lock, so its users must stay on one thread.
QHash<QString, bool> &existsCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

QString ProductImageLocator::sharedFolder()
{
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("product_images"));
}

QStringList ProductImageLocator::pictureFolders()
{
    return ProductImageFiles::pictureFolders();
}

bool ProductImageLocator::isNetworkReference(const QString &reference)
{
    const QString lower = reference.trimmed().toLower();
    for (const char *start :
         { "http://", "https://", "data:", "/uploads", "uploads/", "/api/", "/shared/" }) {
        // Case is ignored, and the slash matters: "uploads/a.jpg" is a cloud address,
        // "uploads.jpg" a local file.
        if (lower.startsWith(QLatin1String(start)))
            return true;
    }
    return false;
}

QString ProductImageLocator::localCandidate(const QString &reference)
{
    const QDir base(AppPaths::applicationSupport());
    // A path written on Windows ("C:\\...", "\\\\server\\...") is absolute wherever it is read.
    static const QRegularExpression windowsAbsolute(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\\\\\)"));
    const bool windows = windowsAbsolute.match(reference).hasMatch();
    const QString path = windows ? QString(reference).replace(u'\\', u'/') : reference;
    // Off Windows, Qt takes "C:/..." for a relative path, so the Windows form is ruled out first.
    if (!windows && QDir::isRelativePath(path))
        return base.filePath(path);
    if (QFileInfo::exists(path))
        return path;
    // What follows the folder name is kept: "D:\old\product_images\x.jpg" becomes
    // "product_images/x.jpg" under the support folder. Without that folder name only the file name
    // survives.
    const qsizetype at = path.indexOf(QLatin1String("product_images"));
    if (at >= 0)
        return base.filePath(path.mid(at));
    return base.filePath(QStringLiteral("product_images/") + QFileInfo(path).fileName());
}

std::optional<QString> ProductImageLocator::fileNamedAfter(const QString &productId)
{
    if (productId.isEmpty())
        return std::nullopt;
    const QString named = QDir(sharedFolder())
                                  .filePath(ProductImageFiles::productFileName(
                                          productId, QStringLiteral("jpg")));
    // A missing file is remembered too, so one that is added later stays unseen until
    // clearCache().
    auto cached = existsCache().constFind(productId);
    if (cached == existsCache().cend())
        cached = existsCache().insert(productId, QFileInfo::exists(named));
    return cached.value() ? std::optional(named) : std::nullopt;
}

void ProductImageLocator::clearCache()
{
    existsCache().clear();
}

} // namespace korvane
