/*
 * Keeps a content-named copy of the chosen logo and reads it back. store runs its checks from
 * cheap to costly (size, readability, decoding) and writes only after all pass, while read
 * confines every lookup to the same folder and size cap.
 */
#include "infrastructure/printing/business_logo_files.h"

#include "infrastructure/catalog/product_image_files.h"
#include "platform/crypto/digest.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {

QString BusinessLogoFiles::folder()
{
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("business_logo"));
}

BusinessLogoFiles::Stored BusinessLogoFiles::store(const QString &source)
{
    const QFileInfo info(source);
    // 3145728 bytes pass and 3145729 do not. A missing file skips this test and ends in the
    // "failed" answer below.
    if (info.exists() && info.size() > kMaxLogoBytes)
        return { Outcome::tooLarge, {}, {} };
    QFile file(source);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return { Outcome::failed, {}, QStringLiteral("Dosya okunamadı.") };
    // Read one byte past the cap, so a file that grew after the size check is still refused.
    const QByteArray bytes = file.read(kMaxLogoBytes + 1);
    if (bytes.size() > kMaxLogoBytes)
        return { Outcome::tooLarge, {}, {} };
    if (!ProductImageFiles::decodesAsImage(bytes))
        return { Outcome::failed, {}, QStringLiteral("Seçilen dosya bir resim değil.") };
    const QString target = folder();
    const QString name = QStringLiteral("logo-")
            + QString::fromLatin1(crypto::sha256(bytes).toHex().left(32)) + u'.'
            + ProductImageFiles::extensionFor(source);
    const QString path = QFileInfo(QDir(target).filePath(name)).absoluteFilePath();
    // read gives nothing when the copy is missing or no longer decodes, which never equals bytes,
    // so a damaged copy is written anew instead of being reused.
    if (read(path) == bytes)
        return { Outcome::stored, path, {} };
    if (!QDir().mkpath(target) || !ProductImageFiles::storeAtomically(target, name, bytes))
        return { Outcome::failed, {}, QStringLiteral("Logo kaydedilemedi.") };
    return { Outcome::stored, path, {} };
}

std::optional<QByteArray> BusinessLogoFiles::read(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return ProductImageFiles::readPicture(path, { folder() }, kMaxLogoBytes);
}

} // namespace korvane
