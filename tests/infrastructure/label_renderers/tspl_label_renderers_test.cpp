/*
 * Checks how product and order label jobs become TSPL printer bytes, first on the renderers alone
 * and then through the print queue. The builders at the top write payloads and settings as JSON
 * text into a job record; the renderers settle the media from those snapshots and draw page
 * bitmaps or write the printer's own text commands. The first fixture decodes the resulting bytes
 * back into pages to check size, order, barcodes and page count. The second runs the jobs through
 * a coordinator over a real store with a scripted transport, to show what a layout error leaves
 * behind. Both fixtures load the label font once before their tests, since the canvas output
 * depends on it.
 */
#include "domain/printing/print_queue_coordinator.h"
#include "infrastructure/label_canvas/canvas_label_pages.h"
#include "infrastructure/print_queue/print_store_fixture.h"
#include "infrastructure/print_queue/scripted_printing.h"
#include "infrastructure/printing/labels/canvas_label_engine.h"
#include "infrastructure/printing/labels/tspl_label_renderers.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// Builds the record directly, without a store, so each settings source can be filled or left as an
// empty object by itself. Kinds other than productLabel get the order version.
PrintJobRecord labelJob(PrintDocumentKind kind,
                        const Json &payload,
                        const Json &design = Json::object(),
                        const Json &capability = Json::object(),
                        const Json &transport = Json::object())
{
    PrintJobRecord job;
    job.id = u"job-1"_s;
    job.kind = kind;
    job.rendererVersion
            = kind == PrintDocumentKind::productLabel ? u"tspl-product-v1"_s : u"tspl-order-v1"_s;
    job.payloadJson = QString::fromStdString(json::dump(payload));
    job.designSnapshotJson = QString::fromStdString(json::dump(design));
    job.capabilitySnapshotJson = QString::fromStdString(json::dump(capability));
    job.transportSnapshotJson = QString::fromStdString(json::dump(transport));
    return job;
}

// The id is both the barcode and part of the QR data, so a scanned page can be traced back to its
// place in the payload. The Turkish letters and the null fields are part of what the renderer has
// to cope with.
Json shelfLabel(const QString &id, const QString &name)
{
    return Json { { "productName", name },
                  { "weight", 1.0 },
                  { "price", 12.5 },
                  { "barcode", id },
                  { "qrData", QString(u"product|"_s + id) },
                  { "timestamp", "2026-12-15T10:00:00.000" },
                  { "batchNo", nullptr },
                  { "brand", "Sütaş" },
                  { "unit", "adet" },
                  { "shelfCode", "A-3" },
                  { "businessName", "Korvane Market" },
                  { "origin", "TÜRKİYE" },
                  { "vat", 10 },
                  { "unitPrice", nullptr } };
}

// The line count drives the content height, which is how tests choose between a short order and
// one that needs several pages. The total grows with the lines (91.0 × 2 = 182.0), but the QR text
// is fixed, so its expected bytes are the same for any line count.
Json orderPayload(int lines)
{
    Json items = Json::array();
    for (int i = 1; i <= lines; ++i)
        items.push_back(Json { { "product_name", u"Fındık İçi %1"_s.arg(i) },
                               { "quantity", 2 },
                               { "unit_price", 45.5 },
                               { "total", 91.0 } });
    return Json { { "orderNo", "SP-1042" },
                  { "customerName", "Ayşe Demir" },
                  { "customerPhone", "05321234567" },
                  { "paymentStatus", "Ödendi" },
                  { "items", items },
                  { "totalAmount", 91.0 * lines },
                  { "timestamp", "2026-12-15T10:30:00.000" },
                  { "qrData", "order|o-1042|182.0" } };
}

// isSackLabel is a JSON true, and the media test shows that the text "true" does not select a sack
// label. The weights agree with each other: 50.5 gross less 0.5 tare is 50.0 net.
Json sackPayload()
{
    return Json { { "isSackLabel", true },
                  { "receiptNo", "EM-1001" },
                  { "customerName", "Hasan Çelik" },
                  { "sackIndex", 2 },
                  { "totalSacks", 3 },
                  { "rendiment", 52.0 },
                  { "netKg", 50.0 },
                  { "grossKg", 50.5 },
                  { "tareKg", 0.5 },
                  { "warehouseName", "Ana Depo" },
                  { "businessName", "Korvane Market" },
                  { "timestamp", "2026-09-01T08:30:00.000" } };
}

// The first page's SIZE line and how many pages the document has; the first and the last page
// are written to the screenshot folder as <name>_first.png and <name>_last.png.
std::pair<QString, qsizetype> sizeAndPages(const QByteArray &tspl, const QString &name)
{
    const QList<TsplCanvasPage> pages = readCanvasPages(tspl);
    // Without this, first() and last() would be called on an empty list. The caller then sees an
    // empty size and 0 pages, which fails its page check.
    if (pages.isEmpty())
        return {};
    savePagePicture(pages.first().image, name + u"_first"_s);
    savePagePicture(pages.last().image, name + u"_last"_s);
    return { pages.first().commands.value(0), pages.size() };
}

// Every label is drawn with the label font the program registers, as it prints.
class TsplLabelRendererTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, before any test. Comparing with labelFontFamily() also
    // catches a load that ends with another font or with none.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(awaitTask(TsplCanvasLabelEngine::ensureFontLoaded()),
                  TsplCanvasLabelEngine::labelFontFamily());
    }

    // Waits for the asynchronous path; tests that compare it with the synchronous render() call
    // that one directly.
    static QByteArray rendered(const PrintRenderer &renderer, const PrintJobRecord &job)
    {
        return awaitTask(renderer.renderAsync(job)).bytes();
    }

    TsplProductLabelRenderer products;
    TsplOrderLabelRenderer orders;
};

// Kind and version must both fit: an order version on a product label is refused by both
// renderers, and so is a receipt that carries a label version. The product renderer also accepts
// v2.
TEST_F(TsplLabelRendererTest, EachRendererTakesOnlyItsKindAndVersion)
{
    struct Case
    {
        PrintDocumentKind kind;
        QString version;
        bool product, order;
    };
    // clang-format off
    const Case cases[] = {
        {PrintDocumentKind::productLabel, u"tspl-product-v1"_s, true, false},
        {PrintDocumentKind::productLabel, u"tspl-product-v2"_s, true, false},
        {PrintDocumentKind::productLabel, u"tspl-order-v1"_s, false, false},
        {PrintDocumentKind::orderLabel, u"tspl-order-v1"_s, false, true},
        {PrintDocumentKind::orderLabel, u"tspl-product-v1"_s, false, false},
        {PrintDocumentKind::receipt, u"tspl-order-v1"_s, false, false},
        {PrintDocumentKind::receipt, u"escpos-v1"_s, false, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        EXPECT_EQ(products.supports(c.kind, c.version), c.product);
        EXPECT_EQ(orders.supports(c.kind, c.version), c.order);
    }
}

// Each setting is looked up by itself, so one job can take its width from the payload and its
// height from the printer. A width of 0 counts as absent and the search goes on, while a gap of 0
// is a real value and wins over the printer's 2. With no source at all the result is 50 × 30 mm, a
// gap of 2, 203 dpi, direction 0 and the canvas engine.
TEST_F(TsplLabelRendererTest, MediaIsTheFirstPresentValueOfPayloadCapabilitiesConfigAndDesign)
{
    struct Case
    {
        const char *name;
        // The sources are raw JSON text because the JSON type matters: "300" is read as 300 and
        // 300.7 is cut to 300, but "300.0" is unreadable. That last one ends the search at the
        // default of 203, even though a usable dpi stands under the next key.
        const char *payload, *design, *capability, *transport;
        // For a sack label the expected width is the larger of payload and media: 58 against 80
        // gives 80, and 100 against 80 gives 100. An order label keeps the payload's 58.
        int widthMm, heightMm, gapMm, dpi, direction;
        // Gap detection needs a JSON true; the text "true" and the number 1 both leave it off. The
        // canvas is the default, and either useCanvas false or the legacy engine turns it off.
        bool autoDetectGap, canvas;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing anywhere", "{}", "{}", "{}", "{}", 50, 30, 2, 203, 0, false, true},
        {"the media when the payload gives 0", R"({"labelWidthMm":0})", "{}",
         R"({"mediaWidthMm":58,"labelHeightMm":40})", "{}", 58, 40, 2, 203, 0, false, true},
        {"the design's width as text", "{}", R"({"widthMm":"60","heightMm":"35"})", "{}", "{}",
         60, 35, 2, 203, 0, false, true},
        {"an order label takes the payload's width", R"({"labelWidthMm":58})", "{}",
         R"({"mediaWidthMm":80})", "{}", 58, 30, 2, 203, 0, false, true},
        {"a sack label is never narrower than the media",
         R"({"isSackLabel":true,"labelWidthMm":58,"widthMm":99})", "{}",
         R"({"mediaWidthMm":80})", "{}", 80, 30, 2, 203, 0, false, true},
        {"a sack label wider than the media", R"({"isSackLabel":true,"labelWidthMm":100})", "{}",
         R"({"mediaWidthMm":80})", "{}", 100, 30, 2, 203, 0, false, true},
        {"only true counts as a sack", R"({"isSackLabel":"true","labelWidthMm":40})", "{}",
         R"({"mediaWidthMm":58})", "{}", 40, 30, 2, 203, 0, false, true},
        {"the connection settings when the printer knows nothing", "{}", "{}", "{}",
         R"({"config":{"labelWidthMm":100,"labelHeightMm":70,"labelGapMm":3,"dpi":300,
                       "autoDetectLabelGap":true}})",
         100, 70, 3, 300, 0, true, true},
        {"a gap of 0 in the payload comes before the printer's 2", R"({"labelGapMm":0})", "{}",
         R"({"gapMm":2})", "{}", 50, 30, 0, 203, 0, false, true},
        {"dpi given as a whole number text", R"({"labelDpi":"300"})", "{}", "{}", "{}", 50, 30,
         2, 300, 0, false, true},
        {"a real dpi is truncated", R"({"dpi":300.7})", "{}", "{}", "{}", 50, 30, 2, 300, 0,
         false, true},
        {"an unreadable first value falls back, not to the next key",
         R"({"labelDpi":"300.0","dpi":300})", "{}", R"({"dpi":600})", "{}", 50, 30, 2, 203, 0,
         false, true},
        {"direction as text", "{}", "{}", R"({"direction":"1"})", "{}", 50, 30, 2, 203, 1, false,
         true},
        {"a direction that is no number", "{}", "{}", R"({"direction":"left"})", "{}", 50, 30,
         2, 203, 0, false, true},
        {"the design turns the canvas off", "{}", R"({"useCanvas":false,"autoDetectGap":true})",
         "{}", "{}", 50, 30, 2, 203, 0, true, false},
        {"the legacy engine wins over the canvas flag",
         "{}", R"({"useCanvas":true,"engine":"legacy"})", "{}", "{}", 50, 30, 2, 203, 0, false,
         false},
        {"a gap detection flag that is not true", R"({"autoDetectGap":"true"})", "{}",
         R"({"autoDetectGap":1})", "{}", 50, 30, 2, 203, 0, false, true},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The parse result is dereferenced unchecked, so a case added here must hold valid JSON in
        // all four texts. The snapshots are read back from the job record, just as a renderer gets
        // them.
        const TsplJobMedia media = TsplJobMaps::read(labelJob(PrintDocumentKind::orderLabel,
                                                              *json::parse(c.payload),
                                                              *json::parse(c.design),
                                                              *json::parse(c.capability),
                                                              *json::parse(c.transport)))
                                           .media();
        EXPECT_EQ(media.widthMm, c.widthMm);
        EXPECT_EQ(media.heightMm, c.heightMm);
        EXPECT_EQ(media.gapMm, c.gapMm);
        EXPECT_EQ(media.dpi, c.dpi);
        EXPECT_EQ(media.direction, c.direction);
        EXPECT_EQ(media.autoDetectGap, c.autoDetectGap);
        EXPECT_EQ(media.canvas, c.canvas);
    }
}

TEST_F(TsplLabelRendererTest, ProductLabelsArePrintedInPayloadOrderOnTheSettledMedia)
{
    // The width of 0 is passed over, so the 58 mm of the printer's capabilities must show up in
    // the SIZE line of every page.
    const Json payload { { "labelWidthMm", 0 },
                         { "labels",
                           Json::array({ shelfLabel(u"869001"_s, u"Süt 1L"_s),
                                         shelfLabel(u"869002"_s, u"Ayran"_s),
                                         shelfLabel(u"869003"_s, u"Peynir ’Ezine’"_s) }) } };
    const Json media { { "mediaWidthMm", 58 }, { "mediaHeightMm", 40 }, { "autoDetectGap", true } };

    const PrintJobRecord job
            = labelJob(PrintDocumentKind::productLabel, payload, Json::object(), media);
    const QByteArray canvas = rendered(products, job);
    // Once the font is loaded, the renderer that waits for nothing prints the same labels.
    EXPECT_EQ(products.render(job).bytes(), canvas);
    const QList<TsplCanvasPage> pages = readCanvasPages(canvas);
    // Fatal, because the loop indexes three pages.
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].commands.value(0), u"SIZE 58 mm,40 mm"_s);
        // The canvas does not ask the printer to look for the gap.
        EXPECT_FALSE(pages[i].commands.contains(u"GAPDETECT"_s));
        // The barcode shows that page i holds label i: the first page must read 869001 and the
        // third 869003. The list is compared whole, so a second code read from the page would fail
        // as well.
        EXPECT_EQ(scanWithZbar(pages[i].image, u"label_renderer_shelf_%1"_s.arg(i + 1)),
                  QStringList { u"CODE-128:86900%1"_s.arg(i + 1) });
    }

    // The text commands look for the gap before the first label only.
    const QByteArray text = rendered(products,
                                     labelJob(PrintDocumentKind::productLabel,
                                              payload,
                                              Json { { "engine", "legacy" } },
                                              media));
    EXPECT_EQ(text.count("GAPDETECT"), 1);
    EXPECT_LT(text.indexOf("GAPDETECT"), text.indexOf("PRINT"));
    // The leading line break makes the count match commands at the start of a line only, one for
    // each label.
    EXPECT_EQ(text.count("\r\nPRINT "), 3);
    EXPECT_TRUE(text.contains("\"Peynir ?Ezine?\"")) << "a quote beyond Latin-1 costs no label";

    // A payload without labels gives empty output rather than an error.
    EXPECT_TRUE(rendered(products, labelJob(PrintDocumentKind::productLabel, Json::object()))
                        .isEmpty());
}

TEST_F(TsplLabelRendererTest, OrderAndSackLabelsFollowTheSettledMedia)
{
    const Json printer { { "mediaWidthMm", 58 }, { "mediaHeightMm", 40 }, { "gapMm", 2 } };
    struct Case
    {
        // Two values mean "not fixed": pages 0 asks for more than one page, and an empty size
        // skips the size check, because the length of continuous media depends on the content.
        const char *name;
        Json payload;
        Json design;
        QString size;
        qsizetype pages;
    };
    // Forty lines do not fit on one 40 mm label. The same order therefore covers both outcomes:
    // several pages with the printer's gap of 2, and one long page once the payload sets the gap
    // to 0.
    Json continuous = orderPayload(40);
    continuous["labelGapMm"] = 0;
    // The payload asks for 40 mm, but the printer holds 58 mm media, so the sack label must come
    // out 58 mm wide.
    Json narrowSack = sackPayload();
    narrowSack["labelWidthMm"] = 40;
    // clang-format off
    const Case cases[] = {
        {"a long order pages on gap media", orderPayload(40), Json::object(),
         u"SIZE 58 mm,40 mm"_s, 0},
        // Continuous media: one page as long as the content.
        {"a payload gap of 0 is continuous media", continuous, Json::object(), QString(), 1},
        {"a sack label is as wide as the media", narrowSack, Json::object(),
         u"SIZE 58 mm,40 mm"_s, 1},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = rendered(
                orders, labelJob(PrintDocumentKind::orderLabel, c.payload, c.design, printer));
        // The case name becomes part of the picture names, so names have to differ or a later case
        // overwrites the pictures of an earlier one.
        const auto [size, pages] = sizeAndPages(
                bytes, u"label_renderer_"_s + QString::fromLatin1(c.name).replace(u' ', u'_'));
        if (c.pages == 0) {
            EXPECT_GT(pages, 1);
        } else {
            EXPECT_EQ(pages, c.pages);
        }
        if (!c.size.isEmpty()) {
            EXPECT_EQ(size, c.size);
        }
        // The printer draws the order's QR code on its last page.
        if (!c.payload.contains("isSackLabel")) {
            // The count rules out a QR code on the earlier pages, and the byte sequence below ties
            // the only one to the PRINT command that directly follows it.
            EXPECT_EQ(bytes.count("QRCODE "), 1);
            EXPECT_TRUE(bytes.contains(",\"order|o-1042|182.0\"\r\nPRINT 1,1\r\n"));
        }
    }
    const QByteArray grown = rendered(
            orders, labelJob(PrintDocumentKind::orderLabel, continuous, Json::object(), printer));
    const auto [continuousSize, continuousPages]
            = sizeAndPages(grown, u"label_renderer_continuous"_s);
    EXPECT_TRUE(continuousSize.startsWith(u"SIZE 58 mm,"_s));
    // Takes the text after the comma and then the part before the space: "SIZE 58 mm,40 mm" would
    // give 40. toInt() returns 0 for a fraction, so the length has to be written in whole
    // millimetres. A result above 100 shows that the page grew past the 40 mm of the printer's
    // media.
    EXPECT_GT(continuousSize.section(u',', 1).section(u' ', 0, 0).toInt(), 100)
            << continuousSize.toStdString();
    EXPECT_TRUE(grown.contains("GAP 0 mm,0 mm\r\n"));

    // "300.0" cannot be read as a whole number: the label is drawn at 203 dpi, not at 300.
    Json textDpi = orderPayload(3);
    textDpi["labelDpi"] = "300.0";
    Json realDpi = orderPayload(3);
    realDpi["labelDpi"] = 300;
    // The reference output, made without any dpi in the job. Equal bytes below mean that the
    // unreadable value had no effect on the drawing.
    const QByteArray at203 = rendered(
            orders,
            labelJob(PrintDocumentKind::orderLabel, orderPayload(3), Json::object(), printer));
    EXPECT_EQ(rendered(orders,
                       labelJob(PrintDocumentKind::orderLabel, textDpi, Json::object(), printer)),
              at203);
    // The synchronous path reads the job's media too, so it has to fall back in the same way.
    EXPECT_EQ(
            orders.render(labelJob(PrintDocumentKind::orderLabel, textDpi, Json::object(), printer))
                    .bytes(),
            at203);
    // The counter-check: the same key holding a readable 300 must change the output. Without it,
    // the equal results above would also hold if labelDpi were never read.
    EXPECT_NE(rendered(orders,
                       labelJob(PrintDocumentKind::orderLabel, realDpi, Json::object(), printer)),
              at203);

    // The legacy engine prints the printer's own text commands, no page bitmap.
    const QByteArray legacy
            = rendered(orders,
                       labelJob(PrintDocumentKind::orderLabel,
                                orderPayload(3),
                                Json { { "useCanvas", true }, { "engine", "legacy" } },
                                printer));
    EXPECT_TRUE(legacy.startsWith("SIZE 58 mm,40 mm\r\n"));
    EXPECT_FALSE(legacy.contains("BITMAP"));
    EXPECT_TRUE(legacy.contains("QRCODE"));
}

// The print queue over a real store: a label job that cannot be laid out ends "render_failed"
// with the error's text, is not tried again, and nothing of it reaches the printer.
class TsplLabelJobFailureTest : public PrintStoreTest
{
protected:
    static void SetUpTestSuite()
    {
        // This is a separate suite and cannot rely on the other fixture's setup having run, for
        // instance under a test filter.
        ASSERT_TRUE(awaitTask(TsplCanvasLabelEngine::ensureFontLoaded()).has_value());
    }

    // Both kinds go to one device, so every case waits in the same queue. The profile ids given
    // here must match the ones designWith() updates, or its changes would reach no job.
    TsplLabelJobFailureTest()
    {
        addDevice(u"label1"_s, PrinterLanguage::tspl);
        routeTo(PrintDocumentKind::productLabel, u"label1"_s, u"product-label-default-v1"_s);
        routeTo(PrintDocumentKind::orderLabel, u"label1"_s, u"order-label-default-v1"_s);
    }

    // The design profile of the kind as the shop changed it.
    void designWith(PrintDocumentKind kind, const Json &changes)
    {
        // SQLite's json_patch merges: keys that are not named keep their value, a null removes its
        // key, and an empty object changes nothing.
        gateway.rawUpdate(
                u"UPDATE print_design_profiles SET definition_json = "
                u"json_patch(definition_json, ?) WHERE id = ?"_s,
                { Json(json::dump(changes)),
                  Json(kind == PrintDocumentKind::productLabel ? "product-label-default-v1"
                                                               : "order-label-default-v1") });
    }

    // Shared with the coordinator so that the test can look into sent afterwards. It must stay
    // declared above the coordinator, whose initializer uses it, because members are initialized
    // in the order of their declaration.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    PrintQueueCoordinator coordinator { { std::make_shared<TsplProductLabelRenderer>(),
                                          std::make_shared<TsplOrderLabelRenderer>() },
                                        std::make_shared<SqlitePrintingRepository>(shared),
                                        { transport } };
};

// The cases fail at different stages, from the media settings and the payload's types to the
// layout itself, yet each must leave the same trace on its job. Only the message tells them apart,
// so it is compared in full.
TEST_F(TsplLabelJobFailureTest, ALabelThatCannotBeLaidOutFailsItsJobAndNothingIsSent)
{
    struct Case
    {
        const char *name;
        PrintDocumentKind kind;
        Json payload;
        Json design;
        QString message;
    };
    Json narrowOrder = orderPayload(2);
    narrowOrder["labelWidthMm"] = 20;
    Json narrowSack = sackPayload();
    narrowSack["labelWidthMm"] = 28;
    // The payload's 0 alone would only pass the search on to the next source. The case therefore
    // sets the design's width to 0 as well.
    Json noWidth = orderPayload(2);
    noWidth["labelWidthMm"] = 0;
    Json wrongQuantity = orderPayload(1);
    wrongQuantity["items"][0]["quantity"] = "iki";
    // Text is refused here, unlike a dpi given as "300", which the media lookup accepts.
    Json textPrintable = orderPayload(1);
    textPrintable["printableWidthDots"] = "400";
    Json noteNumber = orderPayload(1);
    noteNumber["note"] = 5;
    Json notADate = orderPayload(1);
    notADate["timestamp"] = "dün akşam";
    Json badThirdLabel { { "labels",
                           Json::array({ shelfLabel(u"869001"_s, u"Süt"_s),
                                         shelfLabel(u"869002"_s, u"Ayran"_s),
                                         shelfLabel(u"869003"_s, u"Peynir"_s) }) } };
    // The first two labels are good, so this shows that a job fails as a whole: they must not
    // reach the printer before the third one is read.
    badThirdLabel["labels"][2]["price"] = "12,50";
    // The label itself is good, which leaves the logo as the only cause of the failure.
    Json badLogo { { "labels", Json::array({ shelfLabel(u"869001"_s, u"Süt"_s) }) },
                   { "logoBytesBase64", "not*base64" } };
    // clang-format off
    const Case cases[] = {
        {"a 20 mm order label on the text engine", PrintDocumentKind::orderLabel, narrowOrder,
         Json {{"engine", "legacy"}}, u"Invalid clamp: lower bound 84 lies above upper bound 46"_s},
        {"a 28 mm sack label", PrintDocumentKind::orderLabel, narrowSack, Json::object(),
         u"clamp: lower bound is above upper bound"_s},
        // The order is measured before either engine runs, so the text engine fails it too.
        {"no width anywhere, on the text engine", PrintDocumentKind::orderLabel, noWidth,
         Json {{"widthMm", 0}, {"engine", "legacy"}}, u"clamp: lower bound is above upper bound"_s},
        {"an item quantity that is text", PrintDocumentKind::orderLabel, wrongQuantity,
         Json::object(), u"order line \"quantity\" must be a number"_s},
        {"a printable width that is text", PrintDocumentKind::orderLabel, textPrintable,
         Json::object(), u"The printable width is not an integer."_s},
        {"a note that is a number", PrintDocumentKind::orderLabel, noteNumber, Json::object(),
         u"The label's \"note\" is not a text."_s},
        {"an order time that is not a date", PrintDocumentKind::orderLabel, notADate,
         Json::object(), u"FormatException: The label's timestamp is not an ISO-8601 time.\ndün akşam"_s},
        {"the third of three labels has a price in text", PrintDocumentKind::productLabel,
         badThirdLabel, Json::object(), u"LabelModel \"price\": expected a number, got string"_s},
        {"a logo that is not Base64", PrintDocumentKind::productLabel, badLogo, Json::object(),
         u"FormatException: The label's logo is not Base64 text."_s},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The change has to be in the profile before the job is queued and run, as the payload
        // alone does not choose the engine.
        designWith(c.kind, c.design);
        const PrintJobRecord queued = repo.enqueueForDevice(
                u"label1"_s, c.kind, QString::fromStdString(json::dump(c.payload)));
        // True means that a job was taken from the queue, not that it was printed; the outcome is
        // in the stored job.
        EXPECT_TRUE(awaitTask(coordinator.processNext(u"label1"_s)));
        // Read again from the store, because queued still holds the record as it was before
        // processing.
        const PrintJobRecord job = *repo.getJob(queued.id);
        EXPECT_EQ(job.state, PrintJobState::failed);
        EXPECT_EQ(job.errorCode, u"render_failed"_s);
        EXPECT_EQ(job.errorMessage, c.message);
        EXPECT_EQ(job.attemptCount, 1);
        // False also shows that nothing runnable is left on the device, so the next case processes
        // its own job and not a leftover of this one.
        EXPECT_FALSE(awaitTask(coordinator.processNext(u"label1"_s))) << "not tried again";
        // One transport serves the whole loop, so this covers the earlier cases too.
        EXPECT_TRUE(transport->sent.empty());
        // Cases of one kind share a profile, so the changes are undone here. Otherwise the legacy
        // engine of the first case would carry over to the sack label after it, and the width of 0
        // to the orders that follow. The null removes the width key altogether.
        designWith(c.kind, Json { { "engine", "canvas" }, { "widthMm", nullptr } });
    }
}

} // namespace
} // namespace korvane::test
