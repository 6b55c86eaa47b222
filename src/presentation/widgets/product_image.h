#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRect;

namespace korvane {

// The square picture of a product, for lists that paint their rows. The reference is the
// product's `image_url`: a device-image reference names a file of the shared picture folder, a
// local path is looked for there (a path written on another workstation keeps its file name);
// without either, a file named after the product id, as the catalogue import stores it. Only
// files inside the program's picture folders are read. Cloud addresses are not fetched here:
// they show the placeholder. Pictures are decoded once at their drawn pixel size and kept.
class ProductImage
{
public:
    // `rect` is square; corners of `radius`.
    static void paint(QPainter &painter,
                      const QRect &rect,
                      const std::optional<QString> &reference,
                      const QString &productId,
                      qreal radius = 8.0);

    // The file that stands for the product's picture, if one is on disk.
    static std::optional<QString> resolveFile(const std::optional<QString> &reference,
                                              const QString &productId);

    // The shared picture folder: `product_images` under the application-support folder.
    static QString folder();

    // Forgets which products have a picture named after their id, and the decoded pictures.
    static void clearCache();

    // The light grey square with a picture outline, `size` logical pixels.
    static QPixmap placeholder(int size, qreal dpr);
};

} // namespace korvane
