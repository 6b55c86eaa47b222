/*
 * Checks where a product picture comes from: a file in one of the program's picture folders, the
 * cloud, or the grey placeholder. The first fixture empties the picture cache and makes the shared
 * folder, and its helper builds a short-lived widget and reports the source it chose. The network
 * fixture adds a scripted local server and makes it the configured API address, so that requests
 * and their headers can be looked at. Files are written before the widgets that should find them,
 * because a miss is remembered until the cache is cleared.
 */
#include "presentation/widgets/product_image.h"

#include "config/environment_config.h"
#include "infrastructure/catalog/product_image_files.h"
#include "platform/paths/app_paths.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "support/scripted_http_server.h"
#include "support/widget_screenshot.h"

#include <QBuffer>

#include <QDir>
#include <QFile>

namespace korvane {
namespace {

using test::waitUntil;
using Source = ProductImage::Source;

class ProductImageTest : public test::ProductPageTest
{
protected:
    void SetUp() override
    {
        ProductPageTest::SetUp();
        // The cache belongs to the class and not to one widget, so a miss remembered in an earlier
        // test would still be answered here.
        ProductImage::clearCache();
        QDir().mkpath(ProductImage::sharedFolder());
    }

    // The widget lives just for this call and no events are processed, so the answer is what the
    // constructor decided. The path is kept in m_lastPath because the widget is gone when the
    // caller wants it.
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
    // The link has an accepted name in an accepted folder, but its target lies outside. The
    // expected placeholder shows that the target decides, not the place of the link.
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
    // Asked once more so that m_lastPath belongs to this reference even if the table gains cases
    // after it.
    EXPECT_EQ(shown(QStringLiteral("/home/other/a.png")), Source::file);
    EXPECT_EQ(m_lastPath, QFileInfo(shared(QStringLiteral("a.png"))).canonicalFilePath());
}

TEST_F(ProductImageTest, TheFileNamedAfterTheProductIsLookedForOnceUntilTheCacheIsCleared)
{
    EXPECT_EQ(shown(std::nullopt, QString()), Source::placeholder);
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::placeholder);
    writePicture(
            shared(ProductImageFiles::productFileName(QStringLiteral("8690000000011"), "jpg")));
    // The file exists by now, but the miss found above for the same product id is still the
    // answer.
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::placeholder)
            << "the first look is remembered";
    ProductImage::clearCache();
    EXPECT_EQ(shown(std::nullopt, QStringLiteral("8690000000011")), Source::file);
    // A device picture with no valid id falls back to the product's file.
    EXPECT_EQ(shown(QStringLiteral("device-image://nope"), QStringLiteral("8690000000011")),
              Source::file);
    // The cache is not cleared after this removal: a picture that was found must not outlive its
    // file.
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
    // The 40 by 30 picture has to cover the square. Fitted whole into 80 by 80 it would be 80 by
    // 60 and leave bands of 10 pixels above and below, so pixel (2, 2) would not have its colour.
    EXPECT_EQ(filled.pixelColor(2, 2), QColor(0x11, 0x87, 0x5D));
    EXPECT_EQ(filled.pixelColor(40, 40), QColor(0x11, 0x87, 0x5D));
}

} // namespace
} // namespace korvane

namespace korvane {
namespace {

class ProductImageNetworkTest : public ProductImageTest
{
protected:
    void SetUp() override
    {
        ProductImageTest::SetUp();
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The id is derived from the encoded bytes, so the picture has to be written to the buffer
        // first.
        imageId = ProductImageFiles::imageIdFor(png, QStringLiteral("png"));
        // The handler reads `png` and `imageId` through `this` when a request arrives. Paths
        // outside the three known ones get a 404 with an empty body, still labelled as a PNG.
        server = std::make_unique<test::ScriptedHttpServer>([this](const test::HttpRequest &r) {
            const bool known = r.path() == "/uploads/product-images/" + imageId.toLatin1()
                    || r.path() == "/uploads/pics/a.png" || r.path() == "/api/a.png";
            test::HttpReply reply
                    = test::HttpReply::of(known ? png : QByteArray(), known ? 200 : 404);
            reply.contentType = "image/png";
            return reply;
        });
        EnvironmentConfig config = EnvironmentConfig::current();
        config.apiBaseUrl = server->apiBase();
        scopedConfig = std::make_unique<ScopedEnvironmentConfig>(config);
        box->read(apiClientProvider)->setJwtToken(QStringLiteral("eyJ.kasa.1"));
    }

    void TearDown() override
    {
        // The configuration that names the server goes before the server itself, and both go
        // before the base class destroys the container.
        scopedConfig.reset();
        server.reset();
        ProductImageTest::TearDown();
    }

    // The first request with exactly this path, or null when none has come, so callers check the
    // result before they read a header.
    const test::HttpRequest *requestFor(const QByteArray &path) const
    {
        for (const test::HttpRequest &r : server->requests()) {
            if (r.path() == path)
                return &r;
        }
        return nullptr;
    }

    QByteArray png;
    QString imageId;
    std::unique_ptr<test::ScriptedHttpServer> server;
    std::unique_ptr<ScopedEnvironmentConfig> scopedConfig;
};

TEST_F(ProductImageNetworkTest, AMissingSharedPictureComesFromTheCloudWithTheSessionsToken)
{
    ProductImage image(*box, QStringLiteral("device-image://") + imageId, QString(), 52);
    ASSERT_TRUE(waitUntil([&] { return image.showsPicture(); }, 5000));
    EXPECT_EQ(image.source(), Source::network);
    const test::HttpRequest *request = requestFor("/uploads/product-images/" + imageId.toLatin1());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("Authorization"), "Bearer eyJ.kasa.1");
    // Kept in the shared folder: the next view reads the file.
    EXPECT_EQ(shown(QStringLiteral("device-image://") + imageId), Source::file);
}

TEST_F(ProductImageNetworkTest, OtherAddressesAreFetchedWithoutTheToken)
{
    // The first reference has no leading slash and is expected under the server's root, not under
    // /api/v1; the second is already a path from the root.
    for (const char *reference : { "uploads/pics/a.png", "/api/a.png" }) {
        ProductImage image(*box, QString::fromLatin1(reference), QString(), 52);
        ASSERT_TRUE(waitUntil([&] { return image.showsPicture(); }, 5000)) << reference;
        EXPECT_EQ(image.source(), Source::network);
    }
    ASSERT_TRUE(requestFor("/uploads/pics/a.png"));
    EXPECT_FALSE(requestFor("/uploads/pics/a.png")->hasHeader("Authorization"));
    // This is a full address: the API base ends in /api/v1, which is why the request is counted
    // under /api/v1/nope.png.
    ProductImage missing(*box, server->apiBase() + QStringLiteral("/nope.png"), QString(), 52);
    EXPECT_TRUE(waitUntil([&] { return server->countOf("/api/v1/nope.png") == 1; }, 5000));
    // The count rises when the request reaches the server. These extra events give the 404 reply
    // time to reach the widget, so the check below does not pass merely by being early.
    test::processEvents(5);
    EXPECT_FALSE(missing.showsPicture());
}

} // namespace
} // namespace korvane
