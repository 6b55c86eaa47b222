#include "support/widget_screenshot.h"

#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace korvane::test {

QString screenshotDir()
{
    const QByteArray configured = qgetenv("KORVANE_SCREENSHOT_DIR");
    const QString dir = configured.isEmpty()
            ? QDir::temp().filePath(QStringLiteral("korvane-screenshots"))
            : QString::fromLocal8Bit(configured);
    QDir().mkpath(dir);
    return dir;
}

QImage grabToPng(QWidget *widget, QSize size, const QString &name)
{
    widget->resize(size);
    widget->show();
    // The first layouts run on the event loop.
    processEvents();
    widget->resize(size);
    processEvents();
    const QImage image = widget->grab().toImage();
    image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace korvane::test
