/*
 * Draws shelf, order and sack labels from fixed requests and checks the TSPL that comes out.
 * Builder functions fill a request, a test adjusts it and generates the bytes, and readCanvasPages
 * turns them into command lines and a picture to check for stray ink, compare with a golden or
 * scan. Order labels take two steps, measureCanvasOrderLabel and then renderCanvasOrderPages, so a
 * test can inspect or alter the measured parameters in between. The drawing tests share s_family,
 * which the suite's setup fills before the first of them runs. The texts, amounts and times in the
 * builders are part of the goldens, so changing them changes the pictures.
 */
#include "infrastructure/label_canvas/canvas_label_pages.h"
#include "infrastructure/printing/labels/canvas_order_label.h"
#include "infrastructure/printing/labels/canvas_shelf_label.h"
#include "infrastructure/printing/labels/order_content_measurement.h"
#include "infrastructure/printing/labels/sack_label_canvas.h"
#include "tspl_decoder.h"
#include "platform/errors/app_error.h"
#include "platform/errors/type_error.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Every picture is drawn with the label font the program registers, as it prints.
class CanvasLabelsTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test and waits for the asynchronous font load, so the
    // tests can then generate labels synchronously. The comparison fails when the load yields no
    // family or another one, which would otherwise surface later as golden mismatches.
    static void SetUpTestSuite()
    {
        s_family = test::awaitTask(TsplCanvasLabelEngine::ensureFontLoaded());
        ASSERT_EQ(s_family, TsplCanvasLabelEngine::labelFontFamily());
    }

    // Written once by SetUpTestSuite, then copied into the requests.
    // AsyncEntriesLoadTheFontAndDrawOffTheCounter leaves it out of one request, so that the async
    // entry has to resolve the font itself.
    static std::optional<QString> s_family;
};

std::optional<QString> CanvasLabelsTest::s_family;

// Returns the command lines unchanged: the BITMAP line stays among them, with <data> in place of
// its bytes, so the expected lists must contain it too.
QStringList withoutBitmap(const test::TsplCanvasPage &page)
{
    return page.commands;
}

// The timestamp is fixed because a current time would make the picture differ from its golden on
// every run. The unit keeps a trailing space, which the label text has to cope with.
LabelModel milkLabel(const QString &barcode)
{
    LabelModel label;
    label.productName = QStringLiteral("Tam Yağlı Süt 1L");
    label.price = 1234.5;
    label.barcode = barcode;
    label.qrData = QStringLiteral("product|") + barcode;
    label.timestamp = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    label.unit = QStringLiteral("ADET ");
    label.shelfCode = QStringLiteral("A-12");
    label.businessName = QStringLiteral("Yıldız Market");
    return label;
}

TEST_F(CanvasLabelsTest, ShelfLabelsMatchTheirGoldensAndScanBack)
{
    struct Case
    {
        const char *name;
        int widthMm, heightMm;
        QString barcode;
        // What the scanner reads back: both 8-digit codes fail the EAN-8 check digit, so they
        // print as Code 128.
        QString scanned;
        QStringList commands;
        // The rectangle that may hold ink, in dots. For 50x30 the bitmap is 48 bytes, or 384 dots,
        // wide: 24 dots of margin on both sides leave 336, and 240 less 12 above and 20 below
        // leaves 208.
        QRect printable;
    };
    // BITMAP gives its width in bytes of eight dots and its height in dots. At 203 dpi 58 mm
    // become 464 dots, or 58 bytes, and 80 mm become 640, or 80 bytes. The 50 mm label is drawn
    // 384 dots wide although 50 mm would make about 400.
    const Case cases[] = {
            {"shelf_50x30", 50, 30, QStringLiteral("86900012"),
             QStringLiteral("CODE-128:86900012"),
             {"SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "DENSITY 8", "DIRECTION 0", "REFERENCE 0,0",
              "CLS", "BITMAP 0,0,48,240,0,<data>", "PRINT 1,1"},
             QRect(24, 12, 336, 240 - 12 - 20)},
            {"shelf_58x40", 58, 40, QStringLiteral("12345678"),
             QStringLiteral("CODE-128:12345678"),
             {"SIZE 58 mm,40 mm", "GAP 2 mm,0 mm", "DENSITY 8", "DIRECTION 0", "REFERENCE 0,0",
              "CLS", "BITMAP 0,0,58,320,0,<data>", "PRINT 1,1"},
             QRect(32, 12, 400, 320 - 12 - 20)},
            {"shelf_80x50", 80, 50, QStringLiteral("8690000000012"),
             QStringLiteral("EAN-13:8690000000012"),
             {"SIZE 80 mm,50 mm", "GAP 2 mm,0 mm", "DENSITY 8", "DIRECTION 0", "REFERENCE 0,0",
              "CLS", "BITMAP 0,0,80,400,0,<data>", "PRINT 1,1"},
             QRect(32, 12, 640 - 64, 400 - 12 - 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasShelfLabelRequest request;
        request.label = milkLabel(c.barcode);
        request.widthMm = c.widthMm;
        request.heightMm = c.heightMm;
        request.fontFamily = s_family;
        const QList<test::TsplCanvasPage> pages
                = test::readCanvasPages(generateShelfLabelBytes(request));
        // Must be an ASSERT: the lines below index pages[0], which does not exist if no page came
        // back.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(withoutBitmap(pages[0]), c.commands);
        EXPECT_EQ(test::inkOutside(pages[0].image, c.printable), 0);
        // compareWithGolden returns a description of the difference, so comparing it with an empty
        // text puts that description into the failure message.
        EXPECT_EQ(test::compareWithGolden(pages[0].image, QString::fromLatin1(c.name)), QString());
        // The list must hold exactly one symbol. The request also carries qrData, so a QR code
        // that became readable on the shelf label would fail here as well.
        EXPECT_EQ(test::scanWithZbar(pages[0].image, QString::fromLatin1(c.name) + u"_scan"),
                  QStringList{c.scanned});
    }
}

TEST_F(CanvasLabelsTest, ShelfLabelWithoutLogoPriceOrBarcode)
{
    CanvasShelfLabelRequest request;
    request.label = milkLabel(QString());
    // An absent barcode is a different state from the empty string milkLabel was given, and this
    // test needs the absent one.
    request.label.barcode.reset();
    request.logoBytes = QByteArray(); // given but empty: the shop's name is printed
    request.showPrice = false;
    request.fontFamily = s_family;
    // A negative gap has to reach the printer as zero, not as a negative GAP value.
    request.gapMm = -1;
    request.direction = 1;
    const QList<test::TsplCanvasPage> pages = test::readCanvasPages(generateShelfLabelBytes(request));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].commands[1], QStringLiteral("GAP 0 mm,0 mm"));
    EXPECT_EQ(pages[0].commands[3], QStringLiteral("DIRECTION 1"));
    EXPECT_EQ(test::compareWithGolden(pages[0].image, QStringLiteral("shelf_50x30_name_no_price")),
              QString());
    // Without a barcode the shelf code is the code, and it is printed as one.
    EXPECT_EQ(test::scanWithZbar(pages[0].image, QStringLiteral("shelf_50x30_name_no_price_scan")),
              QStringList{QStringLiteral("CODE-128:A-12")});
}

TEST(CanvasShelfLabelTextTest, PriceAndUnitTexts)
{
    // The price is rounded to whole kurus before it is split, so a carry reaches the lira part:
    // 12.999 becomes 13.00 and prints as "13" and "00", not "12" and "99". Thousands are separated
    // by dots, as in "1.234.567".
    const std::tuple<double, const char *, const char *> prices[] = {
            {1234.5, "1.234", "50"}, {0.07, "0", "07"}, {12.999, "13", "00"}, {1234567, "1.234.567", "00"}};
    for (const auto &[price, lira, kurus] : prices)
        EXPECT_EQ(canvasShelfPriceParts(price),
                  std::make_pair(QString::fromUtf8(lira), QString::fromUtf8(kurus)))
                << price;
    // Surrounding space and letter case do not matter: "ADET " shortens to "Ad.", and an empty
    // unit is treated as the same piece unit. Other units are only put in lower case.
    const std::pair<const char *, const char *> units[] = {
            {"ADET ", "Ad."}, {"", "Ad."}, {"KG", "kg"}, {"Paket", "paket"}};
    for (const auto &[unit, text] : units)
        EXPECT_EQ(canvasShelfUnitText(QString::fromUtf8(unit)), QString::fromUtf8(text)) << unit;
}

// Builds an order whose items and total agree. With three lines the rows are 2 x 11, 1 x 12 and
// 2.5 x 13, so the total is 22 + 12 + 32.5 = 66.5. A gap of zero or less selects continuous media,
// where the label's height follows its content.
CanvasOrderLabelRequest orderRequest(int widthMm, int heightMm, int gapMm, int lines)
{
    CanvasOrderLabelRequest request;
    request.customerName = QStringLiteral("Ayşe Yılmaz");
    request.customerPhone = QStringLiteral("+90 (555) 123 45 67");
    request.timestamp = QDateTime(QDate(2026, 12, 25), QTime(9, 5));
    request.targetPage = {double(widthMm), double(heightMm), 1,
                          gapMm > 0 ? MediaMode::gap : MediaMode::continuous};
    request.gapMm = gapMm;
    request.orderNo = QStringLiteral("S-1042");
    request.paymentStatus = QStringLiteral("Ödendi");
    request.note = QStringLiteral("Kapıya bırakılsın, zil çalışmıyor.");
    Json items = Json::array();
    double total = 0;
    for (int i = 1; i <= lines; ++i) {
        // Every third line is weighed.
        const bool weighed = i % 3 == 0;
        const double quantity = weighed ? 2.5 : 1 + i % 2;
        const double price = 10 + i;
        items.push_back({ { "product_name", QStringLiteral("Ürün %1 Fındık Ezmesi").arg(i) },
                          { "quantity", quantity },
                          { "unit", weighed ? "kg" : "adet" },
                          { "unit_price", price } });
        total += quantity * price;
    }
    request.items = items;
    request.totalAmount = total;
    // The total is written with two decimals and a point, so one line gives
    // "order|ord-7f3a|22.00". The scan in the golden test compares this text character by
    // character.
    request.qrData = QStringLiteral("order|ord-7f3a|%1").arg(total, 0, 'f', 2);
    return request;
}

// Checks the paging on two levels: the measured parameters must hold as many lines as were
// ordered, and the TSPL must have the matching pages, commands and pictures. Both come from the
// same params, so a measurement that disagrees with the drawing shows up as stray ink or a wrong
// bitmap size.
TEST_F(CanvasLabelsTest, OrderLabelsMatchTheirGoldensAndTheQrScansBack)
{
    struct Case
    {
        const char *name;
        int widthMm, heightMm, gapMm, lines;
        int pages;
        QString sizeLine;
        QString gapLine;
        QSize page;
    };
    // In the continuous case the empty size line and the page height of 0 are markers, not
    // expected values: SIZE is then built from the measured height, and the picture's height is
    // not compared.
    const Case cases[] = {
            {"order_58x40_paged", 58, 40, 2, 12, 3, "SIZE 58 mm,40 mm", "GAP 2 mm,0 mm", {464, 320}},
            {"order_100x150", 100, 150, 3, 7, 1, "SIZE 100 mm,150 mm", "GAP 3 mm,0 mm", {800, 1199}},
            {"order_58_continuous", 58, 40, 0, 7, 1, "", "GAP 0 mm,0 mm", {464, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasOrderLabelRequest request = orderRequest(c.widthMm, c.heightMm, c.gapMm, c.lines);
        request.fontFamily = s_family;
        const CanvasOrderPageParams params = measureCanvasOrderLabel(request);
        const QList<test::TsplCanvasPage> pages
                = test::readCanvasPages(renderCanvasOrderPages(params));
        ASSERT_EQ(pages.size(), c.pages);
        // Counts the lines over all the pages, so one that is dropped or placed twice at a page
        // break changes the sum.
        int drawnLines = 0;
        for (const QList<CanvasMeasuredItem> &page : params.pages)
            drawnLines += int(page.size());
        EXPECT_EQ(drawnLines, c.lines);
        const QString sizeLine = c.sizeLine.isEmpty()
                                         ? QStringLiteral("SIZE 58 mm,%1 mm").arg(params.heightMm)
                                         : c.sizeLine;
        // Ink may touch the area between the margins only. With margins of 40, 20 and 15.98 dots,
        // a right edge at 434 and a height of 320, the rectangle is 394 wide and int(284.02) = 284
        // high.
        const QRect printable(int(params.leftMargin), int(params.topMargin),
                              int(params.rightEdge - params.leftMargin),
                              int(params.pageHeightDots - params.topMargin - params.bottomMargin));
        for (int i = 0; i < pages.size(); ++i) {
            const QString name = QStringLiteral("%1_page%2").arg(QLatin1String(c.name)).arg(i + 1);
            SCOPED_TRACE(name.toStdString());
            const QStringList &commands = pages[i].commands;
            const bool last = i + 1 == pages.size();
            // Six setup lines, BITMAP and PRINT make eight commands. The last page has a ninth,
            // the QRCODE line, between BITMAP and PRINT, which is why PRINT is looked up with
            // last() and not by index.
            ASSERT_EQ(commands.size(), last ? 9 : 8);
            EXPECT_EQ(commands.mid(0, 6),
                      (QStringList{sizeLine, c.gapLine, "DENSITY 8", "DIRECTION 0", "REFERENCE 0,0", "CLS"}));
            EXPECT_EQ(commands[6], QStringLiteral("BITMAP 0,0,%1,%2,0,<data>")
                                           .arg(params.bytesPerRow)
                                           .arg(params.pageHeightDots));
            EXPECT_EQ(commands.last(), QStringLiteral("PRINT 1,1"));
            EXPECT_EQ(pages[i].image.width(), c.page.width());
            if (c.page.height() > 0) {
                EXPECT_EQ(pages[i].image.height(), c.page.height());
            }
            EXPECT_EQ(test::inkOutside(pages[i].image, printable), 0);
            EXPECT_EQ(test::compareWithGolden(pages[i].image, name), QString());
        }
        // The printer draws the QR code itself: scan the last label as the printer sink prints it.
        const sink::TsplPrintout printout = sink::decodeTspl(renderCanvasOrderPages(params));
        ASSERT_EQ(printout.labels.size(), pages.size());
        EXPECT_EQ(test::scanWithZbar(printout.labels.last(),
                                     QStringLiteral("%1_qr").arg(QLatin1String(c.name))),
                  QStringList{QStringLiteral("QR-Code:") + *request.qrData});
    }
}

// However narrow the label, the customer's name is read in whole words and nothing in the
// header lies on anything else: beside the order number, date and phone where it fits so, else
// across the label above them.
TEST_F(CanvasLabelsTest, TheOrderHeaderKeepsTheNameWholeAndApartFromItsColumn)
{
    const struct
    {
        int widthMm;
        const char *name;
        bool stacked;
    } cases[] = {
        { 40, "Ayşe Yılmaz", false },
        { 40, "Abdurrahman Karamanoğlu", true },
        { 50, "Abdurrahman Karamanoğlu", false },
        { 58, "Muhammed Mustafa Karamanoğlu", false },
        { 100, "Abdurrahman Karamanoğlu", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.widthMm) + " mm, " + c.name);
        CanvasOrderLabelRequest request = orderRequest(c.widthMm, 30, 2, 6);
        request.fontFamily = s_family;
        request.orderNo = QStringLiteral("S-7F3A9C");
        request.customerName = QString::fromUtf8(c.name);
        const CanvasOrderPageParams params = measureCanvasOrderLabel(request);
        // The page suffix is passed in because it takes up room in the header column: a longer one
        // leaves less for the name and can change whether the header is stacked.
        const CanvasOrderHeader header = params.firstHeader(QStringLiteral(" (1/3)"));
        ASSERT_TRUE(header.name);
        EXPECT_EQ(header.stacked, c.stacked);
        // Takes the words from the cleaned name, since that is what the label prints. A name
        // broken inside a word would produce a piece that is not in this list.
        const QStringList words
                = canvasOrderCustomerName(request.customerName).split(u' ', Qt::SkipEmptyParts);
        for (const QString &line : header.name->lines()) {
            for (const QString &word : line.split(u' ', Qt::SkipEmptyParts))
                EXPECT_TRUE(words.contains(word)) << line.toStdString();
        }
        // Rebuilds the header's layout from its parts: the name starts at the top left margin,
        // while the column's blocks are aligned to the right edge and follow one another with one
        // dot between them. This arithmetic has to stay in step with the drawing, or the overlap
        // check looks at the wrong places.
        const QRectF name(params.leftMargin, params.topMargin, header.name->width(),
                          header.name->height());
        double y = params.topMargin + header.columnTop();
        for (const auto &[element, block] : header.column) {
            const QRectF box(params.rightEdge - block.width(), y, block.width(), block.height());
            // Rectangles that merely share an edge do not count as intersecting, so a column that
            // starts directly below a stacked name passes.
            EXPECT_FALSE(box.intersects(name)) << element.toStdString();
            EXPECT_GE(box.left(), params.leftMargin) << element.toStdString();
            y += block.height() + 1;
        }
        const QList<test::TsplCanvasPage> pages
                = test::readCanvasPages(renderCanvasOrderPages(params));
        ASSERT_FALSE(pages.isEmpty());
        // Only saves the picture for viewing, without comparing it. The first word of the name
        // keeps the two 40 mm cases from writing the same file.
        test::savePagePicture(pages.first().image,
                              QStringLiteral("order_header_%1mm_%2")
                                      .arg(c.widthMm)
                                      .arg(QString::fromUtf8(c.name).section(u' ', 0, 0)));
    }
}

// Pins the measured layout in dots, so a shifted margin is reported as a number and not just as a
// differing picture. The order of the values in `expected` and `got` must stay the same, because
// they are compared by position.
TEST_F(CanvasLabelsTest, OrderPageGeometry)
{
    struct Case
    {
        int widthMm, heightMm;
        QString fontSize;
        std::vector<double> expected; // canvas, height, left, right edge, content, top, bottom,
                                      // usable bottom, item, small, total, cell, qr, qr right, qr bottom
    };
    // The values depend on each other. For 58x40 the content width is 434 - 40 = 394, and the
    // usable bottom is 320 - 15.98 - 2 = 302.02. The QR code is 29 cells wide, 58 dots at 2 per
    // cell and 116 at 4. "Küçük" multiplies the three font sizes by 0.88, so 18 becomes 15.84, and
    // leaves the rest alone.
    const Case cases[] = {
            {58, 40, "Orta", {464, 320, 40, 434, 394, 20, 15.98, 302.02, 18, 15, 16.1, 2, 58, 19.98, 11.99}},
            {100, 150, "Orta", {800, 1199, 40, 770, 730, 20, 15.98, 1181.02, 26, 22, 32, 4, 116, 19.98, 15.98}},
            {50, 30, "Orta", {384, 240, 32, 338, 306, 8, 19.98, 218.02, 18, 15, 16.1, 2, 58, 55.94, 23.98}},
            {50, 30, "Küçük", {384, 240, 32, 338, 306, 8, 19.98, 218.02, 15.84, 13.2, 14.168, 2, 58, 55.94, 23.98}},
    };
    for (const Case &c : cases) {
        CanvasOrderLabelRequest request = orderRequest(c.widthMm, c.heightMm, 2, 1);
        request.fontSize = c.fontSize;
        request.fontFamily = s_family;
        const CanvasOrderPageParams p = measureCanvasOrderLabel(request);
        const std::vector<double> got{double(p.canvasWidthDots), double(p.pageHeightDots), p.leftMargin,
                                      p.rightEdge, p.contentWidth, p.topMargin, p.bottomMargin,
                                      p.usableBottom, p.itemFontSize, p.smallFontSize, p.totalFontSize,
                                      double(p.qrCellDots), p.qrSizeDots, p.qrRightInset, p.qrBottomInset};
        // Stops before the loop, which would read past the end of `expected` if a value were added
        // to one list only.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 0.01) << c.widthMm << "×" << c.heightMm << " value " << i;
    }
}

TEST_F(CanvasLabelsTest, OrderLineTexts)
{
    // Covers the accepted key spellings and the fallbacks. A missing quantity counts as 1, and a
    // fractional quantity without a unit is taken as kilograms: 2.5 at 10 gives "2,5 kg x 10.00 =
    // 25.00 TL", with the total computed because none was given. Quantities use a decimal comma,
    // amounts a point.
    const std::pair<Json, const char *> cases[] = {
        { { { "product_name", "Çay" }, { "quantity", 1 }, { "unit_price", 10 }, { "total", 10 } },
          "1 Adet  10.00 TL" },
        { { { "name", "Şeker" }, { "quantity", 2.5 }, { "unitPrice", 4 }, { "line_total", 10 } },
          "2,5 kg x 4.00 = 10.00 TL" },
        { { { "quantity", 2.5 }, { "unit_price", 10 } }, "2,5 kg x 10.00 = 25.00 TL" },
        { { { "quantity", 3 }, { "total", 15 } }, "3 x 15.00 TL" },
        { { { "quantity", 3 } }, "3 x" },
        { Json::object(), "1 x" },
        // Weighed lines count in kilograms, whole ones too; pieces keep their forms.
        { { { "quantity", 1.75 }, { "unit", "kg" }, { "unit_price", 120 }, { "total", 210 } },
          "1,75 kg x 120.00 = 210.00 TL" },
        { { { "quantity", 1 }, { "unit", "kg" }, { "unit_price", 120 }, { "total", 120 } },
          "1 kg x 120.00 = 120.00 TL" },
        { { { "quantity", 0.5 }, { "unit", "kg" }, { "total", 60 } }, "0,5 kg = 60.00 TL" },
        { { { "quantity", 0.25 }, { "unit", "kg" } }, "0,25 kg" },
        { { { "quantity", 2 }, { "unit", "adet" }, { "unit_price", 4 }, { "total", 8 } },
          "2 x 4.00 = 8.00 TL" },
    };
    for (const auto &[item, detail] : cases)
        EXPECT_EQ(CanvasOrderLine::fromJson(item).detailText(), QString::fromUtf8(detail)) << item.dump();
    EXPECT_EQ(CanvasOrderLine::fromJson(Json::object()).name, QStringLiteral("Ürün"));
    EXPECT_EQ(canvasOrderLines(std::nullopt, QStringLiteral("  Çay  "), 2, std::nullopt).first().detailText(),
              QStringLiteral("2 x"));
    // A quantity given as text is rejected, not converted, even when it holds a number.
    EXPECT_THROW(CanvasOrderLine::fromJson({{"quantity", "2"}}), TypeError);
    // A customer name that is really an identifier, either "cust-" with a code or a UUID, is
    // replaced by the general customer text; a real name is only trimmed.
    EXPECT_EQ(canvasOrderCustomerName(QStringLiteral("cust-9a")), QStringLiteral("Genel Müşteri"));
    EXPECT_EQ(canvasOrderCustomerName(QStringLiteral("3f2b8c1e-0d4a-4b6e-9f1a-7c2d5e8b9a01")),
              QStringLiteral("Genel Müşteri"));
    EXPECT_EQ(canvasOrderCustomerName(QStringLiteral(" Ali ")), QStringLiteral("Ali"));
    // A discount is shown from 0.01 upwards, so 0.009 leaves no trace. It is shown beside the
    // total and not taken off it: the text still says 10.00.
    EXPECT_EQ(canvasOrderTotalText(10, 0.009), QStringLiteral("TOPLAM: 10.00 TL"));
    EXPECT_EQ(canvasOrderTotalText(10, 0.01), QStringLiteral("TOPLAM: 10.00 TL (İnd: -0.01 TL)"));
}

TEST_F(CanvasLabelsTest, LinesThatFitWithoutTheFooterLeaveItForTheNextPage)
{
    // A long note makes the footer too tall for the first page, though the lines fit there.
    const QString note = QStringLiteral("Teslimatta arayınız, kapıcıya bırakmayınız. ").repeated(4);
    struct Case
    {
        int heightMm, lines;
        // Lines expected on each page, in order. A 0 is a page that exists without any order
        // lines.
        std::vector<qsizetype> perPage;
    };
    // One line: an empty last page carries the footer. Two: the second moves over with it. On
    // the low label the moved line does not fit beside the footer either.
    const Case cases[] = {{30, 1, {1, 0}}, {40, 2, {1, 1}}, {30, 2, {1, 1, 0}}};
    for (const Case &c : cases) {
        CanvasOrderLabelRequest request = orderRequest(58, c.heightMm, 2, c.lines);
        request.note = note;
        request.fontSize = QStringLiteral("Büyük");
        request.previousDebt = 125.5;
        request.fontFamily = s_family;
        const CanvasOrderPageParams params = measureCanvasOrderLabel(request);
        std::vector<qsizetype> perPage;
        for (const QList<CanvasMeasuredItem> &page : params.pages)
            perPage.push_back(page.size());
        EXPECT_EQ(perPage, c.perPage) << c.lines << " lines";
        const QList<test::TsplCanvasPage> pages = test::readCanvasPages(renderCanvasOrderPages(params));
        // The page count in the TSPL must equal the measured one, including a page without lines;
        // skipping such a page while drawing would lose the footer.
        ASSERT_EQ(pages.size(), qsizetype(c.perPage.size()));
        // Index 7 follows the six setup lines and BITMAP, the place where the QR command of the
        // last page stands.
        EXPECT_TRUE(pages.last().commands[7].startsWith(QStringLiteral("QRCODE ")));
        EXPECT_EQ(pages.first().commands.size(), 8); // no QR code before the last page
    }
    // Without paging everything stays on one page, cut off at its bottom.
    CanvasOrderLabelRequest request = orderRequest(58, 40, 2, 12);
    // The same twelve lines on 58x40 take three pages in the golden test, so a single page here
    // shows that the switch is respected.
    request.paginateOnOverflow = false;
    request.fontFamily = s_family;
    EXPECT_EQ(measureCanvasOrderLabel(request).pages.size(), 1);
}

TEST_F(CanvasLabelsTest, OrderPagesThatCannotBeDrawnFailTheLabel)
{
    CanvasOrderLabelRequest request = orderRequest(58, 40, 2, 2);
    request.fontFamily = s_family;
    CanvasOrderPageParams params = measureCanvasOrderLabel(request);
    // Damages only the measured copy, since a request would be measured into a drawable height
    // again. The request itself stays intact for the second half of the test.
    params.pageHeightDots = 0;
    try {
        renderCanvasOrderPages(params);
        // Reached only when nothing was thrown. Without it the test would pass silently, as the
        // checks stand in the catch block.
        ADD_FAILURE() << "an undrawable page was accepted";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Canvas rasterization failed for order label page 1"));
    }
    // A QR text that the printer's code page cannot carry fails instead of printing another code.
    request.qrData = QStringLiteral("order|€");
    // Goes through the whole generation from the request, so the damaged params above play no part
    // in this failure.
    EXPECT_THROW(generateOrderLabelBytes(request), AppError);
}

// The values are printed as given and are not tied to each other: gross less tare would be 51.8,
// while the net weight is 1240.5. The warehouse name has spaces around it, and the receipt number
// starts out empty.
HazelnutSackLabelRequest sackRequest(int widthMm, int heightMm)
{
    HazelnutSackLabelRequest request;
    request.businessName = QStringLiteral("Karadeniz Fındık");
    request.customerName = QStringLiteral("Mehmet Öztürk");
    request.widthMm = widthMm;
    request.heightMm = heightMm;
    request.grossKg = 52.4;
    request.tareKg = 0.6;
    request.netKg = 1240.5;
    request.rendiment = 51.25;
    request.receiptNo = QString();
    request.sackNo = 3;
    request.sackCount = 5;
    request.warehouseName = QStringLiteral(" Merkez Depo ");
    request.timestamp = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    request.copies = 2;
    return request;
}

// The two copies appear as "PRINT 2,1" on one page, not as a second page. With an empty receipt
// number the barcode falls back to "EM-3", which ends in the sack number; otherwise it is the
// receipt number itself.
TEST_F(CanvasLabelsTest, SackLabelsMatchTheirGoldensAndScanBack)
{
    struct Case
    {
        const char *name;
        int widthMm, heightMm;
        QString receiptNo;
        QStringList commands;
        QString code;
    };
    const Case cases[] = {
            {"sack_50x30", 50, 30, QString(),
             {"SIZE 50 mm,30 mm", "GAP 2 mm,0 mm", "DENSITY 8", "DIRECTION 1", "REFERENCE 0,0",
              "CLS", "BITMAP 0,0,48,240,0,<data>", "PRINT 2,1"},
             QStringLiteral("EM-3")},
            {"sack_100x70", 100, 70, QStringLiteral("FM-2025-0042"),
             {"SIZE 100 mm,70 mm", "GAP 2 mm,0 mm", "DENSITY 8", "DIRECTION 1", "REFERENCE 0,0",
              "CLS", "BITMAP 0,0,100,559,0,<data>", "PRINT 2,1"},
             QStringLiteral("FM-2025-0042")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HazelnutSackLabelRequest request = sackRequest(c.widthMm, c.heightMm);
        request.receiptNo = c.receiptNo;
        request.fontFamily = s_family;
        const QList<test::TsplCanvasPage> pages
                = test::readCanvasPages(generateHazelnutSackLabelBytes(request));
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].commands, c.commands);
        // The margins step with the label's size. 50x30 gets 2.5 mm at the sides, 1.5 mm above and
        // 2 mm below, since 30 is not above the limit of 30; 100x70 gets 4, 2.5 and 3 mm. At 203
        // dpi 2.5 mm are about 20 dots.
        const int side = TsplCanvasLabelEngine::mmToDots(c.widthMm <= 54 ? 2.5 : 4, 203);
        const int top = TsplCanvasLabelEngine::mmToDots(c.heightMm > 30 ? 2.5 : 1.5, 203);
        const int bottom = TsplCanvasLabelEngine::mmToDots(c.heightMm > 30 ? 3 : 2, 203);
        const QImage &image = pages[0].image;
        EXPECT_EQ(test::inkOutside(image, QRect(side, top, image.width() - 2 * side,
                                                image.height() - top - bottom)),
                  0);
        EXPECT_EQ(test::compareWithGolden(image, QString::fromLatin1(c.name)), QString());
        EXPECT_EQ(test::scanWithZbar(image, QString::fromLatin1(c.name) + u"_scan"),
                  QStringList{QStringLiteral("CODE-128:") + c.code});
    }
}

// Pins the boundary from both sides: 28 mm is refused and 29 mm still gives one page. The barcode
// here is the short one for an empty receipt number, and a longer code would move the limit.
TEST_F(CanvasLabelsTest, SackLabelTooNarrowForItsBarcodeFails)
{
    HazelnutSackLabelRequest request = sackRequest(28, 30);
    request.fontFamily = s_family;
    EXPECT_THROW(generateHazelnutSackLabelBytes(request), ArgumentError);
    request.widthMm = 29;
    EXPECT_EQ(test::readCanvasPages(generateHazelnutSackLabelBytes(request)).size(), 1);
}

TEST_F(CanvasLabelsTest, OrderContentMeasurement)
{
    OrderContentRequest request;
    request.fontFamily = s_family;
    request.media = {50, 30, 2, 203, std::nullopt, MediaMode::gap};
    request.orderNo = QStringLiteral("S-1");
    request.paymentStatus = QStringLiteral("Bilinmiyor");
    request.productName = QStringLiteral("  Çay  ");
    const ContentSize base = DynamicLabelSizeEngine::measureOrderContent(request);
    // The width counts the item rows between the margins: 32 + row + 44 dots, never past the head.
    EXPECT_GT(base.widthDots, 32 + 44);
    EXPECT_LE(base.widthDots, 384);
    // Both heights must describe the same size: 203 / 25.4 is about 7.99 dots per millimetre, so
    // 240 dots correspond to about 30.03 mm.
    EXPECT_NEAR(base.heightMm, base.heightDots / (203 / 25.4), 1e-9);

    // The debt line appears somewhere above 0.001: that value leaves the height unchanged, while
    // 0.002 makes the label taller.
    request.previousDebt = 0.001;
    EXPECT_DOUBLE_EQ(DynamicLabelSizeEngine::measureOrderContent(request).heightDots, base.heightDots);
    request.previousDebt = 0.002;
    EXPECT_GT(DynamicLabelSizeEngine::measureOrderContent(request).heightDots, base.heightDots);

    request.previousDebt = 0;
    request.items = Json::array({{{"product_name", "Çay"}, {"quantity", "2"}}});
    EXPECT_THROW(DynamicLabelSizeEngine::measureOrderContent(request), TypeError);

    // Too narrow for the QR code beside the margins.
    request.items.reset();
    // 16 mm are about 128 dots at 203 dpi, and the margins of 32 and 44 leave about 52. The items
    // are cleared first, because their text quantity is an error of its own and could throw before
    // the width is looked at.
    request.media.widthMm = 16;
    EXPECT_THROW(DynamicLabelSizeEngine::measureOrderContent(request), ArgumentError);
}

TEST_F(CanvasLabelsTest, AsyncEntriesLoadTheFontAndDrawOffTheCounter)
{
    // Has no font family, unlike `resolved`. Equal bytes therefore show that the async entry
    // loaded the same font, and that drawing forty lines through it gives the same result as the
    // direct call.
    const CanvasOrderLabelRequest request = orderRequest(58, 40, 2, 40);
    CanvasOrderLabelRequest resolved = request;
    resolved.fontFamily = s_family;
    EXPECT_EQ(test::awaitTask(generateOrderLabelBytesAsync(request), 60000),
              generateOrderLabelBytes(resolved));
}

} // namespace
} // namespace korvane
