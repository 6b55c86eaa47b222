/*
 * Checks how a picture reference and a product id are turned into the path of a file on disk. The
 * tests write small real image files under the fixture's temporary home and ask
 * ProductImagePainter::resolveFile for each path. The reference is tried first and the file named
 * after the product id second, with std::nullopt when neither leads to a file. Answers, misses
 * included, are cached beyond a single call, so the order of writing files, looking up and
 * clearing the cache decides what a test sees.
 */
#include "presentation/widgets/product_image_locator.h"
#include "presentation/widgets/product_image_painter.h"

#include "infrastructure/catalog/product_image_files.h"
#include "platform/paths/app_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace korvane {
namespace {

// The picture files under a temporary home, as the catalogue import, the peers and the product
// form leave them.
class ProductImagePainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache is cleared through a static call and outlives the fixture, so a path
        // remembered from another test could otherwise answer for this one.
        ProductImagePainter::clearCache();
        // m_home is a member and so is built before SetUp runs; the shared folder is then looked
        // up under the temporary home.
        QDir().mkpath(ProductImageLocator::sharedFolder());
    }

    void TearDown() override { ProductImagePainter::clearCache(); }

    // Returns the path exactly as QDir::filePath builds it, because the tests compare it with the
    // resolver's answer as a string.
    static QString picture(const QString &folder, const QString &name)
    {
        QDir().mkpath(folder);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = QDir(folder).filePath(name);
        // The format is given explicitly, so a file named .jpg also holds PNG data. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    test::ScopedKorvaneHome m_home;
};

TEST_F(ProductImagePainterTest, FindsTheFileAReferenceStandsFor)
{
    const QString shared = ProductImageLocator::sharedFolder();
    const QString imageId = QString(64, u'a') + QStringLiteral(".png");
    const QString peerFile = picture(shared, imageId);
    const QString relative = picture(shared, QStringLiteral("raf.png"));
    const QString moved = picture(shared, QStringLiteral("b.png"));
    const QString byId = picture(
            shared,
            ProductImageFiles::productFileName(QStringLiteral("8690001"), QStringLiteral("jpg")));
    // A readable picture outside the program's folders.
    const QString outside
            = picture(m_home.filePath(QStringLiteral("elsewhere")), QStringLiteral("secret.png"));

    struct Case
    {
        const char *name;
        std::optional<QString> reference;
        QString productId;
        // std::nullopt means that no file may be found.
        std::optional<QString> file;
    };
    // The outside picture exists and can be read, so its empty result shows a refusal and not a
    // missing file.
    const Case cases[] = {
        { "nothing to go by", std::nullopt, QString(), std::nullopt },
        { "a device picture that is here",
          QStringLiteral("device-image://") + imageId,
          QString(),
          peerFile },
        { "a device picture that is not here",
          QStringLiteral("device-image://") + QString(64, u'b') + QStringLiteral(".png"),
          QString(),
          std::nullopt },
        { "a cloud address is not a file",
          QStringLiteral("uploads/x.png"),
          QString(),
          std::nullopt },
        { "a path relative to the support folder",
          QStringLiteral("product_images/raf.png"),
          QString(),
          relative },
        { "a Windows path of another workstation",
          QStringLiteral("C:\\Users\\kasa\\AppData\\Korvane\\product_images\\b.png"),
          QString(),
          moved },
        { "a path elsewhere keeps its file name",
          QStringLiteral("/home/kasa/Resimler/b.png"),
          QString(),
          moved },
        { "a file outside the picture folders is never read", outside, QString(), std::nullopt },
        { "a relative path cannot step out",
          QStringLiteral("../elsewhere/secret.png"),
          QString(),
          std::nullopt },
        { "no reference: the file named after the product",
          std::nullopt,
          QStringLiteral("8690001"),
          byId },
        { "a reference that finds nothing falls back to it",
          QStringLiteral("/tmp/nope.jpg"),
          QStringLiteral("8690001"),
          byId },
    };
    // The cache is not cleared between the cases, which is why every picture is written before the
    // first lookup.
    for (const Case &c : cases)
        EXPECT_EQ(ProductImagePainter::resolveFile(c.reference, c.productId), c.file) << c.name;
}

TEST_F(ProductImagePainterTest, APictureStoredAfterTheFirstLookStaysUnseenUntilTheCacheIsCleared)
{
    const QString id = QStringLiteral("8690002");
    EXPECT_EQ(ProductImagePainter::resolveFile(std::nullopt, id), std::nullopt);
    const QString file = picture(ProductImageLocator::sharedFolder(),
                                 ProductImageFiles::productFileName(id, QStringLiteral("jpg")));
    // The file exists by now, but the miss from the first lookup is still remembered.
    EXPECT_EQ(ProductImagePainter::resolveFile(std::nullopt, id), std::nullopt);
    ProductImagePainter::clearCache();
    EXPECT_EQ(ProductImagePainter::resolveFile(std::nullopt, id), file);
}

} // namespace
} // namespace korvane
