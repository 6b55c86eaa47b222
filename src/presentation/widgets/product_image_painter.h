#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRect;

namespace korvane {

// The square picture of a product for lists that paint their rows (a widget per row would not
// scale). It finds the file as the ProductImage widget does, but never fetches: a picture that is
// only in the cloud or on the web shows the placeholder. Pictures are decoded once at their drawn
// pixel size and kept in the pixmap cache.
class ProductImagePainter
{
public:
    // `rect` is square; corners of `radius`.
    static void paint(QPainter &painter,
                      const QRect &rect,
                      const std::optional<QString> &reference,
                      const QString &productId,
                      qreal radius = 8.0);

    // The file that stands for the product's picture, if one is on disk inside the picture
    // folders.
    static std::optional<QString> resolveFile(const std::optional<QString> &reference,
                                              const QString &productId);

    // Forgets which products have a picture named after their id, and the decoded pictures.
    static void clearCache();

    // The light grey square with a picture outline, `size` logical pixels.
    static QPixmap placeholder(int size, qreal dpr);
};

} // namespace korvane
