#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// Where a product's picture may be on this workstation, shared by the picture widget and the
// painted lists. Nothing here reads a picture: callers read only through the folder checks of
// ProductImageFiles, since a reference may have been written on another machine.
class ProductImageLocator
{
public:
    // "product_images" in the application-support folder, where shared pictures live.
    static QString sharedFolder();
    // Every folder a local picture may be read from: the shared one and "product_images" in the
    // documents folder, where the product form keeps its photos.
    static QStringList pictureFolders();

    // A cloud or web address ("http…", "data:", "/uploads…") rather than a path.
    static bool isNetworkReference(const QString &reference);

    // The file a local path stands for here: a relative path under the application-support
    // folder; an absolute one as it is, or else (written on another workstation, Windows paths
    // included) the same name in this workstation's shared folder.
    static QString localCandidate(const QString &reference);

    // The file the catalogue import names after `productId`, when it exists; whether it exists is
    // remembered per product until clearCache().
    static std::optional<QString> fileNamedAfter(const QString &productId);
    static void clearCache();
};

} // namespace korvane
