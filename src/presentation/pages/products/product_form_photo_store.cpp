/*
 * Copies a chosen picture into the form's own folder. The source is read and checked in memory
 * before the folder is made or a file written, so a picture refused by those checks leaves the
 * disk untouched.
 */
#include "presentation/pages/products/product_form_photo_store.h"

#include "infrastructure/catalog/product_image_files.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>

namespace korvane {

QString ProductFormPhotoStore::folder()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("product_images"));
}

std::optional<QString> ProductFormPhotoStore::store(const QString &source, const QString &stem)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ProductImageFiles::kMaxImageBytes)
        return std::nullopt;
    // Reading one byte past the cap exposes a source that grew after the size check; a read of
    // exactly the cap would keep a cut-off picture.
    const QByteArray bytes = file.read(ProductImageFiles::kMaxImageBytes + 1);
    if (bytes.size() > ProductImageFiles::kMaxImageBytes
        || !ProductImageFiles::decodesAsImage(bytes))
        return std::nullopt;
    const QString target = folder();
    if (!QDir().mkpath(target))
        return std::nullopt;
    const QString name
            = ProductImageFiles::productFileName(stem, ProductImageFiles::extensionFor(source));
    if (!ProductImageFiles::storeAtomically(target, name, bytes))
        return std::nullopt;
    return QFileInfo(QDir(target).filePath(name)).absoluteFilePath();
}

} // namespace korvane
