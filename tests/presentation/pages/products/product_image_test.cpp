#include "presentation/widgets/product_image.h"

#include "infrastructure/services/product_image_files.h"
#include "platform/paths/app_paths.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>

namespace korvane {
namespace {

using Source = ProductImage::Source;

class ProductImageTest : public test::ProductPageTest
{
protected:
    void SetUp() override
    {
        ProductPageTest::SetUp();
        ProductImage::clearCache();
        QDir().mkpath(ProductImage::sharedFolder());
    }

    Source shown(const std::optional<QString> &reference, const QString &productId = {})
    {
        ProductImage image(*box, reference, productId, 52);
        m_lastPath = image.filePath();
        return image.source();
    }

    QString shared(const QString &name) const
    {
        return QDir(ProductImage::sharedFolder()).filePath(name);
    }

    QString m_lastPath;
};

TEST_F(ProductImageTest, OnlyPicturesInsideTheProgramsPictureFoldersAreRead)
{
    const QString outside = m_home.filePath(QStringLiteral("secret.png"));
    writePicture(outside);
    writePicture(shared(QStringLiteral("a.png")));
    QFile notPicture(shared(QStringLiteral("notes.png")));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("plain text");
    notPicture.close();
    ASSERT_TRUE(QFile::link(outside, shared(QStringLiteral("link.png"))));
    const QString documents
            = QDir(AppPaths::documents()).filePath(QStringLiteral("product_images"));
    QDir().mkpath(documents);
    writePicture(QDir(documents).filePath(QStringLiteral("photo.png")));

    struct Case
    {
        QString reference;
        Source expected;
    };
    const Case cases[] = {
        { outside, Source::placeholder },
        { shared(QStringLiteral("a.png")), Source::file },
        { QStringLiteral("product_images/a.png"), Source::file }, // relative to the support folder
        { QStringLiteral("../secret.png"), Source::placeholder },
        { shared(QStringLiteral("notes.png")), Source::placeholder },
        { shared(QStringLiteral("link.png")), Source::placeholder },
        { QDir(documents).filePath(QStringLiteral("photo.png")), Source::file },
        // Written on another workstation: looked for here under the same name.
        { QStringLiteral("C:/Users/kasa/AppData/product_images/a.png"), Source::file },
        { QStringLiteral("D:\\\\Kasa\\\\product_images\\\\a.png"), Source::file },
        { QStringLiteral("/home/other/a.png"), Source::file },
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.reference), c.expected) << c.reference.toStdString();
    EXPECT_EQ(shown(QStringLiteral("/home/other/a.png")), Source::file);
    EXPECT_EQ(m_lastPath, QFileInfo(shared(QStringLiteral("a.png"))).canonicalFilePath());
}

TEST_F(ProductImageTest, TheFileNamedAfterTheProductIsLookedForOnceUntilTheCacheIsCleared)
{
    EXPECT_EQ(shown(std::nullopt, QString()), Source::placeholder);
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::placeholder);
    writePicture(
            shared(ProductImageFiles::productFileName(QStringLiteral("8690000000011"), "jpg")));
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::placeholder)
            << "the first look is remembered";
    ProductImage::clearCache();
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::file);
    // A device picture with no valid id falls back to the product's file.
    EXPECT_EQ(shown(QStringLiteral("device-image://nope"), QStringLiteral("8690000000011")),
              Source::file);
    QFile::remove(
            shared(ProductImageFiles::productFileName(QStringLiteral("8690000000011"), "jpg")));
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::placeholder);
}

TEST_F(ProductImageTest, APlaceholderIsALightGreySquareAndAPictureFillsIt)
{
    writePicture(shared(QStringLiteral("b.png")), QColor(0x11, 0x87, 0x5D));
    ProductImage placeholder(*box, std::nullopt, QStringLiteral("none"), 80);
    ProductImage picture(*box, shared(QStringLiteral("b.png")), QString(), 80);
    EXPECT_EQ(placeholder.size(), QSize(80, 80));
    const QImage empty = test::grabToPng(
            &placeholder, QSize(80, 80), QStringLiteral("product_image_placeholder"));
    EXPECT_EQ(empty.pixelColor(2, 2), QColor(0xEE, 0xF1, 0xEF));
    const QImage filled
            = test::grabToPng(&picture, QSize(80, 80), QStringLiteral("product_image_file"));
    EXPECT_EQ(filled.pixelColor(2, 2), QColor(0x11, 0x87, 0x5D));
    EXPECT_EQ(filled.pixelColor(40, 40), QColor(0x11, 0x87, 0x5D));
}

} // namespace
} // namespace korvane
