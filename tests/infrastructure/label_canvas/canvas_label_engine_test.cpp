/*
 * Checks how a label becomes printer data: page size in dots, reduction to one bit per dot, the
 * TSPL commands around the bitmap, text layout, barcodes, phone numbers and font loading. Most
 * tests run a table of inputs through a static function of the engine and compare exact results.
 * The barcode test instead paints real pages and has zbarimg read them, and the font tests wait on
 * the loader's coroutines through awaitTask.
 */
#include "infrastructure/printing/labels/canvas_label_engine.h"

#include "infrastructure/label_canvas/canvas_label_pages.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QTemporaryDir>

namespace korvane {
namespace {

// The font loading test copies this file into a temporary directory and stops at its first
// assertion on a machine that does not have it.
const QString kLiberation
        = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");

TEST(CanvasLabelEngineTest, PageGeometryFromMillimetresAndResolution)
{
    struct Case
    {
        // A resolution of 0 or 96 gives the same result as 203, while 100 is used as given.
        int widthMm, heightMm, dpi;
        // A printable width in dots replaces the computed one, but only from 101 up: with 100 the
        // 80 mm page keeps its 639 dots, with 101 it shrinks to 101.
        std::optional<int> printable;
        // Upper limit for the height in millimetres: a 400 mm request is cut to 300 when the limit
        // is 300. Width is cut to 150, and a 10×10 request is raised to 20×15.
        int maxHeight;
        int sizeWidth, sizeHeight, drawing, bytesPerRow, canvas, heightDots;
    };
    // Dots are millimetres × dpi / 25.4, rounded: 58 mm at 203 dpi gives 463.5, so 464. The 50 mm
    // rows match a drawing width of 48 mm, 383.6 rounded to 384. Bytes per row are the dots
    // divided by 8, rounded up, and the canvas is those bytes times 8: 559 dots need 70 bytes and
    // a canvas of 560.
    const Case cases[] = {
            {50, 30, 203, {}, 120, 50, 30, 384, 48, 384, 240},
            {40, 30, 203, {}, 120, 40, 30, 320, 40, 320, 240},
            {58, 40, 203, {}, 120, 58, 40, 464, 58, 464, 320},
            {70, 30, 203, {}, 120, 70, 30, 559, 70, 560, 240},
            {50, 30, 300, {}, 120, 50, 30, 567, 71, 568, 354},
            {50, 30, 0, {}, 120, 50, 30, 384, 48, 384, 240},
            {50, 30, 96, {}, 120, 50, 30, 384, 48, 384, 240},
            {50, 30, 100, {}, 120, 50, 30, 189, 24, 192, 118},
            {10, 10, 203, {}, 120, 20, 15, 160, 20, 160, 120},
            {200, 200, 203, {}, 120, 150, 120, 1199, 150, 1200, 959},
            {200, 400, 203, {}, 300, 150, 300, 1199, 150, 1200, 2398},
            {80, 30, 203, 100, 120, 80, 30, 639, 80, 640, 240},
            {80, 30, 203, 101, 120, 80, 30, 101, 13, 104, 240},
    };
    for (const Case &c : cases) {
        const CanvasPageGeometry g = TsplCanvasLabelEngine::pageGeometry(c.widthMm, c.heightMm, c.dpi,
                                                                         c.printable, c.maxHeight);
        // Collected into vectors so that one failed comparison prints all six numbers side by
        // side.
        const std::vector<int> got{g.widthMm, g.heightMm, g.drawingWidthDots, g.bytesPerRow,
                                   g.canvasWidthDots, g.heightDots};
        const std::vector<int> want{c.sizeWidth, c.sizeHeight, c.drawing, c.bytesPerRow, c.canvas,
                                    c.heightDots};
        EXPECT_EQ(got, want) << c.widthMm << "×" << c.heightMm << " mm at " << c.dpi;
    }
}

TEST(CanvasLabelEngineTest, DarkPixelsFollowEachLabelsThreshold)
{
    struct Case
    {
        QRgb pixel;
        bool singlePage, orderPage;
    };
    // The single page rule takes grey 180 as dark and 200 as white, and needs an alpha above 50.
    // The order rule takes only greys below 160, which is why 159 and 160 are both listed.
    const Case cases[] = {
            {qRgba(180, 180, 180, 255), true, false},
            {qRgba(159, 159, 159, 255), true, true},
            {qRgba(160, 160, 160, 255), true, false},
            {qRgba(200, 200, 200, 255), false, false},
            {qRgba(0, 0, 0, 50), false, true}, // faint ink: only the order rule ignores alpha
            {qRgba(0, 0, 0, 51), true, true},
            {qRgba(255, 255, 255, 255), false, false},
    };
    for (const Case &c : cases) {
        // Ten pixels need two bytes per row, so the row also covers the six padding bits of the
        // last byte, which must stay white.
        QImage page(10, 1, QImage::Format_ARGB32);
        page.fill(Qt::white);
        // Pixels 1 and 9 are the second pixel of their byte. A dark dot clears its bit, counted
        // from the highest, so each byte goes from FF to BF; any other layout of bits or bytes
        // gives a different pair.
        page.setPixel(1, 0, c.pixel);
        page.setPixel(9, 0, c.pixel);
        const auto bytesFor = [&](bool dark) {
            return dark ? QByteArray::fromHex("BFBF") : QByteArray::fromHex("FFFF");
        };
        EXPECT_EQ(TsplCanvasLabelEngine::monochromeRows(page, CanvasDarkRule::singlePage).toHex(),
                  bytesFor(c.singlePage).toHex())
                << std::hex << c.pixel;
        EXPECT_EQ(TsplCanvasLabelEngine::monochromeRows(page, CanvasDarkRule::orderPage).toHex(),
                  bytesFor(c.orderPage).toHex())
                << std::hex << c.pixel;
    }
    EXPECT_TRUE(TsplCanvasLabelEngine::monochromeRows(QImage(), CanvasDarkRule::singlePage).isEmpty());
}

TEST(CanvasLabelEngineTest, PageFrameCommands)
{
    CanvasPageFrame frame;
    frame.widthMm = 50;
    frame.heightMm = 30;
    frame.bytesPerRow = 2;
    frame.heightDots = 1;
    // Two bytes for one row, matching bytesPerRow × heightDots. The data holds no zero byte,
    // because the expected commands are written as C string literals and would end at one.
    frame.bitmap = QByteArray::fromHex("0FF0");
    struct Case
    {
        int gap, direction, copies;
        std::optional<CanvasPageQr> qr;
        QByteArray expected;
    };
    const QByteArray head = "SIZE 50 mm,30 mm\r\n";
    // The rows also cover input out of range: a gap of -1 becomes 0, a direction other than 1
    // becomes 0, and copies are held between 1 and 20, so 0 prints one and 25 prints twenty.
    // Double quotes in the QR text turn into single ones, since a double quote would end the TSPL
    // string early. The QR command has to come after the bitmap and before PRINT.
    const Case cases[] = {
            {2, 1, 1, {},
             head + "GAP 2 mm,0 mm\r\nDENSITY 8\r\nDIRECTION 1\r\nREFERENCE 0,0\r\nCLS\r\n"
                    "BITMAP 0,0,2,1,0,\x0f\xf0\r\nPRINT 1,1\r\n"},
            {-1, 2, 0, {},
             head + "GAP 0 mm,0 mm\r\nDENSITY 8\r\nDIRECTION 0\r\nREFERENCE 0,0\r\nCLS\r\n"
                    "BITMAP 0,0,2,1,0,\x0f\xf0\r\nPRINT 1,1\r\n"},
            {3, 0, 25, CanvasPageQr{1, 2, 2, QStringLiteral("say \"x\"")},
             head + "GAP 3 mm,0 mm\r\nDENSITY 8\r\nDIRECTION 0\r\nREFERENCE 0,0\r\nCLS\r\n"
                    "BITMAP 0,0,2,1,0,\x0f\xf0\r\nQRCODE 1,2,M,2,A,0,\"say 'x'\"\r\nPRINT 20,1\r\n"},
    };
    for (const Case &c : cases) {
        // The same frame is used for every case, so all four varying fields are set each time, the
        // empty QR included.
        frame.gapMm = c.gap;
        frame.direction = c.direction;
        frame.copies = c.copies;
        frame.qr = c.qr;
        EXPECT_EQ(TsplCanvasLabelEngine::framePage(frame), c.expected);
    }
}

TEST(CanvasLabelEngineTest, TextLayoutKeepsWidthLinesAndCut)
{
    CanvasTextStyle style;
    style.fontSize = 20;
    style.fontWeight = 700;
    style.family = QStringLiteral("Liberation Sans");
    const QString longText = QStringLiteral("Organik Süzme Çiçek Balı Cam Kavanoz Büyük Boy");

    // The block without limits gives the natural width and the height of one line, which the
    // checks below measure against.
    const CanvasTextBlock unbounded(longText, style);
    EXPECT_EQ(unbounded.lineCount(), 1);

    CanvasTextLimits wide;
    wide.maxWidth = unbounded.width() + 50;
    const CanvasTextBlock roomy(longText, style, wide);
    EXPECT_EQ(roomy.lineCount(), 1);
    EXPECT_DOUBLE_EQ(roomy.width(), unbounded.width()); // the text's own width, not the limit

    CanvasTextLimits narrow;
    narrow.maxWidth = 120;
    const CanvasTextBlock wrapped(longText, style, narrow);
    EXPECT_GT(wrapped.lineCount(), 2);
    // Once text wraps, the block reports the full limit as its width and not that of its longest
    // line. Code that centres or aligns a block depends on this difference.
    EXPECT_DOUBLE_EQ(wrapped.width(), 120);
    EXPECT_FALSE(wrapped.didExceedMaxLines());
    EXPECT_DOUBLE_EQ(wrapped.height(), unbounded.height() * wrapped.lineCount());

    // The width limit of 120 still applies here; only the line limit and the ellipsis are added.
    narrow.maxLines = 2;
    narrow.ellipsis = QStringLiteral("...");
    const CanvasTextBlock cut(longText, style, narrow);
    EXPECT_EQ(cut.lineCount(), 2);
    EXPECT_TRUE(cut.didExceedMaxLines());
    EXPECT_TRUE(cut.lines().last().endsWith(QStringLiteral("...")));
    EXPECT_DOUBLE_EQ(cut.height(), 2 * unbounded.height());
    // Each line is measured again on its own, which proves that the ellipsis was fitted inside the
    // limit and not added past it. The extra 0.01 absorbs floating-point error.
    for (const QString &line : cut.lines())
        EXPECT_LE(CanvasTextBlock(line, style).width(), 120.01) << line.toStdString();

    // Equal minimum and maximum widths fix the block at 120, even for a word far shorter than
    // that.
    narrow.minWidth = 120;
    narrow.maxLines = 1;
    EXPECT_DOUBLE_EQ(CanvasTextBlock(QStringLiteral("Su"), style, narrow).width(), 120);
}

TEST(CanvasLabelEngineTest, FractionalTextSizesKeepTheirFraction)
{
    const auto widthAt = [](double size) {
        CanvasTextStyle style;
        style.fontSize = size;
        style.family = QStringLiteral("Liberation Sans");
        return CanvasTextBlock(QStringLiteral("Menşei: TÜRKİYE 1.234,50"), style).width();
    };
    // Rounding the size to a whole number would make 39.6 measure the same as 39 or 40, and one of
    // these two strict comparisons would fail.
    EXPECT_LT(widthAt(39), widthAt(39.6));
    EXPECT_LT(widthAt(39.6), widthAt(40));
    // Width should grow in step with size, a ratio of 0.99 here; the tolerance leaves room for
    // hinting and glyph rounding.
    EXPECT_NEAR(widthAt(39.6) / widthAt(40), 39.6 / 40, 0.01);
}

TEST(CanvasLabelEngineTest, Code128FillsTheGivenWidthOrIsLeftOut)
{
    // The width is not a whole number of dots per module: 147.84 over 123 modules is about 1.2.
    // Bars therefore have fractional edges and are not snapped to dots.
    const QList<QRectF> bars = TsplCanvasLabelEngine::code128Bars(QStringLiteral("8690000000012"),
                                                                  147.84, 27.6);
    ASSERT_FALSE(bars.isEmpty());
    // The bars run from edge to edge of the given width, so the quiet zone is left to the caller,
    // as in the scanning test, which starts drawing at 24.
    EXPECT_DOUBLE_EQ(bars.first().left(), 0);
    EXPECT_NEAR(bars.last().right(), 147.84, 1e-3);
    for (const QRectF &bar : bars)
        EXPECT_DOUBLE_EQ(bar.height(), 27.6);
    // Text that Code 128 cannot encode yields no bars instead of a code with the letter dropped,
    // which would scan as something else.
    EXPECT_TRUE(TsplCanvasLabelEngine::code128Bars(QStringLiteral("Ğ-12"), 150, 20).isEmpty());
    EXPECT_TRUE(TsplCanvasLabelEngine::code128Bars(QString(), 150, 20).isEmpty());
}

TEST(CanvasLabelEngineTest, ThirteenDigitsScanFromTwentyEightMillimetres)
{
    // A 13-digit code is 123 modules; stretched over fewer than about two dots a module its bars
    // cannot keep their ratios. From 224 dots (28 mm at 203 dpi) every width reads.
    for (int width = 224; width <= 300; width += 4) {
        // Bars start at dot 24 and are at most 300 wide, so they end by 324 and leave 60 white
        // dots on the right. A scanner needs that blank space on both sides.
        QImage page = TsplCanvasLabelEngine::newPage(384, 80);
        QPainter painter(&page);
        TsplCanvasLabelEngine::fillBars(
                painter,
                TsplCanvasLabelEngine::code128Bars(QStringLiteral("8690000000012"), width, 27.6), 24,
                20);
        // Painting must be finished before the page is saved for the scanner.
        painter.end();
        // The width goes into the picture's name, so each of the twenty pages keeps its own file
        // to look at after a failure.
        EXPECT_EQ(test::scanWithZbar(page, QStringLiteral("code128_%1").arg(width)),
                  QStringList{QStringLiteral("CODE-128:8690000000012")})
                << width << " dots";
    }
}

TEST(CanvasLabelEngineTest, CompactPhone)
{
    // Everything but digits goes first, then a leading 90 or 0. The bare "90" stays whole, so the
    // prefix is dropped only when a number follows it.
    const std::pair<const char *, const char *> cases[] = {
            {"+90 (555) 123 45 67", "5551234567"},
            {"0555 123 45 67", "5551234567"},
            {"905551234567", "5551234567"},
            {"90", "90"},
            {"", ""},
    };
    for (const auto &[phone, compact] : cases)
        EXPECT_EQ(TsplCanvasLabelEngine::formatCompactPhone(QString::fromUtf8(phone)),
                  QString::fromUtf8(compact))
                << phone;
}

TEST(CanvasLabelEngineTest, FontLoadIsSharedByASecondCallerAndKeptAfterwards)
{
    QTemporaryDir dir;
    const QString fontPath = dir.filePath(QStringLiteral("label.ttf"));
    // The loader gets a private copy, so the path it reads is known to exist and belongs to this
    // test alone.
    ASSERT_TRUE(QFile::copy(kLiberation, fontPath));
    LabelFontLoader loader(fontPath);
    // A QCoro task starts running when it is called, not when it is awaited, so the first load is
    // already under way when the next line asks again.
    QCoro::Task<std::optional<QString>> first = loader.ensureLoaded();
    // Asked again while the first read is still under way: waits for it instead of answering none.
    const std::optional<QString> second = test::awaitTask(loader.ensureLoaded());
    EXPECT_EQ(second, TsplCanvasLabelEngine::labelFontFamily());
    EXPECT_EQ(test::awaitTask(std::move(first)), TsplCanvasLabelEngine::labelFontFamily());
    // The alias reaches the file's own family, which carries the file's metrics.
    EXPECT_EQ(resolveLabelFontFamily(TsplCanvasLabelEngine::labelFontFamily()),
              QStringLiteral("Liberation Sans"));
    // Only the label alias is translated; another family name comes back as it was given.
    EXPECT_EQ(resolveLabelFontFamily(QStringLiteral("Inter")), QStringLiteral("Inter"));

    const QString missing = dir.filePath(QStringLiteral("later.ttf"));
    LabelFontLoader absent(missing);
    EXPECT_EQ(test::awaitTask(absent.ensureLoaded()), std::nullopt);
    ASSERT_TRUE(QFile::copy(kLiberation, missing));
    // The file exists by now, yet the answer is still none: a loader remembers its failed attempt
    // and does not read the path again.
    EXPECT_EQ(test::awaitTask(absent.ensureLoaded()), std::nullopt);

    const QString broken = dir.filePath(QStringLiteral("broken.ttf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    // Closing writes the buffered bytes to disk before the loader opens the file.
    file.close();
    LabelFontLoader unreadable(broken);
    // A file that can be read but holds no font ends like a missing one, with no family and no
    // exception.
    EXPECT_EQ(test::awaitTask(unreadable.ensureLoaded()), std::nullopt);
}

// Without a font file of the shop's own (a workstation without Liberation Sans installed), the
// faces the program embeds serve every weight a label layout sets: its bold for the heavier ones,
// never a face the system would put in their place.
TEST(CanvasLabelEngineTest, TheEmbeddedFacesServeEveryWeightTheLayoutsSet)
{
    LabelFontLoader embedded { QString() };
    ASSERT_EQ(test::awaitTask(embedded.ensureLoaded()), TsplCanvasLabelEngine::labelFontFamily());
    // The switch to bold lies between 500 and 600: there is no separate medium or semi-bold face,
    // so 500 is drawn as Regular and 600 as Bold.
    const struct
    {
        int weight;
        const char *style;
    } cases[] = { { 400, "Regular" }, { 500, "Regular" }, { 600, "Bold" },
                  { 700, "Bold" },    { 800, "Bold" },    { 900, "Bold" } };
    for (const auto &c : cases) {
        CanvasTextStyle style;
        style.family = TsplCanvasLabelEngine::labelFontFamily();
        style.fontSize = 20;
        style.fontWeight = c.weight;
        // QRawFont reports the face that was really picked. The QFont itself would only repeat the
        // family and weight that were asked for, and would hide a substitute.
        const QRawFont drawn = QRawFont::fromFont(CanvasTextBlock(QStringLiteral("Ağ"), style).font());
        EXPECT_EQ(drawn.familyName(), QStringLiteral("Liberation Sans")) << c.weight;
        EXPECT_EQ(drawn.styleName(), QString::fromLatin1(c.style)) << c.weight;
    }
}

} // namespace
} // namespace korvane
