#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The files of product pictures: how they are named, which files may be read as pictures and how
// a picture is stored.
//
// A picture reference can come from another workstation or from the server, so a local path is
// never trusted: a file is read only when its real location (symbolic links resolved) lies inside
// one of the program's own picture folders, it is a plain file within the size cap, and its bytes
// decode as an image. A stored picture appears under its final name only once it is complete on
// disk: the bytes go to a ".part" file first, which is flushed and then renamed.
class ProductImageFiles
{
public:
    // The largest picture stored, uploaded or taken from the cloud.
    static constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;

    // 64 lower-case hexadecimal digits (the SHA-256 of the bytes), a point and jpg, jpeg, png or
    // webp.
    static bool isImageId(const QString &name);
    // The source file's extension in lower case when it is jpg, jpeg, png or webp; else "jpg".
    static QString extensionFor(const QString &sourcePath);
    static QString imageIdFor(const QByteArray &bytes, const QString &extension);
    // "jpeg" for ".jpg", otherwise the extension.
    static QString mimeSubtype(const QString &imageId);
    // Whether the SHA-256 of `bytes` is the digest the image id begins with.
    static bool digestMatches(const QByteArray &bytes, const QString &imageId);
    // Whether the bytes decode as a raster image (the format is taken from the content).
    static bool decodesAsImage(const QByteArray &bytes);

    // The program's own picture folders: "product_images" in application support and in
    // documents.
    static QStringList pictureFolders();
    // Whether `path` exists and its canonical location is inside one of `folders`.
    static bool isInside(const QString &path, const QStringList &folders);
    // The bytes of a picture file under the rules above; nullopt when any of them fails.
    static std::optional<QByteArray>
    readPicture(const QString &path, const QStringList &folders, qint64 maxBytes = kMaxImageBytes);
    // The canonical locations of `folders` (empty for one that does not exist), resolved once for
    // readResolvedPicture over many files.
    static QStringList resolvedFolders(const QStringList &folders);
    static std::optional<QByteArray> readResolvedPicture(const QString &path,
                                                         const QStringList &resolvedFolders,
                                                         qint64 maxBytes = kMaxImageBytes);

    // Writes `bytes` to `name` + ".part" in `folder`, flushes them to disk and renames the file
    // to `name`. `name` must be a plain file name. False on any failure, and then no file of
    // that name was created or changed.
    static bool
    storeAtomically(const QString &folder, const QString &name, const QByteArray &bytes);
    // Writes `bytes` to a new file `name` in `folder` without waiting for the disk, for a run of
    // many pictures that syncStored then makes durable at once. False when the file already
    // exists or cannot be written whole (a partial file is removed).
    static bool storeNew(const QString &folder, const QString &name, const QByteArray &bytes);
    // Flushes the files at `paths` and the entry list of `folder`, where storeNew wrote them, to
    // disk. On Linux one filesystem sync covers them all.
    static bool syncStored(const QString &folder, const QStringList &paths);
    // Stores a picture that came from another machine: only under a valid image id, with the
    // digest the id names, and bytes that decode as an image.
    static bool
    storeVerified(const QString &folder, const QString &imageId, const QByteArray &bytes);

    // The file name of a picture named after a product (the catalogue import's pictures and the
    // product form's photos). A product id is outside input: anything beyond letters, digits,
    // "_" and "-" is percent-encoded, so no id can name a folder, step out of the picture folder
    // or collide with another id's name; a very long id becomes "~" and the SHA-256 of the id.
    static QString productFileName(const QString &productId, const QString &extension);
};

} // namespace korvane
