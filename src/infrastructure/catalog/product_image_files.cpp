#include "infrastructure/catalog/product_image_files.h"

#include "platform/crypto/digest.h"
#include "platform/paths/app_paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvane {
namespace {

constexpr qsizetype kDigestHexLength = 64;
// Longest encoded product name kept readable; longer ones are hashed (file names stop at 255).
constexpr qsizetype kMaxReadableNameLength = 150;

bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

// The rename itself is made durable by syncing the folder's entry list.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
            && !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

bool ProductImageFiles::isImageId(const QString &name)
{
    // Anchored as a whole: "$" alone would also accept a name ending in a line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QStringLiteral("[a-f0-9]{64}\\.(?:jpg|jpeg|png|webp)")));
    return pattern.match(name).hasMatch();
}

QString ProductImageFiles::extensionFor(const QString &sourcePath)
{
    const QString suffix = QFileInfo(sourcePath).suffix().toLower();
    if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"png" || suffix == u"webp")
        return suffix;
    return QStringLiteral("jpg");
}

QString ProductImageFiles::imageIdFor(const QByteArray &bytes, const QString &extension)
{
    return crypto::toHex(crypto::sha256(bytes)) + u'.' + extension;
}

QString ProductImageFiles::mimeSubtype(const QString &imageId)
{
    if (imageId.endsWith(u".jpg"))
        return QStringLiteral("jpeg");
    return imageId.section(u'.', -1);
}

bool ProductImageFiles::digestMatches(const QByteArray &bytes, const QString &imageId)
{
    return imageId.size() > kDigestHexLength
            && crypto::toHex(crypto::sha256(bytes)) == imageId.left(kDigestHexLength);
}

bool ProductImageFiles::decodesAsImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Vector documents are text a reader may resolve further; pictures here are raster images.
    const QByteArray format = reader.format();
    if (format.isEmpty() || format.startsWith("svg"))
        return false;
    if (format == "jpeg") {
        // libjpeg reads every block of the file at an eighth of the size as it would at full size,
        // so a damaged file fails the same, at a fraction of the cost. The smaller picture would
        // pass Qt's allocation limit where the full one does not: that limit, four bytes a pixel
        // of the full size, is applied here.
        const QSize size = reader.size();
        if (!size.isValid())
            return false;
        const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
        if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
            return false;
        reader.setScaledSize(QSize(1, 1));
    }
    return !reader.read().isNull();
}

QStringList ProductImageFiles::pictureFolders()
{
    return { QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("product_images")),
             QDir(AppPaths::documents()).filePath(QStringLiteral("product_images")) };
}

namespace {

bool canonicalIsInside(const QString &canonical, const QStringList &roots)
{
    if (canonical.isEmpty())
        return false;
    for (const QString &root : roots) {
        if (!root.isEmpty() && canonical.startsWith(root + u'/'))
            return true;
    }
    return false;
}

} // namespace

bool ProductImageFiles::isInside(const QString &path, const QStringList &folders)
{
    return canonicalIsInside(QFileInfo(path).canonicalFilePath(), resolvedFolders(folders));
}

QStringList ProductImageFiles::resolvedFolders(const QStringList &folders)
{
    QStringList roots;
    for (const QString &folder : folders)
        roots.append(QFileInfo(folder).canonicalFilePath());
    return roots;
}

std::optional<QByteArray>
ProductImageFiles::readPicture(const QString &path, const QStringList &folders, qint64 maxBytes)
{
    return readResolvedPicture(path, resolvedFolders(folders), maxBytes);
}

std::optional<QByteArray> ProductImageFiles::readResolvedPicture(const QString &path,
                                                                 const QStringList &roots,
                                                                 qint64 maxBytes)
{
    // The file is opened where its location was checked, links resolved once.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonicalIsInside(canonical, roots))
        return std::nullopt;
    const QFileInfo info(canonical);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read past the cap by one byte so a file that grew since the size check is refused too. The
    // buffer is sized for the file as it was checked (a read sizes it for all it may take); one
    // that grew since is read on to the cap.
    QByteArray bytes = file.read(info.size() + 1);
    if (bytes.size() > info.size() && file.error() == QFileDevice::NoError)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (!decodesAsImage(bytes))
        return std::nullopt;
    return bytes;
}

bool ProductImageFiles::storeAtomically(const QString &folder,
                                        const QString &name,
                                        const QByteArray &bytes)
{
    if (!isPlainName(name))
        return false;
    const QDir dir(folder);
    const QString finalPath = dir.filePath(name);
    const QString partPath = finalPath + QStringLiteral(".part");
    // A left-over ".part" (or a link planted under that name) is removed, never written through.
    QFile::remove(partPath);
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = part.write(bytes) == bytes.size() && syncToDisk(part);
    part.close();
    if (!written) {
        QFile::remove(partPath);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partPath).toStdString(),
                            QFile::encodeName(finalPath).toStdString(),
                            error);
    if (error) {
        QFile::remove(partPath);
        return false;
    }
    syncFolder(folder);
    return true;
}

bool ProductImageFiles::storeNew(const QString &folder,
                                 const QString &name,
                                 const QByteArray &bytes)
{
    if (!isPlainName(name))
        return false;
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written)
        file.remove();
    return written;
}

bool ProductImageFiles::syncStored(const QString &folder, const QStringList &paths)
{
#if defined(Q_OS_LINUX)
    // One sync of the filesystem instead of two per file: thousands of fsync calls would each
    // wait for a journal commit.
    Q_UNUSED(paths);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
#else
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !syncToDisk(file))
            return false;
    }
    syncFolder(folder);
    return true;
#endif
}

bool ProductImageFiles::storeVerified(const QString &folder,
                                      const QString &imageId,
                                      const QByteArray &bytes)
{
    if (!isImageId(imageId) || !digestMatches(bytes, imageId) || !decodesAsImage(bytes))
        return false;
    return storeAtomically(folder, imageId, bytes);
}

QString ProductImageFiles::productFileName(const QString &productId, const QString &extension)
{
    QString name;
    for (const char byte : productId.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain)
            name += QLatin1Char(byte);
        else
            name += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    if (name.isEmpty() || name.size() > kMaxReadableNameLength)
        name = u'~' + crypto::toHex(crypto::sha256(productId.toUtf8()));
    return name + u'.' + extension;
}

} // namespace korvane
