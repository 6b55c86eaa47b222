#include "platform/shell/picked_image.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

namespace korvane {

QString preparePickedImage(const QString &path,
                           const ImagePickOptions &options,
                           const QString &outputFolder)
{
    if (options.maxWidth <= 0)
        return path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= options.maxWidth)
        return path;

    const QImage scaled = image.scaledToWidth(options.maxWidth, Qt::SmoothTransformation);
    const QString suffix = QFileInfo(path).suffix();
    const QString target
            = QDir(outputFolder)
                      .filePath(QStringLiteral("picked_")
                                + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    QImageWriter writer(target, format);
    if (options.quality >= 0 && (format == "jpeg" || format == "jpg" || format == "webp"))
        writer.setQuality(options.quality);
    if (!QDir().mkpath(outputFolder) || !writer.write(scaled)) {
        qCWarning(lcPlatform).noquote() << "Scaled copy not written, using the original:"
                             << writer.errorString();
        return path;
    }
    return target;
}

} // namespace korvane
