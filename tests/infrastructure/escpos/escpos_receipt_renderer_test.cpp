#include "infrastructure/printing/printing_renderers.h"

#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers_codecs.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <vector>

namespace korvane {
namespace {

PrintJobRecord receiptJob(const Json &payload, const Json &design, const Json &capabilities)
{
    PrintJobRecord job;
    job.id = QStringLiteral("job-1");
    job.kind = PrintDocumentKind::receipt;
    job.rendererVersion = EscPosReceiptRenderer::version();
    job.payloadJson = QString::fromStdString(payload.dump());
    job.designSnapshotJson = QString::fromStdString(design.dump());
    job.capabilitySnapshotJson = QString::fromStdString(capabilities.dump());
    return job;
}

// `capabilities` go into the job's capability snapshot beside the paper width.
QByteArray renderReceipt(const Json &payload,
                         const Json &design = Json::object(),
                         int paperWidthMm = 58,
                         Json capabilities = Json::object())
{
    capabilities["paperWidthMm"] = paperWidthMm;
    return EscPosReceiptRenderer().render(receiptJob(payload, design, capabilities)).bytes();
}

// A lossless text form of printer bytes: printable ASCII as it is, every other byte (and "<") as
// <HH>, a line break after each line feed, so a golden shows the receipt's lines and commands.
QString escposTranscript(const QByteArray &bytes)
{
    QString out;
    for (const char byte : bytes) {
        const auto b = uchar(byte);
        if (b >= 0x20 && b < 0x7f && b != '<')
            out += QChar(b);
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        if (b == '\n')
            out += u'\n';
    }
    return out;
}

// Compares with tests/infrastructure/escpos/goldens/<name>.txt; KORVANE_UPDATE_GOLDENS=1 rewrites
// the file instead (and the test then fails, so a rewrite is never taken for a pass).
void expectGolden(const QString &name, const QByteArray &bytes)
{
    const QString path = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/escpos/goldens/")
            + name + QStringLiteral(".txt");
    const QString transcript = escposTranscript(bytes);
    if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(transcript.toUtf8());
        FAIL() << "golden rewritten: " << path.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(transcript, QString::fromUtf8(file.readAll())) << name.toStdString();
}

Json saleBusiness()
{
    return Json::parse(R"({"name":"Korvane Market","subtitle":"Şarküteri",
        "address":"Atatürk Cad. No: 12\n Çarşı Mah. Merkez / Giresun \n","phone":"0454 123 45 67",
        "taxId":"1234567890","email":null,"receiptFooterText":"Yine bekleriz!"})");
}

Json salePayload()
{
    Json payload;
    payload["business"] = saleBusiness();
    payload["document"] = Json::parse(R"({"kind":"sale","number":"a1b2c3d4",
        "date":"2026-12-15T14:07:09.040","payment":"Karma",
        "paymentBreakdown":{"cash_applied":50.0,"card":30.0,"debt":20.25},"cashier":"Ayşe",
        "customerName":"Mehmet Yılmaz","customerPhone":"0555 123 45 67","customerBalance":-150.0,
        "subtotal":110.25,"discount":10.0,"total":100.25,"paid":80.0,"remaining":20.25,
        "openDrawer":true,"qrData":"sale|a1b2c3d4-0000-4000-8000-000000000001|100.25"})");
    payload["items"] = Json::parse(R"([
        {"name":"Fındık İçi 500g","quantity":2.0,"unitPrice":45.0,"total":90.0},
        {"name":"Çay","quantity":1.5,"unitPrice":13.5,"total":20.25}])");
    payload["currency"] = "TL";
    return payload;
}

QByteArray smallLogoRaster()
{
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int x = 2; x < 14; ++x)
        image.setPixelColor(x, 4, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return *PrintAssetEncoder::toEscPosRaster(png, 448);
}

TEST(EscPosReceiptGolden, SaleOn58And80Millimetres)
{
    const Json design58 = Json::parse(R"({"turkishMode":"universal","showHeaderTitle":true,
        "openCashDrawer":true,"showQrCode":true})");
    const Json drawer { { "cashDrawer", true } };
    expectGolden(QStringLiteral("sale_58mm_universal"),
                 renderReceipt(salePayload(), design58, 58, drawer));

    Json payload = salePayload();
    const QByteArray logo = smallLogoRaster();
    payload["logoEscPosBase64"] = logo.toBase64().toStdString();
    const Json design80 = Json::parse(R"({"turkishMode":"cp857","printerBrand":"Xprinter",
        "showLogo":true,"openCashDrawer":true,"autoCut":false,"showCustomerBalance":true})");
    const QByteArray bytes = renderReceipt(payload, design80, 80, drawer);
    expectGolden(QStringLiteral("sale_80mm_cp857_logo"), bytes);
    EXPECT_TRUE(bytes.contains(QByteArray(QByteArray("\x1b\x61\x01", 3) + logo + '\n')));
    EXPECT_TRUE(bytes.contains("Korvane Market")) << "named under the logo";
}

TEST(EscPosReceiptGolden, InstallmentDocuments)
{
    Json plan;
    plan["business"] = saleBusiness();
    plan["document"] = Json::parse(R"({"kind":"installment_plan","number":"TK-9F3A21",
        "date":"2026-12-15 10:30","customerName":"Mehmet Yılmaz","customerPhone":"0555 123 45 67",
        "customerBalance":-900.0,"description":"Buzdolabi","total":1200.0,"downPayment":300.0,
        "financedAmount":900.0,"installmentCount":3,"openDrawer":true,"installments":[
        {"no":1,"date":"2027-01-15","amount":300.0},{"no":2,"date":"2027-02-15","amount":300.0},
        {"no":3,"date":"2027-03-15","amount":300.0}]})");
    plan["items"] = Json::array();
    plan["currency"] = "TL";
    expectGolden(QStringLiteral("installment_plan_58mm"), renderReceipt(plan, Json::object(), 58));

    Json payment;
    payment["business"] = saleBusiness();
    payment["document"] = Json::parse(R"({"kind":"installment_collection","number":"TT-123456",
        "date":"2026-12-15 10:30","payment":"Nakit","customerName":"Mehmet Yılmaz",
        "customerPhone":"0555 123 45 67","customerBalance":-600.0,"installmentNo":1,"paid":300.0,
        "total":300.0,"remainingCount":2,"remainingDebt":600.0,"nextDueDate":"2027-02-15",
        "openDrawer":true})");
    payment["items"] = Json::array();
    payment["currency"] = "TL";
    expectGolden(QStringLiteral("installment_collection_80mm"),
                 renderReceipt(payment, Json::parse(R"({"turkishMode":"cp1254"})"), 80));
}

Json documentPayload(const char *document)
{
    Json payload;
    payload["business"] = saleBusiness();
    payload["document"] = Json::parse(document);
    payload["items"] = Json::array();
    payload["currency"] = "TL";
    return payload;
}

TEST(EscPosReceiptGolden, HazelnutDocuments)
{
    const Json design = Json::parse(R"({"showQrCode":true})");
    expectGolden(QStringLiteral("hazelnut_escrow_58mm"),
                 renderReceipt(documentPayload(R"({"kind":"hazelnut_escrow","number":"EM-1A2B3C4D",
        "date":"2026-09-01 08:15","customerName":"Hasan Çiftçi","customerPhone":"0532 000 11 22",
        "customerBalance":0,"warehouseName":"Ana Depo","sackCount":12,"tareKg":6.0,
        "grossKg":606.0,"netKg":600.0,"rendiment":55.0,"totalRemainingKg":1450.5,
        "notes":"Kuru, temiz","barcode":"EM-1A2B3C4D","qrData":"escrow|EM-1A2B3C4D|600.0|55.0"})"),
                               design,
                               58));
    expectGolden(QStringLiteral("hazelnut_price_cut_80mm"),
                 renderReceipt(documentPayload(R"({"kind":"hazelnut_price_cut","number":"PC7F00AB",
        "date":"2026-10-02 16:40","customerName":"Hasan Çiftçi Uzun Soyadlı Bir Çiftçi Adı",
        "customerPhone":"0532 000 11 22","customerBalance":0,"escrowReceiptNo":"EM-1A2B3C4D",
        "warehouseName":"Ana Depo","cutKg":300.0,"rendiment":52.0,"basePrice50":140.0,
        "effectivePrice":145.6,"total":43680.0,"settlementType":"OFFSET_DEBT",
        "remainingEscrowKg":300.0,"notes":null,"barcode":"PC7F00AB"})"),
                               design,
                               80));
    expectGolden(QStringLiteral("hazelnut_advance_58mm"),
                 renderReceipt(documentPayload(R"({"kind":"hazelnut_advance","number":"AV-654321",
        "date":"2026-08-20 11:00","customerName":"Hasan Çiftçi","customerPhone":null,
        "customerBalance":0,"total":5000.0,"payment":"Banka / Havale","commitmentKg":250.0,
        "seasonYear":"2026 Hasat Sezonu","notes":null,"openDrawer":false,"barcode":"AV-654321"})"),
                               design,
                               58));
}

TEST(EscPosReceiptGolden, OrderCollectionAndReport)
{
    const Json design = Json::parse(R"({"turkishMode":"cp857","showHeaderTitle":true,
        "showQrCode":true,"footerText":"Tasarim notu"})");
    Json order
            = documentPayload(R"({"kind":"order","number":"S-1042","date":"2026-12-14T09:05:00.000",
        "payment":"Sipariş","paymentBreakdown":null,"cashier":null,"customerName":"Zeynep Kaya",
        "customerPhone":"0532 111 22 33","customerBalance":45.5,"subtotal":240.0,"discount":0.0,
        "total":240.0,"paid":null,"notes":"Salı teslim, kapıda ödeme","openDrawer":false,
        "qrData":"order|ord-7c1e|240.0","barcode":"S-1042"})");
    order["business"].erase("receiptFooterText");
    order["items"] = Json::parse(R"([{"name":"Kavrulmuş Fındık 1 kg","quantity":2.0,
        "unitPrice":120.0,"total":240.0}])");
    expectGolden(QStringLiteral("order_80mm_cp857"), renderReceipt(order, design, 80));

    const Json collection = documentPayload(R"({"kind":"collection","number":"TAH-1765800000000",
        "date":"2026-12-15 11:20","payment":"Nakit","customerName":"Zeynep Kaya",
        "customerBalance":-45.5,"subtotal":100.0,"total":100.0,"paid":100.0,
        "notes":"Kasım borcu","openDrawer":true})");
    expectGolden(QStringLiteral("collection_58mm"), renderReceipt(collection, Json::object(), 58));

    const Json report = documentPayload(R"({"kind":"report","number":"GUNLUK RAPORU",
        "date":"2026-12-15 22:00","payment":"Bugün","subtotal":15230.75,"total":15230.75,
        "paid":1200.0,"notes":"87 satış · Borç 350.00"})");
    expectGolden(QStringLiteral("report_58mm"), renderReceipt(report, Json::object(), 58));
}

// Lines of the receipt as text (commands stripped), for the cases below.
QStringList receiptLines(const QByteArray &bytes)
{
    QStringList lines;
    QByteArray current;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes.at(i));
        if (b == 0x1c) {
            ++i;
            continue;
        }
        if (b == 0x1b && i + 1 < bytes.size()) {
            const char command = bytes.at(i + 1);
            i += command == '@' || command == '.' ? 1 : command == 'p' ? 4 : command == 'd' ? 2 : 2;
            continue;
        }
        if (b == '\n') {
            lines.append(QString::fromLatin1(current));
            current.clear();
        } else if (b >= 0x20) {
            current.append(char(b));
        }
    }
    return lines;
}

// Each expected line is printed whole, and no line contains an absent part.
void expectReceiptLines(const QStringList &lines,
                        const std::vector<QString> &expected,
                        const std::vector<QString> &absent)
{
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << lines.join(u'\n');
    for (const QString &part : absent)
        EXPECT_TRUE(lines.filter(part).isEmpty()) << part;
}

Json generalPayload(Json document)
{
    Json payload;
    payload["document"] = std::move(document);
    return payload;
}

TEST(EscPosReceiptRenderer, WidthFromThePaper)
{
    struct Case
    {
        Json width;
        int columns;
    };
    const std::vector<Case> cases { { 58, 32 }, { nullptr, 32 }, { 80, 48 },  { "80", 48 },
                                    { 60, 48 }, { "wide", 32 },  { 80.7, 48 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width.dump());
        Json caps = Json::object();
        if (!c.width.is_null())
            caps["paperWidthMm"] = c.width;
        const QByteArray bytes
                = EscPosReceiptRenderer()
                          .render(receiptJob(generalPayload(Json::object()), Json::object(), caps))
                          .bytes();
        EXPECT_TRUE(receiptLines(bytes).contains(QString(c.columns, u'-')));
        EXPECT_FALSE(receiptLines(bytes).contains(QString(c.columns == 32 ? 48 : 32, u'-')));
    }
}

TEST(EscPosReceiptRenderer, TitlesByKind)
{
    struct Case
    {
        const char *kind;
        bool showTitle;
        const char *title; // nullptr: no title line
    };
    const std::vector<Case> cases {
        { "sale", false, nullptr },
        { "sale", true, "[ SATIS FISI ]" },
        { "order", true, "[ SIPARIS FISI ]" },
        { "collection", true, "[ TAHSILAT MAKBUZU ]" },
        { "report", false, "[ RAPOR ]" },
        { " REFUND ", false, "[ IADE FISI ]" },
        { "installment_plan", false, "[ TAKSITLI SATIS & ODEME PLANI ]" },
        { "hazelnut_advance", false, "[ FINDIK AVANS MAKBUZU ]" },
        { "", true, "[ SIPARIS FISI ]" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.showTitle);
        const QByteArray bytes = renderReceipt(generalPayload({ { "kind", c.kind } }),
                                               { { "showHeaderTitle", c.showTitle } });
        const bool titled = bytes.contains("[ ");
        EXPECT_EQ(titled, c.title != nullptr);
        if (c.title) {
            EXPECT_TRUE(bytes.contains(
                    QByteArray(QByteArray("\x1b\x45\x01", 3) + c.title + "\n\x1b\x45")));
        }
    }
}

TEST(EscPosReceiptRenderer, HeaderFields)
{
    struct Case
    {
        Json document;
        Json design;
        int paper;
        std::vector<QString> expected;
        std::vector<QString> absent;
    };
    const std::vector<Case> cases {
        { { { "customerBalance", -150 } },
          {},
          58,
          { u"Borc:" + QString(21, u' ') + u"150.00" },
          {} },
        { { { "customerBalance", 20 } }, {}, 58, { u"Borc:" + QString(21, u' ') + u"-20.00" }, {} },
        { { { "customerBalance", 0 } }, {}, 58, { u"Borc:" + QString(23, u' ') + u"0.00" }, {} },
        { Json::object(), {}, 58, { u"Borc:" + QString(23, u' ') + u"0.00" }, {} },
        { { { "customerName", "Ali" } },
          { { "showCustomerBalance", false } },
          80,
          { QStringLiteral("Mus.: Ali").leftJustified(48) },
          { QStringLiteral("Borc") } },
        { Json::object(),
          { { "showCustomerBalance", false } },
          80,
          {},
          { QStringLiteral("Mus.") } },
        { { { "date", "2024-03-05T14:07:09" }, { "number", "N1" } },
          {},
          58,
          { u"S.No: #N1" + QString(15, u' ') + u"05.03.24",
            u"Kas.: " + QString(18, u' ') + u"14:07:09" },
          {} },
        { { { "date", "05.03.2024 14:07" } },
          {},
          58,
          { u"S.No: #" + QString(15, u' ') + u"05.03.2024",
            u"Kas.: " + QString(21, u' ') + u"14:07" },
          {} },
        { { { "date", "yesterday" } },
          {},
          58,
          { u"S.No: #" + QString(16, u' ') + u"yesterday" },
          { QStringLiteral("Kas.") } },
        { { { "date", "2024-03-05T14:07:09Z" }, { "cashier", "Ayşe" } },
          {},
          80,
          { QString(32, u' ') + u"Tarih:  05.03.24",
            QStringLiteral("Kas.: Ayse").leftJustified(32) + u"Saat :  14:07:09" },
          {} },
        { { { "notes", "Kapıya bırakın lütfen, zili çalmayın" } },
          {},
          58,
          { QStringLiteral("Not.: Kapiya birakin lutfen,"), QStringLiteral("zili calmayin") },
          {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document.dump() + " " + c.design.dump());
        expectReceiptLines(
                receiptLines(renderReceipt(generalPayload(c.document),
                                           c.design.is_null() ? Json::object() : c.design,
                                           c.paper)),
                c.expected,
                c.absent);
    }
}

TEST(EscPosReceiptRenderer, ItemsAndTotals)
{
    Json payload = generalPayload({ { "kind", "sale" }, { "total", 30.0 }, { "paid", 30.0 } });
    payload["items"] = Json::parse(R"([{"name":"Thirteen char","quantity":2.0,"unitPrice":5},
        {"product_name":"Fourteen chars","quantity":1.5,"unit_price":"10"},
        {"title":"x","quantity":1,"price":2,"total":1.25},{}])");
    const QStringList lines = receiptLines(renderReceipt(payload));
    EXPECT_TRUE(lines.contains(u"2  Thirteen char   5.00    10.00")) << lines.join(u'\n');
    EXPECT_TRUE(lines.contains(u"Fourteen chars"));
    EXPECT_TRUE(lines.contains(u"  1.5 x 10.00" + QString(14, u' ') + u"15.00"));
    EXPECT_TRUE(lines.contains(u"1  x               2.00     1.25"));
    EXPECT_TRUE(lines.contains(u"0  Urun            0.00     0.00"));
    EXPECT_TRUE(lines.filter(QStringLiteral("Ara Toplam")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("Kalan Borc")).isEmpty());
    EXPECT_TRUE(lines.contains(u"Odenen:" + QString(17, u' ') + u"30.00 TL"));

    // Payload-level discount and VAT win over the document's; a breakdown under a kuruş is left
    // out.
    Json totals = generalPayload({ { "total", 90.0 },
                                   { "discount", 1.0 },
                                   { "paid", 50.0 },
                                   { "payment", "Karma" },
                                   { "paymentBreakdown", { { "cash", 0.005 }, { "card", 50 } } } });
    totals["discount"] = 10.0;
    totals["subtotal"] = 100.0;
    totals["vat"] = 8.18;
    totals["currency"] = "EUR";
    const QStringList t = receiptLines(renderReceipt(totals, Json::object(), 80));
    EXPECT_TRUE(t.contains(u"Ara Toplam:" + QString(27, u' ') + u"100.00 EUR"));
    EXPECT_TRUE(t.contains(u"Indirim:" + QString(30, u' ') + u"-10.00 EUR"));
    EXPECT_TRUE(t.contains(u"KDV (%10 Dahil):" + QString(24, u' ') + u"8.18 EUR"));
    EXPECT_TRUE(t.contains(u"Odenen (Karma):" + QString(24, u' ') + u"50.00 EUR"));
    EXPECT_TRUE(t.contains(u"  - Kart:" + QString(30, u' ') + u"50.00 EUR"));
    EXPECT_TRUE(t.filter(QStringLiteral("Nakit")).isEmpty());
    EXPECT_TRUE(t.contains(u"Kalan Borc:" + QString(28, u' ') + u"40.00 EUR"));

    // No details: no table at all; an empty list keeps the heading and its dashes.
    EXPECT_FALSE(renderReceipt(payload, { { "showProductDetails", false } }).contains("URUN ADI"));
    EXPECT_TRUE(renderReceipt(generalPayload({ { "kind", "collection" } })).contains("URUN ADI"));
}

// A name wider than the item row goes on below it at its words, on either paper; nothing of it
// is cut.
TEST(EscPosReceiptRenderer, LongProductNamesWrapInsteadOfBeingCut)
{
    Json payload = generalPayload({ { "kind", "sale" }, { "total", 10.0 } });
    payload["items"] = Json::parse(R"([{"name":"Ezine Tam Yagli Kasar Peyniri Eski Kasar 1000g",
        "quantity":1,"unitPrice":10}])");
    const QStringList wide = receiptLines(renderReceipt(payload, Json::object(), 80));
    EXPECT_TRUE(wide.contains(u"Ezine Tam Yagli Kasar      1   10.00       10.00"))
            << wide.join(u'\n').toStdString();
    EXPECT_TRUE(wide.contains(u"Peyniri Eski Kasar"));
    EXPECT_TRUE(wide.contains(u"1000g"));
    const QStringList narrow = receiptLines(renderReceipt(payload));
    EXPECT_TRUE(narrow.contains(u"Ezine Tam Yagli Kasar Peyniri"))
            << narrow.join(u'\n').toStdString();
    EXPECT_TRUE(narrow.contains(u"Eski Kasar 1000g"));
    EXPECT_TRUE(narrow.contains(u"  1 x 10.00" + QString(16, u' ') + u"10.00"));
}

// The terminal's approval, printed under what the card paid; none without one.
TEST(EscPosReceiptRenderer, ACardSaleCarriesItsAuthorisationCode)
{
    const Json card = generalPayload({ { "kind", "sale" },
                                       { "total", 10.0 },
                                       { "paid", 10.0 },
                                       { "payment", "Kart" },
                                       { "authorizationCode", "A1B2C3" } });
    const QStringList lines = receiptLines(renderReceipt(card));
    const qsizetype paid = lines.indexOf(u"Odenen (Kart):" + QString(10, u' ') + u"10.00 TL");
    ASSERT_GE(paid, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.value(paid + 1), u"  Onay Kodu:" + QString(14, u' ') + u"A1B2C3");
    EXPECT_FALSE(renderReceipt(generalPayload({ { "kind", "sale" }, { "paid", 10.0 } }))
                         .contains("Onay Kodu"));
}

// The receipt printer's own code page, frozen in the job's capabilities, wins over the design's.
TEST(EscPosReceiptRenderer, ThePrintersCodePageWinsOverTheDesigns)
{
    Json payload = generalPayload({ { "kind", "sale" } });
    payload["business"] = { { "name", "ğüşıöç" } };
    const struct
    {
        Json design;
        Json capabilities;
        QByteArray table;
        QByteArray name;
    } cases[] = {
        { Json::object(), Json::object(), {}, "gusioc" },
        { Json::object(), { { "turkishMode", "cp857" } }, "\x1b\x74\x0d", "\xa7\x81\x9f\x8d\x94\x87" },
        { { { "turkishMode", "cp857" } }, { { "turkishMode", "cp1254" } }, "\x1b\x74\x46",
          "\xf0\xfc\xfe\xfd\xf6\xe7" },
        { { { "turkishMode", "cp1254" } }, { { "turkishMode", "universal" } }, {}, "gusioc" },
        { { { "turkishMode", "cp857_xprinter" } }, Json::object(), "\x1b\x74\x18",
          "\xa7\x81\x9f\x8d\x94\x87" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.design.dump() + " " + c.capabilities.dump());
        const QByteArray bytes = renderReceipt(payload, c.design, 58, c.capabilities);
        const QByteArray start("\x1b\x40\x1b\x4d\x00\x1c\x2e", 7);
        EXPECT_TRUE(bytes.startsWith(QByteArray(start + c.table + "\x1b\x61\x01"))) << escposTranscript(bytes).toStdString();
        EXPECT_TRUE(bytes.contains(QByteArray("\x1b\x45\x01" + c.name + "\n"))) << escposTranscript(bytes).toStdString();
    }
}

TEST(EscPosReceiptRenderer, BarcodeQrFooterDrawerAndCut)
{
    const QByteArray barcodeHead("\x1b\x61\x01\x1d\x48\x00\x1d\x68\x41\x1d\x77\x02\x1d\x6b\x49",
                                 15);
    // Turkish letters are dropped from the data.
    EXPECT_TRUE(renderReceipt(generalPayload({ { "number", "SİP-12" } }))
                        .contains(QByteArray(barcodeHead + "\x07\x7b\x42SP-12\n")));
    // A literal "{" would start a code-set function: it is written twice.
    EXPECT_TRUE(renderReceipt(generalPayload({ { "barcode", "A{1" } }))
                        .contains(QByteArray(barcodeHead + "\x06\x7b\x42" + "A{{1\n")));
    // A present but empty barcode prints none, even with a number.
    EXPECT_FALSE(renderReceipt(generalPayload({ { "barcode", " " }, { "number", "N1" } }))
                         .contains("\x1d\x6b"));
    // 253 data bytes fit the count byte; one more and the barcode is left out, never cut.
    EXPECT_TRUE(renderReceipt(generalPayload({ { "barcode", std::string(253, '7') } }))
                        .contains(QByteArray(barcodeHead + "\xff\x7b\x42" + QByteArray(253, '7'))));
    EXPECT_FALSE(renderReceipt(generalPayload({ { "barcode", std::string(254, '7') } }))
                         .contains("\x1d\x6b"));

    const Json withQr = generalPayload({ { "qrData", "sale|id|150.0" } });
    EXPECT_FALSE(renderReceipt(withQr).contains("\x1d\x28\x6b"));
    EXPECT_TRUE(renderReceipt(withQr, { { "showQrCode", true } })
                        .contains(QByteArray(EscPosCodecs::qr(QStringLiteral("sale|id|150.0"))
                                             + '\n')));

    // On 58 mm the footer breaks between words, as the printer would not.
    const QByteArray footerDefault = renderReceipt(generalPayload(Json::object()));
    EXPECT_TRUE(footerDefault.contains("\x1b\x61\x01\x1b\x45\x01"
                                       "Bizi tercih ettiginiz icin\n\x1b\x45\x00\x1b\x45\x01"
                                       "tesekkur ederiz!\n"));
    EXPECT_TRUE(renderReceipt(generalPayload(Json::object()), Json::object(), 80)
                        .contains("\x1b\x61\x01\x1b\x45\x01"
                                  "Bizi tercih ettiginiz icin tesekkur ederiz!\n"));
    Json emptyFooter = generalPayload(Json::object());
    emptyFooter["business"] = { { "receiptFooterText", "" } };
    EXPECT_FALSE(renderReceipt(emptyFooter, { { "footerText", "Design" } }).contains("Design"));
    EXPECT_FALSE(renderReceipt(emptyFooter).contains("Bizi"));
    EXPECT_TRUE(renderReceipt(generalPayload(Json::object()), { { "footerText", " Design " } })
                        .contains("\x1b\x45\x01"
                                  "Design\n"));

    EXPECT_TRUE(footerDefault.endsWith(QByteArray("\x1b\x64\x02\x1d\x56\x41\x08", 7)));
    EXPECT_TRUE(renderReceipt(generalPayload(Json::object()), { { "autoCut", false } })
                        .endsWith(QByteArray("\x1b\x45\x00\x1b\x64\x02", 6)));
    EXPECT_TRUE(renderReceipt(generalPayload(Json::object()), { { "autoCut", "false" } })
                        .endsWith(QByteArray("\x1d\x56\x41\x08", 4)));

}

TEST(EscPosReceiptRenderer, TheDrawerOpensWhenTheDocumentAsksAndThePrintersSwitchIsOn)
{
    // The printer's switch travels as the capability "cashDrawer"; the design profile's option
    // no longer decides, either way.
    const QByteArray pulse("\x1b\x70\x00\x19\xfa", 5);
    const struct
    {
        bool asks;
        Json design;
        Json capabilities;
        bool pulses;
    } cases[] = {
        { true, Json::object(), { { "cashDrawer", true } }, true },
        { true, { { "openCashDrawer", false } }, { { "cashDrawer", true } }, true },
        { true, { { "openCashDrawer", true } }, { { "cashDrawer", false } }, false },
        { true, { { "openCashDrawer", true } }, Json::object(), false },
        { true, Json::object(), { { "cashDrawer", "true" } }, false },
        { false, { { "openCashDrawer", true } }, { { "cashDrawer", true } }, false },
    };
    for (const auto &c : cases) {
        const QByteArray bytes = renderReceipt(generalPayload({ { "openDrawer", c.asks } }),
                                               c.design, 58, c.capabilities);
        EXPECT_EQ(bytes.contains(pulse), c.pulses)
                << c.asks << ' ' << c.design.dump() << ' ' << c.capabilities.dump();
        if (c.pulses)
            EXPECT_TRUE(bytes.startsWith(
                    QByteArray(QByteArray("\x1b\x40\x1b\x4d\x00\x1c\x2e", 7) + pulse)));
    }
}

TEST(EscPosReceiptRenderer, TheShopsNameUnderItsLogoOrAlone)
{
    Json payload = generalPayload(Json::object());
    payload["business"] = { { "name", "Korvane" } };
    const QByteArray raster("\x1d\x76\x30\x00\x01\x00\x01\x00\x80", 9);
    payload["logoEscPosBase64"] = raster.toBase64().toStdString();
    const QByteArray withLogo = renderReceipt(payload, { { "showLogo", true } });
    EXPECT_TRUE(withLogo.contains(QByteArray(raster + "\n\x1b\x61\x01\x1b\x45\x01Korvane\n")))
            << escposTranscript(withLogo).toStdString();
    const QByteArray noShow = renderReceipt(payload);
    EXPECT_FALSE(noShow.contains("\x1d\x76\x30"));
    EXPECT_TRUE(noShow.contains("\x1b\x45\x01Korvane\n"));
    payload.erase("logoEscPosBase64");
    EXPECT_TRUE(renderReceipt(payload, { { "showLogo", true } }).contains("Korvane"));
}

TEST(EscPosReceiptRenderer, UnreadableJobsFailWithoutADocument)
{
    struct Case
    {
        const char *what;
        QString payload;
        QString design;
        bool typeError;
    };
    const QString ok = QStringLiteral("{}");
    const std::vector<Case> cases {
        { "payload not JSON", QStringLiteral("{"), ok, false },
        { "payload a list", QStringLiteral("[]"), ok, true },
        { "design not JSON", ok, QStringLiteral("nope"), false },
        { "business a text", QStringLiteral(R"({"business":"x"})"), ok, true },
        { "document a list", QStringLiteral(R"({"document":[]})"), ok, true },
        { "items a map", QStringLiteral(R"({"items":{}})"), ok, true },
        { "an item a number", QStringLiteral(R"({"items":[1]})"), ok, true },
        { "breakdown a text",
          QStringLiteral(R"({"document":{"paid":1,"paymentBreakdown":"cash"}})"),
          ok,
          true },
        { "logo a number", QStringLiteral(R"({"logoEscPosBase64":5})"), ok, true },
        { "logo not Base64",
          QStringLiteral(R"({"logoEscPosBase64":"@@"})"),
          QStringLiteral(R"({"showLogo":true})"),
          false },
        { "installments a map",
          QStringLiteral(R"({"document":{"kind":"installment_plan","installments":{}}})"),
          ok,
          true },
        { "an installment a text",
          QStringLiteral(R"({"document":{"kind":"installment_plan","installments":["x"]}})"),
          ok,
          true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrintJobRecord job = receiptJob(Json::object(), Json::object(), Json::object());
        job.payloadJson = c.payload;
        job.designSnapshotJson = c.design;
        if (c.typeError)
            EXPECT_THROW(EscPosReceiptRenderer().render(job), TypeError);
        else
            EXPECT_THROW(EscPosReceiptRenderer().render(job), FormatError);
    }
    // A logo that is not Base64 does not matter while the logo is not shown.
    EXPECT_NO_THROW(renderReceipt(Json::parse(R"({"logoEscPosBase64":"@@"})")));
}

// The installment and hazelnut sections where values are missing or at their limits.
TEST(EscPosReceiptSections, MissingValuesAndLimits)
{
    struct Case
    {
        const char *document;
        int paper;
        std::vector<QString> expected;
        std::vector<QString> absent;
    };
    const QString dashes(32, u'-');
    const std::vector<Case> cases {
        { R"({"kind":"installment_plan","financedAmount":100,"installments":[{"amount":50},
            {"no":2,"date":" 2027-02-01 ","amount":50}]})",
          58,
          { u"Taksit Sayisi:" + QString(10, u' ') + u"1 Taksit",
            u"1. Taksit ()" + QString(12, u' ') + u"50.00 TL",
            // The date is not trimmed; the label gives way to the amount.
            QStringLiteral("2. Taksit ( 2027-02-... 50.00 TL") },
          { QStringLiteral("Pesinat") } },
        { R"({"kind":"installment_collection","nextDueDate":""})",
          58,
          { u"Odenen Taksit:" + QString(9, u' ') + u"1. Taksit" },
          { QStringLiteral("Kalan"), QStringLiteral("Vade") } },
        { R"({"kind":"hazelnut_escrow","netKg":100,"rendiment":0,"totalRemainingKg":0.01,
            "number":"EM-1"})",
          58,
          { u"50 BAZ KARSILIGI:" + QString(7, u' ') + u"100.0 kg",
            u"Fis No: #EM-1" + QString(19, u' ') },
          { QStringLiteral("STOK"), QStringLiteral("Borc") } },
        { R"({"kind":"hazelnut_escrow","netKg":100,"rendiment":55})",
          58,
          { u"50 BAZ KARSILIGI:" + QString(7, u' ') + u"110.0 kg" },
          {} },
        { R"({"kind":"hazelnut_price_cut","escrowReceiptNo":" "})",
          58,
          { u"Islem Turu:" + QString(8, u' ') + u"Cariye Alacak" },
          { QStringLiteral("Emanet Fis") } },
        { R"({"kind":"hazelnut_advance","commitmentKg":0.01,"seasonYear":""})",
          58,
          { u"Odeme Sekli:" + QString(15, u' ') + u"Nakit" },
          { QStringLiteral("Taahhut Edilen"), QStringLiteral("Sezon") } },
        { R"({"kind":"hazelnut_advance","customerName":"Abdurrahman Karadenizli Fındıkçıoğlu"})",
          58,
          { QStringLiteral("Musteri: Abdurrahman Karadeni...") },
          {} },
        { R"({"kind":"hazelnut_advance","customerName":"Abdurrahman Karadenizli Fındıkçıoğlu"})",
          80,
          { QStringLiteral("Musteri: Abdurrahman Karadenizli Findikcioglu") },
          {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        expectReceiptLines(receiptLines(renderReceipt(generalPayload(Json::parse(c.document)),
                                                      Json::object(),
                                                      c.paper)),
                           c.expected,
                           c.absent);
    }

    // A price cut without an escrow receipt keeps both dash lines around its place.
    const QStringList cut
            = receiptLines(renderReceipt(generalPayload({ { "kind", "hazelnut_price_cut" } })));
    const qsizetype first = cut.indexOf(u"Kesilen Miktar:" + QString(11, u' ') + u"0.0 kg");
    ASSERT_GE(first, 3);
    EXPECT_EQ(cut.at(first - 1), dashes);
    EXPECT_EQ(cut.at(first - 2), dashes);
    // Hazelnut documents have no totals.
    EXPECT_TRUE(cut.filter(QStringLiteral("GENEL TOPLAM")).isEmpty());
}

TEST(EscPosReceiptRenderer, SupportsItsKindAndVersionOnly)
{
    const EscPosReceiptRenderer escpos;
    const LegacyRawPrintRenderer legacy;
    EXPECT_TRUE(escpos.supports(PrintDocumentKind::receipt, QStringLiteral("escpos-v1")));
    EXPECT_FALSE(escpos.supports(PrintDocumentKind::orderLabel, QStringLiteral("escpos-v1")));
    EXPECT_FALSE(escpos.supports(PrintDocumentKind::receipt, QStringLiteral("legacy-raw-v1")));
    EXPECT_TRUE(legacy.supports(PrintDocumentKind::productLabel, QStringLiteral("legacy-raw-v1")));
    EXPECT_FALSE(legacy.supports(PrintDocumentKind::receipt, QStringLiteral("escpos-v1")));
}

TEST(LegacyRawPrintRenderer, BytesFromTheirText)
{
    const auto render = [](const QString &payload) {
        PrintJobRecord job;
        job.rendererVersion = LegacyRawPrintRenderer::version();
        job.payloadJson = payload;
        return LegacyRawPrintRenderer().render(job).bytes();
    };
    EXPECT_EQ(render(QStringLiteral("27, 64 ,10")), QByteArray("\x1b\x40\x0a", 3));
    EXPECT_EQ(render(QStringLiteral("27,,0x40, +10,")), QByteArray("\x1b\x40\x0a", 3));
    EXPECT_EQ(render(QString()), QByteArray());
    try {
        render(QStringLiteral("1,256"));
        FAIL();
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), u"Legacy raw print byte is out of range.");
    }
    EXPECT_THROW(render(QStringLiteral("-1")), FormatError);
    EXPECT_THROW(render(QStringLiteral(R"({"a":1})")), FormatError);
    EXPECT_THROW(render(QStringLiteral("1.5")), FormatError);
}

} // namespace
} // namespace korvane
