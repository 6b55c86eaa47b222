#include "infrastructure/catalog_transfer/catalog_file_preparer.h"

#include "infrastructure/catalog_transfer/catalog_fixtures.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"
#include "support/test_zip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;
namespace prep = korvane::catalog_prepare;

namespace {

QByteArray encodedImage(int width, int height, const QColor &color, const char *format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QImage decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

// Near a colour: JPEG blurs edges and shifts values a little.
bool near(QRgb pixel, const QColor &color, int tolerance = 24)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance
            && std::abs(qGreen(pixel) - color.green()) <= tolerance
            && std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

QString preparationRefusal(const QString &path, const std::optional<QString> &folder = std::nullopt)
{
    try {
        prep::prepareFile(path, folder, {});
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

QByteArray smallBook()
{
    return catalogWorkbook({ { "Barkod", "Urun Adi" }, { "1", "A" } });
}

// Rewrites the uncompressed size that the zip at `path` declares for `name`, in its local header
// and in the central directory, as a hostile archive would.
void underDeclare(const QString &path, const QByteArray &name, quint32 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&](qsizetype at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x03\x04", at)) >= 0; ++at)
        if (bytes.mid(at + 30, u16(at + 26)) == name)
            put(at + 22);
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x01\x02", at)) >= 0; ++at)
        if (bytes.mid(at + 46, u16(at + 28)) == name)
            put(at + 24);
    file.seek(0);
    file.write(bytes);
}

} // namespace

TEST(CatalogPictures, GeometryOnTheCard)
{
    // 800 × 400 → 320 × 160, from row 80 to row 239.
    const QImage wide = decoded(prep::optimizeCardImage(encodedImage(800, 400, Qt::red, "PNG")));
    ASSERT_EQ(wide.size(), QSize(320, 320));
    EXPECT_TRUE(near(wide.pixel(160, 76), Qt::white));
    EXPECT_TRUE(near(wide.pixel(160, 84), Qt::red));
    EXPECT_TRUE(near(wide.pixel(160, 235), Qt::red));
    EXPECT_TRUE(near(wide.pixel(160, 243), Qt::white));
    // 100 × 50 is not enlarged: it sits at (110, 135).
    const QImage small = decoded(prep::optimizeCardImage(encodedImage(100, 50, Qt::blue, "PNG")));
    EXPECT_TRUE(near(small.pixel(106, 160), Qt::white));
    EXPECT_TRUE(near(small.pixel(114, 139), Qt::blue));
    EXPECT_TRUE(near(small.pixel(205, 180), Qt::blue));
    EXPECT_TRUE(near(small.pixel(214, 160), Qt::white));
    EXPECT_TRUE(near(small.pixel(160, 131), Qt::white));
    EXPECT_TRUE(near(small.pixel(160, 189), Qt::white));
    // A transparent picture shows white.
    const QImage clear = decoded(prep::optimizeCardImage(encodedImage(50, 50, Qt::transparent, "PNG")));
    EXPECT_TRUE(near(clear.pixel(160, 160), Qt::white, 4));
}

TEST(CatalogPictures, ReadyCardPassesThroughAndOthersDoNot)
{
    const QByteArray card = prep::optimizeCardImage(encodedImage(640, 640, Qt::green, "PNG"));
    EXPECT_TRUE(card.startsWith("\xFF\xD8"));
    EXPECT_TRUE(prep::isReadyCardJpeg(card));
    EXPECT_EQ(prep::optimizeCardImage(card), card);
    EXPECT_FALSE(prep::isReadyCardJpeg(encodedImage(320, 320, Qt::green, "PNG")));
    EXPECT_FALSE(prep::isReadyCardJpeg(encodedImage(320, 200, Qt::green, "JPEG")));
    EXPECT_FALSE(prep::isReadyCardJpeg(card.left(15)));
    EXPECT_FALSE(prep::isReadyCardJpeg(card.left(card.size() - 40)));
}

TEST(CatalogPictures, UndecodableAndOversizedPicturesAreRefused)
{
    // A PNG header that claims 20000 × 20000 pixels: refused before any pixel is allocated.
    QByteArray huge = encodedImage(10, 10, Qt::red, "PNG");
    const QByteArray side = QByteArray::fromHex("00004E20");
    huge.replace(16, 4, side);
    huge.replace(20, 4, side);
    for (const QByteArray &bytes : { QByteArray("not a picture"), QByteArray(), huge }) {
        try {
            prep::optimizeCardImage(bytes);
            ADD_FAILURE() << "accepted " << bytes.left(8).toHex().toStdString();
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), "Görsel dosyası çözümlenemedi.");
        }
    }
}

TEST(CatalogPreparation, WorkbookChoice)
{
    const QList<std::pair<QStringList, const char *>> cases {
        { { "veri/katalog.xlsx", "Fiyat.xlsx" }, "Fiyat.xlsx" },
        { { "Fiyat.xlsx", "Urunler.xlsx" }, "Urunler.xlsx" },
        { { "b.xlsx", "a.xlsx" }, "a.xlsx" },
        { { "x\\y\\catalog.xlsx", "x/z.xlsx" }, "x/z.xlsx" },
    };
    for (const auto &[candidates, chosen] : cases)
        EXPECT_EQ(prep::chooseWorkbook(candidates), QString::fromUtf8(chosen)) << candidates.join(",");
}

TEST(CatalogPreparation, Refusals)
{
    QTemporaryDir dir;
    const auto zip = [&](const char *name, const QList<ZipEntry> &entries) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeTestZip(path, entries);
        return path;
    };
    const QByteArray book = smallBook();
    const QList<std::pair<QString, const char *>> cases {
        { dir.filePath("missing.zip"), "Seçilen katalog dosyası bulunamadı." },
        { dir.path(), "Seçilen katalog dosyası bulunamadı." },
        { zip("dots.zip", { { "k.xlsx", book }, { "images/../../etc/a.jpg", "x" } }),
          "Geçersiz arşiv yolu tespit edildi." },
        { zip("back.zip", { { "k.xlsx", book }, { "images\\..\\a.jpg", "x" } }),
          "Geçersiz arşiv yolu tespit edildi." },
        { zip("nested.zip", { { "k.xlsx", book }, { "more/b.tar.gz", "x" } }),
          "İç içe arşiv dosyaları desteklenmiyor." },
        { zip("mac.zip", { { "__MACOSX/k.xlsx", book }, { "a.jpg", "x" } }),
          "ZIP arşivinde Excel (.xlsx) dosyası bulunamadı." },
        { zip("ratio.zip", { { "k.xlsx", book }, { "a.jpg", QByteArray(1'010'000, 'a') } }),
          "Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv." },
        { zip("broken.xlsx.zip", { { "k.xlsx", "" } }), "Excel dosyası arşivden okunamadı." },
    };
    for (const auto &[path, message] : cases)
        EXPECT_EQ(preparationRefusal(path, dir.filePath("pictures")), QString::fromUtf8(message)) << path;
    // Nothing was written for any refusal.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pictures")) && !QDir(dir.filePath("pictures")).isEmpty());
}

// Pictures land in a folder of the run's own; a corrupt one is skipped and counted; an analysis
// only counts keys.
TEST(CatalogPreparation, PreparesPicturesIntoAFolderOfItsOwn)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("product_images");
    QDir().mkpath(folder);
    QFile earlier(QDir(folder).filePath("8690001.jpg"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier picture");
    earlier.close();

    const QString path = dir.filePath("catalog.zip");
    writeTestZip(path, {
            { "images/8690001.png", encodedImage(800, 400, Qt::red, "PNG") },
            { "images/8690002.jpg", "corrupt" },
            { "deep/other/Fiyat.xlsx", "ignored" },
            { "Katalog.xlsx", smallBook() },
    });
    QStringList statuses;
    const PreparedCatalogFile prepared =
            prep::prepareFile(path, folder, [&](double, const QString &s) { statuses << s; });
    EXPECT_TRUE(prepared.excelBytes.startsWith("PK"));
    EXPECT_EQ(prepared.imageBarcodes, QStringList { "8690001" });
    EXPECT_EQ(prepared.skippedImages, 1);
    const QString stored = prepared.extractedImagePaths.value("8690001");
    EXPECT_TRUE(QFileInfo(stored).absolutePath().startsWith(QDir(folder).filePath("import_")));
    EXPECT_EQ(decoded(readFile(stored)).size(), QSize(320, 320));
    EXPECT_EQ(readFile(earlier.fileName()), "an earlier picture");
    EXPECT_EQ(statuses.last(), "Görseller hazırlandı; 1 bozuk görsel atlandı.");
    EXPECT_TRUE(statuses.contains("Görseller optimize ediliyor: 2 / 2 · 1 atlandı..."));

    const PreparedCatalogFile analysed = prep::prepareFile(path, std::nullopt, {});
    EXPECT_EQ(analysed.imageBarcodes, (QStringList { "8690001", "8690002" }));
    EXPECT_EQ(analysed.skippedImages, 0);
    EXPECT_TRUE(analysed.extractedImagePaths.isEmpty());
    EXPECT_EQ(QDir(folder).entryList({ "import_*" }, QDir::Dirs).size(), 1);
}

TEST(CatalogPreparation, BareWorkbookAtTheLimit)
{
    QTemporaryDir dir;
    const QString exact = dir.filePath("exact.xlsx");
    const QString over = dir.filePath("over.xlsx");
    for (const auto &[path, size] : { std::pair { exact, 157286400LL }, std::pair { over, 157286401LL } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse
    }
    EXPECT_EQ(preparationRefusal(exact), QString());
    EXPECT_EQ(preparationRefusal(over), "Excel dosyası 150 MB sınırını aşıyor.");
}

// The file count of an archive read from disk stops at 250,000; directories do not count.
TEST(CatalogPreparation, FileCountAtTheLimitAndOneAbove)
{
    QTemporaryDir dir;
    QList<ZipEntry> entries { { "notes/", {} }, { "k.xlsx", smallBook() } };
    for (int i = 1; i < 250'000; ++i)
        entries.append(ZipEntry { "notes/n" + QByteArray::number(i) + ".txt", {} });
    const QString exact = dir.filePath("exact.zip");
    writeTestZip(exact, entries, true);
    entries.append(ZipEntry { "notes/one-more.txt", {} });
    const QString over = dir.filePath("over.zip");
    writeTestZip(over, entries, true);
    EXPECT_EQ(preparationRefusal(exact), QString());
    EXPECT_EQ(preparationRefusal(over), "Dosya sayısı çok fazla (Maks 250.000).");
}

// A directory that under-declares an entry's size does not get more inflated than it declared:
// the picture is skipped, the workbook refused.
TEST(CatalogPreparation, SizesTheDirectoryUnderDeclares)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lying.zip");
    writeTestZip(path, { { "8690001.png", encodedImage(200, 200, Qt::red, "PNG") }, { "k.xlsx", smallBook() } },
                 true);
    underDeclare(path, "8690001.png", 10);
    const PreparedCatalogFile prepared = prep::prepareFile(path, dir.filePath("pictures"), {});
    EXPECT_EQ(prepared.skippedImages, 1);
    EXPECT_TRUE(prepared.extractedImagePaths.isEmpty());

    underDeclare(path, "k.xlsx", 100);
    EXPECT_EQ(preparationRefusal(path), "Excel dosyası arşivden okunamadı.");
}
