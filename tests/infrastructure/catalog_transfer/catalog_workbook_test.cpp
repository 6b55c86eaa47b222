#include "infrastructure/catalog_transfer/catalog_workbook.h"

#include "infrastructure/catalog_transfer/catalog_fixtures.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"
#include "support/test_zip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace korvane;
using namespace korvane::test;
namespace wb = korvane::catalog_workbook;

namespace {

XlsxCell textCell(const QString &text)
{
    XlsxCell cell;
    cell.kind = XlsxCell::Kind::text;
    cell.text = text;
    cell.type = QStringLiteral("s");
    return cell;
}

XlsxCell numberCell(double value, const QString &written = {})
{
    XlsxCell cell;
    cell.kind = XlsxCell::Kind::number;
    cell.number = value;
    cell.text = written.isEmpty() ? QString::number(value, 'g', QLocale::FloatingPointShortest) : written;
    cell.type = QStringLiteral("n");
    return cell;
}

QString catalogRefusal(const QByteArray &bytes)
{
    try {
        wb::parseArchiveBytes(bytes, {});
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

QByteArray zipBytes(const QList<ZipEntry> &entries, bool store = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    writeTestZip(path, entries, store);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

const QVariantList kExportHeader { "Barkod", "Urun Adi", "Kategori", "Marka", "Fiyat (TL)",
                                   "KDV Orani (%)", "Gorsel Linki", "Stok Miktari" };

} // namespace

TEST(CatalogWorkbook, HeaderNormalisationAndAliases)
{
    const QList<std::pair<const char *, const char *>> cases {
        { "  Barkod_No ", "barkod no" }, { "barkod - no", "barkod no" }, { "Fiyat\t (TL)", "fiyat (tl)" },
        { "ÜRÜN ADI", "urun adi" }, { "Ürün Adı", "urun adi" }, { "KATEGORİ", "kategori" },
        { "KDV ORANI (%)", "kdv orani (%)" }, { "SATIŞ FİYATI", "satis fiyati" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(wb::normalizeHeader(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    const auto columns = [](const QStringList &headers) {
        XlsxRow row;
        for (const QString &h : headers)
            row.append(textCell(h));
        return wb::resolveColumns(row);
    };
    // Recognised by header, any order; the rightmost of two matches wins.
    const auto byHeader = columns({ "Stok", "Barkod_No", "Ürün Adı", "Fiyat", "EAN" });
    EXPECT_EQ(byHeader.value("barcode"), 4);
    EXPECT_EQ(byHeader.value("name"), 2);
    EXPECT_EQ(byHeader.value("price"), 3);
    EXPECT_EQ(byHeader.value("quantity"), 0);
    EXPECT_FALSE(byHeader.contains("vat"));
    // Capitals and the Turkish dotted and dotless i name the same columns.
    const auto capitals = columns({ "ÜRÜN ADI", "BARKOD", "KATEGORİ", "MARKA", "SATIŞ FİYATI",
                                    "KDV ORANI", "GÖRSEL LİNKİ", "STOK MİKTARI" });
    EXPECT_EQ(capitals.value("name"), 0);
    EXPECT_EQ(capitals.value("barcode"), 1);
    EXPECT_EQ(capitals.value("category"), 2);
    EXPECT_EQ(capitals.value("brand"), 3);
    EXPECT_EQ(capitals.value("price"), 4);
    EXPECT_EQ(capitals.value("vat"), 5);
    EXPECT_EQ(capitals.value("remoteUrl"), 6);
    EXPECT_EQ(capitals.value("quantity"), 7);
    // Without a name column the positions of the table are used.
    const auto byPosition = columns({ "Barkod", "Açıklama" });
    EXPECT_EQ(byPosition.size(), 8);
    EXPECT_EQ(byPosition.value("name"), 1);
    EXPECT_EQ(byPosition.value("quantity"), 7);
    // The export's own headers are all recognised.
    XlsxRow exportRow;
    for (const QString &h : wb::exportHeaders())
        exportRow.append(textCell(h));
    EXPECT_EQ(wb::resolveColumns(exportRow).keys().size(), 8);
}

XlsxCell formatted(XlsxCell cell, XlsxCell::Format format)
{
    cell.format = format;
    return cell;
}

XlsxCell errorCell(const QString &code)
{
    XlsxCell cell;
    cell.kind = XlsxCell::Kind::error;
    cell.text = code;
    cell.type = QStringLiteral("e");
    return cell;
}

// Prices are read the way amount fields read them: a point parts thousands, a comma the kuruş;
// a text that is no amount is refused (nullopt) instead of becoming some other price, and so is
// a barcode whose digits the spreadsheet shortened away (nullptr).
TEST(CatalogWorkbook, Cleaners)
{
    struct Case
    {
        XlsxCell cell;
        std::optional<double> price;
        int vat;
        const char *barcode;
    };
    const QList<Case> cases {
        { textCell("1.234,56"), 1234.56, 20, "1.234,56" },
        { textCell("1.250"), 1250, 1, "1.250" },
        { textCell("1,234.56"), std::nullopt, 20, "1,234.56" },
        { textCell("12,5"), 12.5, 20, "12,5" },
        { textCell("45 TL"), 45, 20, "45 TL" },
        { textCell("₺9,90"), 9.9, 20, "₺9,90" },
        { textCell("1.250,00 TL"), 1250, 20, "1.250,00 TL" },
        { textCell("abc"), std::nullopt, 20, "abc" },
        { textCell("%8"), std::nullopt, 8, "%8" },
        { textCell("KDV 18"), std::nullopt, 18, "KDV 18" },
        { textCell("8.0"), std::nullopt, 8, "8" },
        { textCell("150"), 150, 20, "150" },
        { textCell("18,5"), 18.5, 20, "18,5" },
        { numberCell(0.18), 0.18, 0, nullptr },
        { numberCell(1250), 1250, 20, "1250" },
        { formatted(numberCell(0.2), XlsxCell::Format::percent), 0.2, 20, nullptr },
        { formatted(numberCell(0.29), XlsxCell::Format::percent), 0.29, 29, nullptr },
        { formatted(numberCell(0.08), XlsxCell::Format::percent), 0.08, 8, nullptr },
        { textCell("8.69E+12"), std::nullopt, 20, nullptr },
        { textCell("5.0"), std::nullopt, 5, "5" },
        { numberCell(8690000000001, "8690000000001"), 8690000000001, 20, "8690000000001" },
        { numberCell(8.69e12, "8.69E+12"), 8.69e12, 20, "8690000000000" },
        { XlsxCell {}, 0, 20, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.text.toStdString());
        const wb::PriceReading price = wb::parsePrice(&c.cell);
        if (c.price) {
            EXPECT_DOUBLE_EQ(price.value, *c.price);
            EXPECT_EQ(price.refusal, QString());
        } else {
            EXPECT_FALSE(price.refusal.isEmpty());
        }
        EXPECT_EQ(wb::parseVat(&c.cell), c.vat);
        const wb::BarcodeReading barcode = wb::parseBarcode(&c.cell);
        EXPECT_EQ(barcode.code, QString::fromUtf8(c.barcode));
        EXPECT_EQ(barcode.refusal.isEmpty(), c.barcode != nullptr) << barcode.refusal.toStdString();
    }
    EXPECT_EQ(wb::parseVat(nullptr), 20);
    const XlsxCell twelve = textCell(" 12 ");
    const XlsxCell twelvePointZero = textCell("12.0");
    const XlsxCell negative = numberCell(-2.7);
    EXPECT_EQ(wb::parseInt(&twelve), 12);
    EXPECT_EQ(wb::parseInt(&twelvePointZero), 0);
    EXPECT_EQ(wb::parseInt(&negative), -2);

    // Dates and formula errors are no numbers for any number column; plain cells are.
    const QList<std::pair<XlsxCell, const char *>> refusals {
        { formatted(numberCell(45000), XlsxCell::Format::date), "tarih" },
        { errorCell("#DIV/0!"), "#DIV/0!" },
        { errorCell("#VALUE!"), "#VALUE!" },
        { numberCell(45000), nullptr },
        { formatted(numberCell(0.2), XlsxCell::Format::percent), nullptr },
        { textCell("12"), nullptr },
    };
    for (const auto &[cell, word] : refusals) {
        const auto refusal = wb::numberCellRefusal(&cell);
        if (word) {
            ASSERT_TRUE(refusal) << cell.text.toStdString();
            EXPECT_TRUE(refusal->contains(QString::fromUtf8(word))) << refusal->toStdString();
        } else {
            EXPECT_FALSE(refusal) << cell.text.toStdString();
        }
    }
    // A date in a text column reads as the date it shows, not its day count.
    const XlsxCell date = formatted(numberCell(45000), XlsxCell::Format::date);
    EXPECT_EQ(wb::parseString(&date), "15.03.2023");
}

// A workbook as a spreadsheet program saves it: amounts typed as text, a percentage-formatted
// VAT column and date-formatted cells. Readable rows come in right, the rest are refused with
// their row named; nothing becomes a price it was not.
TEST(CatalogWorkbook, MoneyAndRatesFromFormattedCells)
{
    const QByteArray book = catalogWorkbook({
            { "Barkod", "Ürün Adı", "Kategori", "Fiyat", "KDV", "Stok" },
            { "101", "Çay", "İçecek", "1.250", formattedNumber(0.2, "0%"), 3.0 },
            { "102", "Su", formattedNumber(45000, "dd.mm.yyyy"), 1250.0, formattedNumber(0.1, "0.00%"), 2.0 },
            { "103", "Şeker", "Gıda", formattedNumber(45000, "dd.mm.yyyy"), 20.0, 1.0 },
            { "104", "Un", "Gıda", 5.0, formattedNumber(45000, "d/m/yy h:mm"), 1.0 },
            { "105", "Tuz", "Gıda", "1,234.56", 20.0, 1.0 },
            { "106", "Pirinç", "Gıda", 7.5, "%8", formattedNumber(45000, "yyyy-mm-dd") },
            { "107", "Mercimek", "Gıda", "45 TL", 1.0, 4.0 },
    });
    const ParsedCatalogData data = wb::parseArchiveBytes(book, {});
    ASSERT_EQ(data.rows.size(), 3);
    EXPECT_EQ(data.rows[0], (CatalogRow { "101", "Çay", "İçecek", "Bilinmiyor", 1250, 20, "", 3 }));
    EXPECT_EQ(data.rows[1], (CatalogRow { "102", "Su", "15.03.2023", "Bilinmiyor", 1250, 10, "", 2 }));
    EXPECT_EQ(data.rows[2], (CatalogRow { "107", "Mercimek", "Gıda", "Bilinmiyor", 45, 1, "", 4 }));
    ASSERT_EQ(data.refusedRows.size(), 4);
    const QList<std::pair<int, const char *>> refused {
        { 4, "Fiyat" }, { 5, "KDV" }, { 6, "Fiyat" }, { 7, "Stok" } };
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(data.refusedRows[i].line, refused[i].first);
        EXPECT_TRUE(data.refusedRows[i].reason.startsWith(
                QStringLiteral("Satır %1: ").arg(refused[i].first))) << data.refusedRows[i].reason.toStdString();
        EXPECT_TRUE(data.refusedRows[i].reason.contains(QString::fromUtf8(refused[i].second)))
                << data.refusedRows[i].reason.toStdString();
    }
}

// A number cell carries no leading zeros: only zeros its number format shows are put back, and
// only the digit placeholders of the format's positive section count (not quoted text, not the
// decimals or the exponent).
TEST(CatalogWorkbook, BarcodeZerosComeOnlyFromTheNumberFormat)
{
    const QList<std::pair<const char *, const char *>> cases {
        { "00000000", "01234561" },
        { "0000000000", "0001234562" },
        { "\"No 000 \"00000000", "01234563" },
        { "#,##0", "1234564" },
        { "0.000000000", "1234565" },
        { "000000000;[Red]-0", "001234566" },
        { "0.00E+00", "1234567" },
        { "dd.mm.yyyy", "1234568" },
    };
    QList<QVariantList> rows { { "Barkod", "Ürün Adı" } };
    for (int i = 0; i < cases.size(); ++i)
        rows.append({ formattedNumber(1234561 + i, QString::fromUtf8(cases[i].first)), "Ürün" });
    const ParsedCatalogData data = wb::parseArchiveBytes(catalogWorkbook(rows), {});
    EXPECT_EQ(data.refusedRows, QList<RefusedCatalogRow> {});
    ASSERT_EQ(data.rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(data.rows[i].barcode, QString::fromUtf8(cases[i].second)) << cases[i].first;
}

// Rows from a real workbook: defaults, dropped rows, a leading zero lost, positions when the
// headers are unknown (the first row still skipped).
TEST(CatalogWorkbook, RowsFromWrittenWorkbooks)
{
    const QByteArray headed = catalogWorkbook({
            { "Barcode", "Name", "Price" },
            { "0869000000001", "Çay", "12,5" },
            { 8690000000002.0, "", 1.0 },
            { {}, "Barkodsuz", 1.0 },
            { "5.0", " Su ", 3.0 },
    });
    const ParsedCatalogData data = wb::parseArchiveBytes(headed, {});
    ASSERT_EQ(data.rows.size(), 2);
    EXPECT_EQ(data.rows[0], (CatalogRow { "869000000001", "Çay", "Diğer", "Bilinmiyor", 12.5, 20, "", 0 }));
    EXPECT_EQ(data.rows[1].barcode, "5");
    EXPECT_EQ(data.rows[1].name, "Su");

    const QByteArray positional = catalogWorkbook({
            { "kod", "ad" },
            { "111", "Ekmek", "Fırın", "Uno", "7,50", "%1", "http://x/e.jpg", 4.0 },
    });
    const auto rows = wb::parseArchiveBytes(positional, {}).rows;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (CatalogRow { "111", "Ekmek", "Fırın", "Uno", 7.5, 1, "http://x/e.jpg", 4 }));

    // Headers in capitals, name before barcode: every field lands in its own column.
    const QByteArray capitals = catalogWorkbook({
            { "ÜRÜN ADI", "BARKOD", "KATEGORİ", "FİYAT", "KDV ORANI", "STOK" },
            { "Çay", "869000000001", "İçecek", "12,50", "10", 3.0 },
            { "Su", "869000000002", "", 5.0, 1.0, 7.0 },
    });
    const auto capitalRows = wb::parseArchiveBytes(capitals, {}).rows;
    ASSERT_EQ(capitalRows.size(), 2);
    EXPECT_EQ(capitalRows[0], (CatalogRow { "869000000001", "Çay", "İçecek", "Bilinmiyor", 12.5, 10, "", 3 }));
    EXPECT_EQ(capitalRows[1], (CatalogRow { "869000000002", "Su", "Diğer", "Bilinmiyor", 5, 1, "", 7 }));

    EXPECT_EQ(catalogRefusal(catalogWorkbook({ kExportHeader })), "Excel sayfası boş.");
}

TEST(CatalogWorkbook, ArchiveInMemory)
{
    const QByteArray book = catalogWorkbook({ kExportHeader, { "869000000001", "Çay" } });
    const QByteArray archive = zipBytes({
            { "images/869000000001.jpg", "jpeg-bytes" },
            { "other/869000000001.png", "png-bytes" }, // same key, later entry wins
            { "images/.hidden.jpg", "x" },
            { "__MACOSX/images/._a.jpg", "x" },
            { "images/../evil.jpg", "x" },
            { "notes.txt", "x" },
            { "folder/", {} },
            { "old.xlsx", "not a workbook" },
            { "market_data_catalog.xlsx", book }, // the last workbook entry is read
    });
    std::vector<double> steps;
    const ParsedCatalogData data = wb::parseArchiveBytes(archive, [&](double p, const QString &) { steps.push_back(p); });
    ASSERT_EQ(data.rows.size(), 1);
    EXPECT_EQ(data.images.keys(), QStringList { "869000000001" });
    EXPECT_EQ(data.images.value("869000000001"), "png-bytes");
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);

    // Absolute relationship targets open like relative ones (our reader resolves both).
    EXPECT_EQ(wb::parseArchiveBytes(zipBytes({ { "a/katalog.xlsx", book } }), {}).rows.size(), 1);
}

TEST(CatalogWorkbook, ArchiveRefusals)
{
    const QByteArray book = catalogWorkbook({ kExportHeader, { "1", "A" } });
    const QByteArray ratio101(1'010'000, 'a'); // deflates far below a hundredth
    const auto many = [&](int n) {
        QList<ZipEntry> entries;
        for (int i = 0; i < n - 1; ++i)
            entries.append({ QByteArray("d") + QByteArray::number(i) + "/", {} });
        entries.append({ "k.xlsx", book });
        return zipBytes(entries, true);
    };
    const QList<std::pair<QByteArray, const char *>> cases {
        { zipBytes({ { "k.xlsx", book }, { "inner.ZIP", "x" } }), "İç içe arşiv dosyaları desteklenmiyor." },
        { zipBytes({ { "k.xlsx", book }, { "a.tar", "x" } }), "İç içe arşiv dosyaları desteklenmiyor." },
        { zipBytes({ { "k.xlsx", book }, { "a.gz", "x" } }), "İç içe arşiv dosyaları desteklenmiyor." },
        { zipBytes({ { "k.xlsx", book }, { "bomb.bin", ratio101 } }),
          "Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv." },
        { many(10001), "Bellek tabanlı aktarımda dosya sayısı çok fazla (Maks 10.000)." },
        { "not a zip at all", nullptr },
    };
    for (const auto &[bytes, message] : cases) {
        const QString refusal = catalogRefusal(bytes);
        if (message)
            EXPECT_EQ(refusal, QString::fromUtf8(message));
        else
            EXPECT_TRUE(refusal.startsWith("Excel dosyası açılamadı")) << refusal;
    }
    EXPECT_EQ(catalogRefusal(many(10000)), QString());
}
