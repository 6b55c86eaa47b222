#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog_transfer/catalog_export.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "platform/errors/app_error.h"

#include "support/test_support.h"
#include "support/test_zip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <zip.h>

using namespace korvane;
using namespace korvane::test;

namespace {

QByteArray exportPng(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QString exportFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

ProductEntity exportProduct(const char *id, std::optional<QString> image, double quantity,
                            std::optional<int> vat = 8)
{
    ProductEntity p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("Ürün ") + p.id;
    p.category = QStringLiteral("Gıda");
    p.description = QStringLiteral("Marka");
    p.price = 12.5;
    p.vat = vat;
    p.imageUrl = std::move(image);
    p.quantity = quantity == std::floor(quantity) ? Number(qint64(quantity)) : Number(quantity);
    return p;
}


// One entry of an exported archive as its central directory lists it.
struct ExportedEntry
{
    QString name;
    int method = -1;
    quint64 size = 0;
    quint64 compressedSize = 0;
    quint32 crc = 0;
    QByteArray bytes;
};

QList<ExportedEntry> exportedEntries(const QString &path)
{
    QList<ExportedEntry> entries;
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        ADD_FAILURE() << "not a zip: " << path.toStdString() << " (" << error << ")";
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        ExportedEntry entry { QString::fromUtf8(stat.name), stat.comp_method, stat.size,
                              stat.comp_size, stat.crc, {} };
        entry.bytes.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(file, entry.bytes.data(), stat.size), zip_int64_t(stat.size));
        zip_fclose(file);
        entries.append(entry);
    }
    zip_close(zip);
    return entries;
}

// The export of `products` written to a file in `dir`.
QString exportToFile(const QTemporaryDir &dir, const QList<ProductEntity> &products,
                     const QStringList &folders, const std::function<void(double)> &progress = {})
{
    const QString path = dir.filePath("export.zip");
    catalog_export::writeArchive(products, folders, path, progress);
    return path;
}

} // namespace

// What another workstation reads of the archive, entry by entry: every picture stored as it is
// on disk in catalogue order and then the deflated workbook, whose bytes stay these.
TEST(CatalogExport, ArchiveEntriesArePinned)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("product_images");
    const QByteArray red = exportPng(Qt::red);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    QList<ProductEntity> products {
        exportProduct("8690002", exportFile(pictures, "b.jpg", jpeg), 1),
        exportProduct("8690001", exportFile(pictures, "a.png", red), 2),
        exportProduct("8690003", QStringLiteral("https://cdn.example/c.jpg"), 3),
        exportProduct("8690004", exportFile(pictures, "notes.png", "not a picture"), 4),
        exportProduct("8690005", exportFile(dir.filePath("private"), "d.png", red), 5),
        exportProduct("6", exportFile(pictures, "e.png", red), 6.5, std::nullopt),
    };
    products.last().id = QStringLiteral("ÇAY-6");
    const QList<ExportedEntry> entries = exportedEntries(exportToFile(dir, products, { pictures }));
    ASSERT_EQ(entries.size(), 4);
    const QList<std::pair<QString, QByteArray>> stored {
        { "images/8690002.jpg", jpeg }, { "images/8690001.jpg", red }, { "images/ÇAY-6.jpg", red } };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].first.toStdString());
        EXPECT_EQ(entries[i].name, stored[i].first);
        EXPECT_EQ(entries[i].method, ZIP_CM_STORE);
        EXPECT_EQ(entries[i].size, quint64(stored[i].second.size()));
        EXPECT_EQ(entries[i].compressedSize, entries[i].size);
        EXPECT_EQ(entries[i].bytes, stored[i].second);
    }
    const ExportedEntry &workbook = entries.last();
    EXPECT_EQ(workbook.name, "market_data_catalog.xlsx");
    EXPECT_EQ(workbook.method, ZIP_CM_DEFLATE);
    // The workbook's parts; the document properties carry the moment it was written.
    const QString inner = dir.filePath("workbook.xlsx");
    ASSERT_TRUE(writeFile(inner, workbook.bytes));
    QStringList parts;
    for (const ExportedEntry &part : exportedEntries(inner)) {
        parts << part.name;
        if (part.name != "docProps/core.xml")
            parts.last() += QStringLiteral(" %1 %2").arg(part.size).arg(part.crc);
    }
    EXPECT_EQ(parts, (QStringList { "[Content_Types].xml 1031 3632700728", "_rels/.rels 587 3662258162",
                                    "xl/_rels/workbook.xml.rels 556 2736473317",
                                    "xl/worksheets/sheet1.xml 2734 3810330468", "xl/workbook.xml 563 88307799",
                                    "xl/theme/theme1.xml 6995 569366591", "xl/styles.xml 867 3373972506",
                                    "docProps/core.xml", "docProps/app.xml 797 933134588" }));
}

// Pictures are read several at a time, yet packed in catalogue order each with its own bytes;
// the ones that are no pictures are left out however many there are and wherever they fall.
TEST(CatalogExport, ManyPicturesKeepTheirOrderAndBytes)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("product_images");
    QList<ProductEntity> products;
    QList<std::pair<QString, QByteArray>> expected;
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("869%1").arg(i, 4, 10, QLatin1Char('0'));
        const bool broken = i % 7 == 3 || i == 299;
        const QByteArray bytes = broken ? QByteArray("not a picture ") + id.toLatin1()
                                        : exportPng(QColor::fromRgb(i % 256, i / 256 * 40, 90));
        products.append(exportProduct("0", exportFile(pictures, id + ".png", bytes), i));
        products.last().id = id;
        if (!broken)
            expected.append({ "images/" + id + ".jpg", bytes });
    }
    std::vector<double> steps;
    const QList<ExportedEntry> entries
            = exportedEntries(exportToFile(dir, products, { pictures }, [&](double p) { steps.push_back(p); }));
    ASSERT_EQ(entries.size(), expected.size() + 1);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].bytes, expected[i].second) << expected[i].first.toStdString();
    }
    EXPECT_EQ(entries.last().name, "market_data_catalog.xlsx");
    EXPECT_EQ(steps.size(), 300u + 3);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

// A failure part way leaves the file that was at the path as it was and nothing beside it, and
// the failure is what the caller sees.
TEST(CatalogExport, AFailedExportLeavesTheDestinationAsItWas)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("product_images");
    QList<ProductEntity> products;
    for (const char *id : { "8690001", "8690002", "8690003" })
        products.append(exportProduct(id, exportFile(pictures, QString::fromLatin1(id) + ".png",
                                                     exportPng(Qt::red)), 1));
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QString path = QDir(out).filePath("katalog.zip");
    ASSERT_TRUE(writeFile(path, "the previous export"));
    for (const double failAt : { 0.1 + 0.7 * 2 / 3, 0.9 }) {
        SCOPED_TRACE(failAt);
        EXPECT_THROW(catalog_export::writeArchive(products, { pictures }, path,
                                                  [&](double p) {
                                                      if (p >= failAt)
                                                          throw AppError("durdu");
                                                  }),
                     AppError);
        EXPECT_EQ(readFile(path), "the previous export");
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList { "katalog.zip" });
    }
    try {
        catalog_export::writeArchive(products, { pictures }, dir.filePath("absent/katalog.zip"), {});
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().startsWith("Dosya yazılamadı: ")) << error.message().toStdString();
    }
    catalog_export::writeArchive(products, { pictures }, path, {});
    EXPECT_EQ(exportedEntries(path).size(), 4);
}

// The archive another workstation imports: same rows, each local picture once, web links kept,
// and nothing read from outside the picture folders.
TEST(CatalogExport, ArchiveImportsBackToTheSameCatalogue)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("product_images");
    const QByteArray red = exportPng(Qt::red);
    const QString inside = exportFile(pictures, "8690001.png", red);
    const QString outside = exportFile(dir.filePath("private"), "secret.png", exportPng(Qt::blue));

    const QList<ProductEntity> products {
        exportProduct("8690001", inside, 3),
        exportProduct("8690002", QStringLiteral("https://cdn.example/a.jpg"), 2.5),
        exportProduct("8690003", outside, 0, std::nullopt),
        exportProduct("8690004", QDir(pictures).filePath("missing.jpg"), 1),
    };
    std::vector<double> steps;
    const QString archive = exportToFile(dir, products, { pictures }, [&](double p) { steps.push_back(p); });
    EXPECT_EQ(steps.front(), 0.1 + 0.7 / 4);
    EXPECT_EQ(std::vector<double>(steps.end() - 3, steps.end()), (std::vector<double> { 0.85, 0.9, 1.0 }));

    const ParsedCatalogData back = catalog_workbook::parseArchiveBytes(readFile(archive), {});
    ASSERT_EQ(back.rows.size(), 4);
    EXPECT_EQ(back.rows[0], (CatalogRow { "8690001", "Ürün 8690001", "Gıda", "Marka", 12.5, 8, "", 3 }));
    EXPECT_EQ(back.rows[1].remoteUrl, "https://cdn.example/a.jpg");
    EXPECT_EQ(back.rows[1].quantity, 2); // whole stock on import
    EXPECT_EQ(back.rows[2].vat, 18);
    EXPECT_EQ(back.images.keys(), QStringList { "8690001" });
    EXPECT_EQ(back.images.value("8690001"), red);

    // The workbook is the last entry, its sheet named as other workstations expect.
    const auto reader = XlsxReader::openBytes(readTestZipEntry(archive, "market_data_catalog.xlsx"));
    EXPECT_EQ(reader->sheetNames(), QStringList { "market_data_catalog" });
}

// Pictures added or imported on a workstation are referred to by their id in the shared folder;
// the export packs the file of that name from whichever picture folder holds it.
TEST(CatalogExport, SharedPicturesArePackedFromThePictureFolders)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("support/product_images");
    const QString documents = dir.filePath("documents/product_images");
    const QByteArray red = exportPng(Qt::red);
    const QByteArray green = exportPng(Qt::green);
    const QString redId = ProductImageFiles::imageIdFor(red, "png");
    const QString greenId = ProductImageFiles::imageIdFor(green, "png");
    exportFile(shared, redId, red);
    exportFile(documents, greenId, green);
    QDir().mkpath(dir.filePath("private"));

    const QList<ProductEntity> products {
        exportProduct("1", "device-image://" + redId, 1),
        exportProduct("2", " DEVICE-IMAGE://" + greenId.toUpper() + "?v=2", 1),
        // Missing here, malformed, or naming a path rather than an id: nothing is packed.
        exportProduct("3", "device-image://" + ProductImageFiles::imageIdFor("x", "png"), 1),
        exportProduct("4", "device-image://../private/" + redId, 1),
        exportProduct("5", "device-image://", 1),
    };
    const QString archive = exportToFile(dir, products, { shared, documents });
    const ParsedCatalogData back = catalog_workbook::parseArchiveBytes(readFile(archive), {});
    QStringList packed = back.images.keys();
    packed.sort();
    EXPECT_EQ(packed, (QStringList { "1", "2" }));
    EXPECT_EQ(back.images.value("1"), red);
    EXPECT_EQ(back.images.value("2"), green);
    EXPECT_EQ(back.rows[0].remoteUrl, ""); // no link for a picture that travels in the archive
}

TEST(CatalogExport, EmptyCatalogueHasOnlyTheHeader)
{
    QTemporaryDir dir;
    std::vector<double> steps;
    const QString archive = exportToFile(dir, {}, {}, [&](double p) { steps.push_back(p); });
    EXPECT_EQ(steps, (std::vector<double> { 0.85, 0.9, 1.0 }));
    const auto reader = XlsxReader::openBytes(readTestZipEntry(archive, "market_data_catalog.xlsx"));
    const auto rows = reader->readAll(0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].text, "Barkod");
    EXPECT_EQ(rows[0][7].text, "Stok Miktari");
}

TEST(CatalogExport, LinkRuleOnImport)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("product_images");
    const QString inside = exportFile(pictures, "a.jpg", "x");
    const QString outside = exportFile(dir.filePath("etc"), "passwd", "x");
    const QList<std::pair<QString, std::optional<QString>>> cases {
        { "", std::nullopt },
        { "images/869.jpg", std::nullopt },
        { ".\\Images\\869.jpg", std::nullopt },
        { "image/869.jpg", std::nullopt },
        { "  https://cdn.example/a.jpg ", QString("https://cdn.example/a.jpg") },
        { "HTTP://cdn.example/b.jpg", QString("HTTP://cdn.example/b.jpg") },
        { inside, inside },
        { outside, std::nullopt },
        { QDir(pictures).filePath("../etc/passwd"), std::nullopt },
        { "file:///etc/passwd", std::nullopt },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(catalog_workbook::externalImageReference(text, { pictures }), expected) << text;
}
