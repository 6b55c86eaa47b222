#include "infrastructure/printing/labels/product_label_text_engine.h"
#include "infrastructure/printing/labels/tspl_logo_bitmap.h"
#include "platform/errors/app_error.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "infrastructure/label_text/label_test_lines.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

LabelModel milkLabel()
{
    LabelModel label;
    label.productName = u"Süt 1L"_s;
    label.price = 12.5;
    label.barcode = u"8690000000001"_s;
    label.qrData = u"product|8690000000001"_s;
    label.timestamp = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    return label;
}

QByteArray labelPng(const QImage &image)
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
TEST(ProductLabelText, MilkLabelAtItsPublishedCoordinates)
{
    const QByteArray bytes = ProductLabelTextEngine::generateLabelBytes(milkLabel(), {});
    EXPECT_EQ(bytes,
              QByteArray("SIZE 50 mm,30 mm\r\n"
                         "GAP 2 mm,0 mm\r\n"
                         "DENSITY 8\r\n"
                         "DIRECTION 0\r\n"
                         "REFERENCE 0,0\r\n"
                         "CLS\r\n"
                         "TEXT 152,12,\"3\",0,1,1,\"Sut 1L\"\r\n"
                         "TEXT 153,12,\"3\",0,1,1,\"Sut 1L\"\r\n"
                         "BAR 16,38,368,2\r\n"
                         // Thirteen digits without a valid check digit are Code 128 of 123
                         // modules: at two dots with their quiet zones the price block moves
                         // right and takes the smallest font to stay beside the barcode.
                         "BARCODE 20,42,\"128\",48,0,0,2,4,\"8690000000001\"\r\n"
                         "TEXT 299,50,\"2\",0,1,1,\"TL\"\r\n"
                         "TEXT 315,44,\"2\",0,1,1,\"12,50\"\r\n"
                         "TEXT 316,44,\"2\",0,1,1,\"12,50\"\r\n"
                         "TEXT 299,218,\"1\",0,1,1,\"(KDV Dahil)\"\r\n"
                         "PRINT 1,1\r\n"));
}

TEST(ProductLabelText, MediaIsClampedAndThePrintableWidthNarrowsThePage)
{
    struct Case
    {
        int widthMm;
        int heightMm;
        int gapMm;
        int dpi;
        std::optional<int> printable;
        QByteArray size;
        QByteArray gap;
        QByteArray bar; // the separator shows the page width less its margins
    };
    const Case cases[] = {
        { 50, 30, 2, 203, {}, "SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "BAR 16,38,368,2" },
        { 10, 130, -3, 203, {}, "SIZE 20 mm,120 mm", "GAP 0 mm,0 mm", "BAR 12,48,136,3" },
        { 200, 30, 12, 203, {}, "SIZE 120 mm,30 mm", "GAP 10 mm,0 mm", "BAR 24,38,911,2" },
        { 60, 30, 2, 203, 384, "SIZE 60 mm,30 mm", "GAP 2 mm,0 mm", "BAR 19,38,442,2" },
        { 50, 30, 2, 203, 384, "SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "BAR 15,38,354,2" },
        { 50, 30, 2, 203, 100, "SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "BAR 12,38,116,2" },
        { 50, 30, 2, 0, {}, "SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "BAR 16,38,368,2" },
        { 50, 30, 2, 300, {}, "SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "BAR 24,44,543,3" },
    };
    for (const Case &c : cases) {
        ProductLabelTextOptions options;
        options.widthMm = c.widthMm;
        options.heightMm = c.heightMm;
        options.gapMm = c.gapMm;
        options.dpi = c.dpi;
        options.printableWidthDots = c.printable;
        const auto lines
                = labelLines(ProductLabelTextEngine::generateLabelBytes(milkLabel(), options));
        EXPECT_EQ(lines.value(0), c.size) << c.widthMm << "/" << c.dpi;
        EXPECT_EQ(lines.value(1), c.gap) << c.widthMm << "/" << c.dpi;
        EXPECT_TRUE(lines.contains(c.bar))
                << c.widthMm << "/" << c.dpi << " " << lines.join('|').toStdString();
    }
}

TEST(ProductLabelText, CrossedBoundsFailTheWholeLabel)
{
    ProductLabelTextOptions options;
    options.dpi = 150; // a 50 mm label is 295 dots: fine
    EXPECT_NO_THROW(ProductLabelTextEngine::generateLabelBytes(milkLabel(), options));
    options.widthMm = 20; // 118 dots, narrower than the 140-dot floor of a printable width
    options.printableWidthDots = 100;
    EXPECT_THROW(ProductLabelTextEngine::generateLabelBytes(milkLabel(), options), ArgumentError);
}

TEST(ProductLabelText, PriceWithoutBarcodeIsCentredWithAPoint)
{
    struct Case
    {
        std::optional<QString> barcode;
        double price;
        QByteArray priceLine;
    };
    const Case cases[] = {
        { QString(21, u'1'), 12.5, "TEXT 104,44,\"4\",0,1,1,\"TL 12.50\"" },
        { std::nullopt, -5, "TEXT 104,44,\"4\",0,1,1,\"TL -5.00\"" },
        // Beside the barcode on two-dot modules only in the smallest font.
        { u"8690000000001"_s, -5, "TEXT 315,44,\"2\",0,1,1,\"-5,00\"" },
        // Fits beside the price once the price block moves right and takes the smallest font.
        { u" 869-ABC 12 "_s, 7, "TEXT 332,44,\"2\",0,1,1,\"7,00\"" },
    };
    for (const Case &c : cases) {
        LabelModel label = milkLabel();
        label.barcode = c.barcode;
        label.price = c.price;
        const auto lines = labelLines(ProductLabelTextEngine::generateLabelBytes(label, {}));
        EXPECT_TRUE(lines.contains(c.priceLine)) << lines.join('|').toStdString();
    }
    EXPECT_EQ(ProductLabelTextEngine::barcodeContent(u" 869-ABC 12 "_s), u"869-ABC12"_s);
    EXPECT_EQ(ProductLabelTextEngine::barcodeContent(QString(21, u'1')), QString());
    EXPECT_EQ(ProductLabelTextEngine::barcodeContent(u"a_b.c/d"_s), u"a_b.c/d"_s);
}

TEST(ProductLabelText, ShopBrandAndLongNamesAreLaidOutAboveTheBar)
{
    LabelModel label = milkLabel();
    label.businessName = u"  Korvane Market "_s;
    label.brand = u"Sütaş"_s;
    label.productName = u"Organik tam yağlı günlük inek sütü cam şişe"_s; // 43 characters
    const auto lines = labelLines(ProductLabelTextEngine::generateLabelBytes(label, {}));
    EXPECT_EQ(lines.mid(6, 7),
              (QList<QByteArray> {
                      "TEXT 116,12,\"2\",0,1,1,\"Korvane Market\"",
                      "TEXT 117,12,\"2\",0,1,1,\"Korvane Market\"",
                      "TEXT 180,34,\"1\",0,1,1,\"Sutas\"",
                      "TEXT 26,48,\"2\",0,1,1,\"Organik tam yagli gunluk inek\"",
                      "TEXT 27,48,\"2\",0,1,1,\"Organik tam yagli gunluk inek\"",
                      "TEXT 122,69,\"2\",0,1,1,\"sutu cam sise\"",
                      "TEXT 123,69,\"2\",0,1,1,\"sutu cam sise\"",
              }));
    EXPECT_EQ(lines.value(13), "BAR 16,90,368,2");

    const QStringList wrapped = ProductLabelTextEngine::wrapProductName(QString(40, u'x'), 30);
    EXPECT_EQ(wrapped, QStringList { QString(28, u'x') + u".."_s });
    const QStringList three = ProductLabelTextEngine::wrapProductName(u"aaaa bbbb cccc dddd"_s, 9);
    EXPECT_EQ(three, (QStringList { u"aaaa bbbb"_s, u"cccc dddd"_s }));
    EXPECT_EQ(ProductLabelTextEngine::wrapProductName(u"aaaa bbbb cccc dddd eeee"_s, 9),
              (QStringList { u"aaaa bbbb"_s, u"cccc dddd"_s }));
}

TEST(ProductLabelText, LogoTakesTheShopNamesPlaceScaledToTheFontSize)
{
    struct Case
    {
        int heightMm;
        QString fontSize;
        QByteArray bitmapHead;
    };
    const QByteArray tenByTen = labelPng(filledImage(10, 10, Qt::black));
    const Case cases[] = {
        { 30, u"Büyük"_s, "BITMAP 180,12,5,36,0," },
        { 30, u"Küçük"_s, "BITMAP 180,12,5,36,0," },
        { 15, u"Küçük"_s, "BITMAP 188,10,3,19,0," },
        { 15, u"Orta"_s, "BITMAP 188,10,3,22,0," },
    };
    for (const Case &c : cases) {
        LabelModel label = milkLabel();
        label.businessName = u"Korvane Market"_s;
        ProductLabelTextOptions options;
        options.heightMm = c.heightMm;
        options.fontSize = c.fontSize;
        options.logoBytes = tenByTen;
        const QByteArray bytes = ProductLabelTextEngine::generateLabelBytes(label, options);
        EXPECT_TRUE(bytes.contains(c.bitmapHead)) << c.fontSize.toStdString() << c.heightMm;
        EXPECT_FALSE(bytes.contains("Korvane"));
    }

    LabelModel label = milkLabel();
    label.businessName = u"Korvane Market"_s;
    ProductLabelTextOptions options;
    options.logoBytes = QByteArray("not an image");
    EXPECT_TRUE(
            ProductLabelTextEngine::generateLabelBytes(label, options).contains("Korvane Market"));
    options.showBusinessName = false;
    EXPECT_FALSE(ProductLabelTextEngine::generateLabelBytes(label, options).contains("Korvane"));
}

// A typographic quote or a euro sign in a name still gives the product its label.
TEST(ProductLabelText, CharactersBeyondLatin1PrintAsQuestionMarks)
{
    LabelModel label = milkLabel();
    label.productName = u"Ali’s 5€"_s;
    label.brand = u"Café ☕"_s;
    const auto lines = labelLines(ProductLabelTextEngine::generateLabelBytes(label, {}));
    EXPECT_TRUE(lines.contains("TEXT 176,12,\"1\",0,1,1,\"Caf\xE9 ?\""))
            << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("TEXT 136,26,\"3\",0,1,1,\"Ali?s 5?\""))
            << lines.join('|').toStdString();
}

TEST(TsplLogoBitmap, ScalesCentresAndPacksTheDrawing)
{
    struct Case
    {
        QSize size;
        QByteArray head;
        int height;
        qsizetype dataBytes;
    };
    const Case cases[] = {
        { { 300, 100 }, "BITMAP 144,12,14,36,0,", 36, 504 },
        { { 1000, 20 }, "BITMAP 100,12,25,8,0,", 8, 200 },
        { { 10, 10 }, "BITMAP 180,12,5,36,0,", 36, 180 },
    };
    for (const Case &c : cases) {
        const auto placed = TsplLogoBitmap::generate(
                labelPng(filledImage(c.size.width(), c.size.height(), Qt::red)), 400, 12, 36);
        ASSERT_TRUE(placed) << c.size.width();
        EXPECT_TRUE(placed->command.startsWith(c.head)) << placed->command.left(30).toStdString();
        EXPECT_EQ(placed->height, c.height);
        EXPECT_EQ(placed->command.size(), c.head.size() + c.dataBytes + 2);
        EXPECT_TRUE(placed->command.endsWith("\r\n"));
    }
}

TEST(TsplLogoBitmap, InkIsWhatDiffersFromTheBackground)
{
    // A disc cropped to its box keeps background in the corners, so a dark disc on white, a
    // light disc on black and a white disc on transparency all print the same dots.
    const auto disc = [](QColor field, QColor shape) {
        QImage image = filledImage(40, 40, field);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shape);
        painter.drawEllipse(4, 4, 32, 32);
        return labelPng(image);
    };
    const auto dark = TsplLogoBitmap::generate(disc(Qt::white, Qt::black), 400, 0, 16);
    ASSERT_TRUE(dark);
    // The disc's box is 33 dots, scaled to 17 and stretched to the 24 of whole bytes.
    EXPECT_TRUE(dark->command.startsWith("BITMAP 188,0,3,16,0,"))
            << dark->command.left(20).toStdString();
    const QByteArray data = dark->command.mid(20, 48);
    EXPECT_EQ(quint8(data[0]) & 0x80, 0x80) << "a corner is background";
    EXPECT_EQ(data.mid(8 * 3, 3), QByteArray(3, '\0')) << "the middle row is ink";
    const auto light = TsplLogoBitmap::generate(disc(Qt::black, QColor(250, 250, 250)), 400, 0, 16);
    const auto clear = TsplLogoBitmap::generate(disc(Qt::transparent, Qt::white), 400, 0, 16);
    ASSERT_TRUE(light && clear);
    EXPECT_EQ(light->command, dark->command);
    EXPECT_EQ(clear->command, dark->command);

    // A plain white image has no drawing: kept whole, and every dot is background.
    const auto white
            = TsplLogoBitmap::generate(labelPng(filledImage(40, 40, Qt::white)), 400, 0, 16);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->command.mid(20, 32), QByteArray(32, char(0xFF)));

    QImage transparent = filledImage(16, 16, Qt::transparent);
    QPainter(&transparent).fillRect(0, 8, 16, 8, Qt::white);
    EXPECT_EQ(TsplLogoBitmap::cropWhitespace(transparent).size(), QSize(16, 8));

    EXPECT_FALSE(TsplLogoBitmap::generate({}, 400, 0, 36));
    EXPECT_FALSE(TsplLogoBitmap::generate("GIF89a garbage", 400, 0, 36));
    EXPECT_FALSE(TsplLogoBitmap::generate(labelPng(filledImage(64, 8, Qt::black)), 70, 0, 8));
}

} // namespace
} // namespace korvane::test
