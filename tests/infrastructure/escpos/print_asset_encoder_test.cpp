/*
 * Checks how PrintAssetEncoder obtains a shop logo and turns it into printer raster bytes. The
 * raster tests build small pictures, encode them as PNG, pass them to the static toEscPosRaster
 * and compare header and dots with values worked out by hand. The loading tests share a fixture
 * with a temporary folder tree, a network manager and a sample PNG, and call loadLogo against
 * inline data, files and a scripted local server. Encoders made within one test use the same cache
 * folder, so what one stores on disk the next one can find.
 */
#include "infrastructure/printing/print_asset_encoder.h"

#include "support/await_task.h"
#include "support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace korvane {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::ScriptedHttpServer;

// PNG is lossless and keeps alpha, so the encoder under test decodes exactly the pixels a test has
// set.
QByteArray logoPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QByteArray rasterHeader(int bytesPerRow, int rows)
{
    // The length is given because the last byte of the command is zero and would otherwise be lost
    // as a string terminator. Both sizes follow low byte first: 300 rows would give 44, then 1.
    QByteArray header("\x1d\x76\x30\x00", 4);
    header.append(char(bytesPerRow % 256)).append(char(bytesPerRow / 256));
    header.append(char(rows % 256)).append(char(rows / 256));
    return header;
}

TEST(PrintAssetRaster, SizesFollowTheWidthAndHeightLimits)
{
    struct Case
    {
        int width, height, maxWidth;
        int bytesPerRow, rows;
    };
    // The width is stated in bytes of eight dots, so 320 dots make 40 bytes. The row limit depends
    // on the paper width as well: the same square ends at 128 rows for 448 dots but at 96 rows for
    // 320.
    const std::vector<Case> cases {
        { 1, 1, 320, 1, 8 }, // enlarged to the smallest raster
        { 600, 100, 320, 40, 53 }, // 100 × 320 / 600 = 53.3
        { 1000, 1000, 448, 16, 128 }, // 448 × 448, then held to 128 rows
        { 1000, 1000, 320, 12, 96 },  { 203, 20, 320, 25, 20 }, // 203 dots become 200
        { 100, 40, 448, 12, 38 }, // 96 dots wide, 40 × 96 / 100 = 38.4 rows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " W=" << c.maxWidth);
        const auto raster = PrintAssetEncoder::toEscPosRaster(
                logoPng(filledImage(c.width, c.height, Qt::black)), c.maxWidth);
        ASSERT_TRUE(raster);
        const int rows = uchar(raster->at(6)) | (uchar(raster->at(7)) << 8);
        // Six bytes cover the command and the width. The row count is cut off here and compared
        // separately, so a wrong height fails with readable numbers.
        EXPECT_EQ(raster->left(6), rasterHeader(c.bytesPerRow, 0).left(6));
        EXPECT_EQ(rows, c.rows);
        // Eight header bytes, then the dots with no padding: the 600 × 100 case gives 8 + 40 × 53
        // = 2128 bytes.
        EXPECT_EQ(raster->size(), 8 + c.bytesPerRow * rows);
    }
}

TEST(PrintAssetRaster, DotsArePackedRowByRowWithTheLeftmostDotHighAndBlackAsOne)
{
    // 16 × 4 dots on white (the corners stay white): row 1 has dots 1 and 9 black, row 2 dot 14.
    QImage image = filledImage(16, 4, Qt::white);
    image.setPixelColor(1, 1, Qt::black);
    image.setPixelColor(9, 1, Qt::black);
    image.setPixelColor(14, 2, Qt::black);
    const auto raster = PrintAssetEncoder::toEscPosRaster(logoPng(image), 320);
    ASSERT_TRUE(raster);
    // Dot 1 is 0x80 >> 1 = 0x40 in the first byte of its row, dot 9 the same bit in the second,
    // and dot 14 is 0x80 >> 6 = 0x02. The explicit length keeps the zero bytes in the expected
    // data.
    EXPECT_EQ(*raster, rasterHeader(2, 4) + QByteArray("\x00\x00\x40\x40\x00\x02\x00\x00", 8));
}

TEST(PrintAssetRaster, BlackFollowsTheBackgroundTheCornersShow)
{
    struct Case
    {
        const char *what;
        QColor background;
        QColor mark;
        bool black;
        bool backgroundBlack = false;
    };
    // With transparent corners opacity decides, not colour: a white mark of alpha 32 prints, while
    // a black one of alpha 31 does not. On opaque white, black at alpha 63 still counts as
    // background.
    const std::vector<Case> cases {
        // Far from the white corners, although light (L = 225.9).
        { "yellow on white", Qt::white, QColor(255, 255, 0), true },
        { "near-white on white", Qt::white, QColor(250, 250, 245), false },
        { "grey on white", Qt::white, QColor(128, 128, 128), true },
        // A dark background prints black: only light dots near the corners' colour are white.
        { "white on black", Qt::black, Qt::white, true, true },
        { "nearly transparent on white", Qt::white, QColor(0, 0, 0, 63), false },
        { "white on transparent", QColor(0, 0, 0, 0), QColor(255, 255, 255, 32), true },
        { "faint on transparent", QColor(0, 0, 0, 0), QColor(0, 0, 0, 31), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = filledImage(8, 8, c.background);
        image.setPixelColor(3, 4, c.mark);
        const auto raster = PrintAssetEncoder::toEscPosRaster(logoPng(image), 320);
        ASSERT_TRUE(raster);
        // Eight dots make one byte per row, so 8 header bytes and 8 rows give 16. This must hold
        // before the fixed offsets below are read.
        ASSERT_EQ(raster->size(), 16);
        // The mark sits at x = 3, y = 4: byte 4 after the header, bit 0x80 >> 3 = 0x10. Row 0
        // holds background only, which is why the last check can compare its whole byte.
        const int rowOfMark = uchar(raster->at(8 + 4));
        EXPECT_EQ(rowOfMark & 0x10, c.black ? 0x10 : 0x00);
        EXPECT_EQ(uchar(raster->at(8)), c.backgroundBlack ? 0xff : 0x00);
    }
}

TEST(PrintAssetRaster, RefusesWhatIsNoImageOrTooLargeToDecode)
{
    EXPECT_FALSE(PrintAssetEncoder::toEscPosRaster(QByteArray(), 320));
    EXPECT_FALSE(PrintAssetEncoder::toEscPosRaster(QByteArray("not an image"), 320));
    // A small file whose header names a huge picture is refused before it is decoded.
    const QByteArray wide = logoPng(filledImage(PrintAssetEncoder::kMaxLogoSide + 1, 1, Qt::black));
    // Shows that the file really is small, so the refusal below concerns the picture's side and
    // not its byte count.
    EXPECT_LT(wide.size(), 10000);
    EXPECT_FALSE(PrintAssetEncoder::toEscPosRaster(wide, 320));
    // The limit is inclusive: a side of exactly kMaxLogoSide is still accepted.
    EXPECT_TRUE(PrintAssetEncoder::toEscPosRaster(
            logoPng(filledImage(PrintAssetEncoder::kMaxLogoSide, 1, Qt::black)), 320));
}

TEST(PrintAssetRaster, BuiltInLogoIsDrawnFromItsVectorForm)
{
    const QByteArray png = PrintAssetEncoder::builtInLogo();
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(480, 144));
    const auto raster = PrintAssetEncoder::toEscPosRaster(png, 320);
    ASSERT_TRUE(raster);
    // Scaled to 320 dots, the height becomes 144 × 320 / 480 = 96 rows.
    EXPECT_EQ(raster->left(8), rasterHeader(40, 96));
    // Counts bytes whose eight dots are all black, not single dots, out of 40 × 96 = 3840. The
    // header is skipped so that its bytes cannot add to the count.
    const qsizetype black = raster->mid(8).count('\xff');
    EXPECT_GT(black, 100) << "the mark prints";
    EXPECT_LT(black, 40 * 96 / 2) << "the background stays white";
}

// The logo sources, each encoder with its own cache and picture folders.
class PrintAssetLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not created.
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("cache"));
        QDir(m_root.path()).mkpath(QStringLiteral("pictures"));
        QDir(m_root.path()).mkpath(QStringLiteral("elsewhere"));
    }

    // Stages long enough that only the cases meant to time out ever do.
    PrintAssetEncoder encoder(std::chrono::milliseconds stage = std::chrono::seconds(60))
    {
        PrintAssetEncoderOptions options;
        options.network = m_network;
        // The folder is shared by the encoders of one test, so a fresh encoder starts without the
        // memory copy but still sees the disk copy.
        options.cacheFolder = path(QStringLiteral("cache"));
        options.pictureFolders = { path(QStringLiteral("pictures")) };
        options.stageTimeout = stage;
        return PrintAssetEncoder(options);
    }
    QString path(const QString &name) const { return QDir(m_root.path()).filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        // A non-fatal check, since the ASSERT macros need a function returning void. The file is
        // closed when the helper returns, so the bytes are on disk before the caller loads them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    QByteArray cached(const QString &name) const
    {
        QFile file(path(QStringLiteral("cache/") + name));
        // The marker tells a missing cache file from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    std::optional<QByteArray> load(const PrintAssetEncoder &encoder, std::optional<QString> source)
    {
        // The task is awaited within this call, so a temporary encoder passed by the caller
        // outlives it.
        return test::awaitTask(encoder.loadLogo(std::move(source)), 120000);
    }

    QTemporaryDir m_root;
    std::shared_ptr<QNetworkAccessManager> m_network = std::make_shared<QNetworkAccessManager>();
    const QByteArray m_png = logoPng(filledImage(20, 10, Qt::black));
};

TEST_F(PrintAssetLoading, InlineDataFilesAndTheBuiltInLogo)
{
    const PrintAssetEncoder assets = encoder();
    const QString base64 = QString::fromLatin1(m_png.toBase64());
    EXPECT_EQ(load(assets, QStringLiteral("data:image/png;base64,") + base64), m_png);
    // The bytes need not be an image yet; the raster decides.
    EXPECT_EQ(load(assets, QStringLiteral("data:image/png;base64,aGVsbG8=")), QByteArray("hello"));
    // Malformed inline data, here without a comma and below with invalid base64, yields no logo at
    // all. An unset source or an unusable path yields the built-in one instead.
    EXPECT_EQ(load(assets, QStringLiteral("data:image/png;base64")), std::nullopt);
    EXPECT_EQ(load(assets, QStringLiteral("data:image/png;base64,@@@")), std::nullopt);

    const QByteArray builtIn = PrintAssetEncoder::builtInLogo();
    EXPECT_EQ(load(assets, std::nullopt), builtIn);
    EXPECT_EQ(load(assets, QString()), builtIn);
    EXPECT_EQ(load(assets, path(QStringLiteral("pictures/missing.png"))), builtIn);

    const QString inside = write(QStringLiteral("pictures/logo.png"), m_png);
    EXPECT_EQ(load(assets, inside), m_png);
    // A synced path naming a file outside the picture folders, directly or through a link, is
    // never read.
    const QString outside = write(QStringLiteral("elsewhere/secret.png"), m_png);
    EXPECT_EQ(load(assets, outside), builtIn);
    // The link itself lies inside the picture folder, so only its resolved target shows that it
    // leads out. The next path likewise begins with the permitted folder and leaves it through
    // "..".
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("pictures/link.png"))));
    EXPECT_EQ(load(assets, path(QStringLiteral("pictures/link.png"))), builtIn);
    EXPECT_EQ(load(assets, path(QStringLiteral("pictures/../elsewhere/secret.png"))), builtIn);
}

TEST_F(PrintAssetLoading, DownloadIsCachedInMemoryAndOnDisk)
{
    ScriptedHttpServer server([this](const HttpRequest &) {
        HttpReply reply = HttpReply::of(m_png);
        reply.contentType = "image/png";
        return reply;
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.port());
    {
        // The inner scope ends this encoder's life and its memory cache with it, so the load after
        // the block can only be served from disk.
        const PrintAssetEncoder assets = encoder();
        EXPECT_EQ(load(assets, url), m_png);
        EXPECT_EQ(server.countOf("/logo.png"), 1);
        EXPECT_EQ(cached(PrintAssetEncoder::cacheImageName()), m_png);
        EXPECT_EQ(cached(PrintAssetEncoder::cacheUrlName()), url.toUtf8());
        EXPECT_EQ(load(assets, url), m_png);
        EXPECT_EQ(server.countOf("/logo.png"), 1) << "served from memory";
    }
    // A new encoder finds the disk copy for the same address, trimmed, without the network.
    EXPECT_EQ(load(encoder(), url + QStringLiteral("  ")), m_png);
    EXPECT_EQ(server.countOf("/logo.png"), 1);
    // Another address downloads again and takes the cache over.
    const QString other = url + QStringLiteral("?v=2");
    EXPECT_EQ(load(encoder(), other), m_png);
    EXPECT_EQ(server.countOf("/logo.png"), 2);
    // The cache has one image name and one address name, so it holds a single logo and a new
    // address replaces the old entry.
    EXPECT_EQ(cached(PrintAssetEncoder::cacheUrlName()), other.toUtf8());
}

TEST_F(PrintAssetLoading, RefusedAnswersGiveNoLogoAndKeepTheCache)
{
    // The cache is filled under another address. An answer that arrives but is refused must give
    // no logo, not this older copy, and must leave the copy in place.
    write(QStringLiteral("cache/") + PrintAssetEncoder::cacheImageName(), m_png);
    write(QStringLiteral("cache/") + PrintAssetEncoder::cacheUrlName(), "http://old.example/");

    QByteArray atCap = m_png;
    // Zero bytes after the PNG bring it to exactly kMaxLogoBytes, so one more byte crosses the cap
    // while the picture itself stays valid.
    atCap.append(QByteArray(PrintAssetEncoder::kMaxLogoBytes - m_png.size(), '\0'));
    struct Case
    {
        const char *path;
        HttpReply reply;
        bool accepted;
    };
    // The accepted case has to stay last: a successful download takes the cache over, and a
    // refused case after it would no longer find m_png there.
    const std::vector<Case> cases {
        { "/missing", HttpReply::of(m_png, 404), false },
        { "/text", HttpReply::of("<html>no</html>"), false },
        // A valid image one byte over the cap, announced or not, and a body that never ends.
        { "/over", HttpReply::of(atCap + '\0'), false },
        { "/over-unannounced",
          HttpReply::of(atCap + '\0').as(HttpReply::Mode::endlessBody),
          false },
        { "/endless", HttpReply::of({}).as(HttpReply::Mode::endlessBody), false },
        { "/at-cap", HttpReply::of(atCap), true },
    };
    // The handler refers to the case list, which is declared before the server and therefore
    // outlives it.
    ScriptedHttpServer server([&cases](const HttpRequest &request) {
        for (const Case &c : cases) {
            if (request.path() == c.path)
                return c.reply;
        }
        return HttpReply::of({}, 500);
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto logo = load(encoder(),
                               QStringLiteral("http://127.0.0.1:%1%2")
                                       .arg(server.port())
                                       .arg(QString::fromLatin1(c.path)));
        if (c.accepted) {
            EXPECT_EQ(logo, atCap);
        } else {
            EXPECT_EQ(logo, std::nullopt);
            EXPECT_EQ(cached(PrintAssetEncoder::cacheImageName()), m_png);
        }
    }
}

TEST_F(PrintAssetLoading, FailedDownloadFallsBackToTheOlderDiskCopy)
{
    ScriptedHttpServer server([](const HttpRequest &) { return HttpReply::silent(); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.port());
    const auto quick = std::chrono::milliseconds(150);
    // This must run before the cache files are written, because it needs an empty cache to show
    // that a timeout alone gives no logo.
    EXPECT_EQ(load(encoder(quick), url), std::nullopt) << "no answer and nothing cached";

    write(QStringLiteral("cache/") + PrintAssetEncoder::cacheImageName(), m_png);
    write(QStringLiteral("cache/") + PrintAssetEncoder::cacheUrlName(), "http://old.example/");
    EXPECT_EQ(load(encoder(quick), url), m_png) << "the older copy, whatever its address";

    // A body that stops half-way is a failed download too.
    server.setHandler([this](const HttpRequest &) {
        return HttpReply::of(m_png).as(HttpReply::Mode::stallBody, 10);
    });
    EXPECT_EQ(load(encoder(quick), url), m_png);
    // The stored address stays the old one although the copy was used for another. Were it
    // rewritten, a later encoder would take the old picture for a match and skip the download.
    EXPECT_EQ(cached(PrintAssetEncoder::cacheUrlName()), QByteArray("http://old.example/"));
}

} // namespace
} // namespace korvane
