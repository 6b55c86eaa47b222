#include "platform/shell/desktop_link_opener.h"
#include "platform/shell/file_picker.h"
#include "platform/shell/picked_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

namespace korvane {
namespace {

TEST(DesktopLinkOpener, PassesOnlyWebMailPhoneAndMessageLinks)
{
    const std::pair<const char *, bool> cases[] = {
        { "https://korvane.example/ekstre/abc?t=1", true },
        { "http://192.168.1.20:8080/", true },
        { "HTTPS://wa.me/905321234567?text=Merhaba", true },
        { "mailto:destek@korvane.example", true },
        { "tel:+905321234567", true },
        { "sms:+905321234567", true },
        { "https:///no-host", false },
        { "file:///usr/bin/sh", false },
        { "javascript:alert(1)", false },
        { "ms-settings:privacy", false },
        { "C:\\Windows\\System32\\cmd.exe", false },
        { "", false },
    };
    DesktopLinkOpener opener;
    for (const auto &[text, allowed] : cases) {
        const QUrl url(QString::fromLatin1(text));
        EXPECT_EQ(opener.canOpen(url), allowed) << text;
        // Refused links return before the system is asked, so this opens nothing.
        if (!allowed) {
            EXPECT_FALSE(opener.openUrl(url)) << text;
        }
    }
    test::TempDir dir;
    EXPECT_FALSE(opener.openFile(dir.filePath(QStringLiteral("yok.pdf"))));
    EXPECT_FALSE(opener.openFile(dir.path())); // a folder is not a file
}

TEST(FilePicker, FiltersReadAsDialogFilters)
{
    EXPECT_EQ(nameFilters({ { QStringLiteral("Excel dosyası"), { "xlsx", "xls" } },
                            { QStringLiteral("Tüm dosyalar"), {} } }),
              (QStringList { QStringLiteral("Excel dosyası (*.xlsx *.xls)"),
                             QStringLiteral("Tüm dosyalar (*)") }));
}

TEST(PreparePickedImage, OnlyAPictureWiderThanTheLimitIsScaledIntoACopy)
{
    test::TempDir dir;
    const auto make = [&](const QString &name, int width, int height, const char *format) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    };
    const QString out = dir.filePath(QStringLiteral("out"));
    const ImagePickOptions limit { 1600, 85 };

    for (const auto &[name, format] : { std::pair { "wide.jpg", "JPG" }, { "wide.png", "PNG" } }) {
        const QString wide = make(QString::fromLatin1(name), 3200, 1000, format);
        const QString prepared = preparePickedImage(wide, limit, out);
        EXPECT_NE(prepared, wide);
        EXPECT_TRUE(prepared.startsWith(out + QLatin1Char('/')));
        EXPECT_EQ(QFileInfo(prepared).suffix(), QFileInfo(wide).suffix());
        EXPECT_EQ(QImageReader(prepared).size(), QSize(1600, 500)) << name;
    }

    const QString small = make(QStringLiteral("small.png"), 800, 600, "PNG");
    EXPECT_EQ(preparePickedImage(small, limit, out), small);
    const QString wide = make(QStringLiteral("any.png"), 3000, 100, "PNG");
    EXPECT_EQ(preparePickedImage(wide, {}, out), wide); // no limit asked
    test::TempDir other;
    const QString notImage = other.filePath(QStringLiteral("notes.jpg"));
    QFile file(notImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_EQ(preparePickedImage(notImage, limit, out), notImage);
}

} // namespace
} // namespace korvane
