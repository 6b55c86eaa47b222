#include "support/widget_screenshot.h"

#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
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

QImage grabToPng(QWidget *widget, QSize size, const QString &name, int settleMs)
{
    widget->resize(size);
    widget->show();
    // Opening animations and the first layouts run on the event loop.
    QTest::qWait(settleMs);
    widget->resize(size);
    processEvents();
    const QImage image = widget->grab().toImage();
    image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace korvane::test
