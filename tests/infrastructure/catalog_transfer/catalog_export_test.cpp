#include "infrastructure/catalog_transfer/catalog_export.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"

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

// The workbook entry of an exported archive.
QByteArray exportedWorkbook(const QByteArray &archive)
{
    QTemporaryDir out;
    const QString path = out.filePath("k.zip");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(archive);
    file.close();
    return readTestZipEntry(path, "market_data_catalog.xlsx");
}

} // namespace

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
    const QByteArray archive = catalog_export::buildArchive(products, { pictures },
                                                            [&](double p) { steps.push_back(p); });
    EXPECT_EQ(steps.front(), 0.1 + 0.7 / 4);
    EXPECT_EQ(std::vector<double>(steps.end() - 3, steps.end()), (std::vector<double> { 0.85, 0.9, 1.0 }));

    const ParsedCatalogData back = catalog_workbook::parseArchiveBytes(archive, {});
    ASSERT_EQ(back.rows.size(), 4);
    EXPECT_EQ(back.rows[0], (CatalogRow { "8690001", "Ürün 8690001", "Gıda", "Marka", 12.5, 8, "", 3 }));
    EXPECT_EQ(back.rows[1].remoteUrl, "https://cdn.example/a.jpg");
    EXPECT_EQ(back.rows[1].quantity, 2); // whole stock on import
    EXPECT_EQ(back.rows[2].vat, 18);
    EXPECT_EQ(back.images.keys(), QStringList { "8690001" });
    EXPECT_EQ(back.images.value("8690001"), red);

    // The workbook is the last entry, its sheet named as other workstations expect.
    const auto reader = XlsxReader::openBytes(exportedWorkbook(archive));
    EXPECT_EQ(reader->sheetNames(), QStringList { "market_data_catalog" });
}

TEST(CatalogExport, EmptyCatalogueHasOnlyTheHeader)
{
    std::vector<double> steps;
    const QByteArray archive = catalog_export::buildArchive({}, {}, [&](double p) { steps.push_back(p); });
    EXPECT_EQ(steps, (std::vector<double> { 0.85, 0.9, 1.0 }));
    const auto reader = XlsxReader::openBytes(exportedWorkbook(archive));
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
