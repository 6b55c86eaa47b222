/*
 * Sends products, orders and sack lots through the printing service and inspects the jobs it
 * stores. The fixture routes both kinds of label to one TSPL device, and the tests parse each
 * job's payloadJson or query print_jobs directly, so they see what was really stored and not just
 * what was returned. Sizes come from the device or, failing that, from the shop's settings.
 * Requests that fail must leave no jobs behind, which is why several tests count the rows after an
 * error.
 */
#include "infrastructure/print_queue/print_store_fixture.h"
#include "infrastructure/printing/labels/label_data.h"
#include "infrastructure/printing/labels/label_print_requests.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "platform/errors/app_error.h"
#include "providers/printing/shelf_label_providers.h"
#include "support/await_task.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// The payload tests rest on these numbers: 58 mm at 203 dpi is 58 * 203 / 25.4 = 463.5, rounded to
// the 464 printable dots they expect.
Settings labelShop()
{
    Settings settings(u"Korvane Market"_s, u"0555 111 22 33"_s, u"Atatürk Cad. 1"_s);
    settings.labelWidthMm = 58;
    settings.labelHeightMm = 40;
    settings.labelGapMm = 3;
    settings.labelDpi = 203;
    return settings;
}

ProductEntity labelProduct(const QString &id, const QString &name)
{
    ProductEntity product;
    product.id = id;
    product.name = name;
    product.price = 12.5;
    product.brand = u"Sütaş"_s;
    product.shelfCode = u"A-3"_s;
    product.vat = 10;
    return product;
}

QString labelPngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so filling them makes the PNG the same on every run.
    image.fill(Qt::black);
    QByteArray png;
    // The buffer writes straight into png, which therefore has to be declared first and outlive
    // it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

class LabelRequestTest : public PrintStoreTest
{
protected:
    LabelRequestTest()
    {
        addDevice(u"label1"_s, PrinterLanguage::tspl);
        routeTo(PrintDocumentKind::productLabel, u"label1"_s, u"product-label-default-v1"_s);
        routeTo(PrintDocumentKind::orderLabel, u"label1"_s, u"order-label-default-v1"_s);
    }

    // Counts rows through raw SQL, so that a test can see what remains after a request has thrown
    // and returned no list.
    int storedJobs() { return int(gateway.rawQuery(u"SELECT id FROM print_jobs"_s).size()); }

    Json payloadOf(const PrintJobRecord &job) { return *json::parse(job.payloadJson.toUtf8()); }

    // A lot of three sacks whose weights agree: 151.5 gross less 1.5 tare is 150 net. The sack
    // count is the number of labels when the caller gives none, and the first eight characters of
    // the id, in capitals, become the receipt number.
    CustomerHazelnutEscrowEntity escrow()
    {
        CustomerHazelnutEscrowEntity lot;
        lot.id = u"e1a2b3c4d5e6"_s;
        lot.customerId = u"c1"_s;
        lot.sackCount = 3;
        lot.grossKg = 151.5;
        lot.tareKg = 1.5;
        lot.netKg = 150;
        lot.rendiment = 52;
        lot.createdAt = QDateTime(QDate(2026, 9, 1), QTime(8, 30));
        return lot;
    }

    // Must stay above service: members are initialised in the order of their declaration, and
    // service takes this pointer.
    std::shared_ptr<SqlitePrintingRepository> printing
            = std::make_shared<SqlitePrintingRepository>(shared);
    SqlitePrintingApplicationService service {
        printing, nullptr, std::make_shared<PrintAssetEncoder>(), nullptr
    };
    // The empty phone is deliberate input: the sack payload must carry it as null, not as an empty
    // text.
    const CustomerEntity farmer { .id = "c1", .name = "Hasan Çelik", .phone = "" };
};

// Capability first, then the transport configuration, then the settings; the printable width
// defaults to the resolved width at the resolved dpi.
TEST_F(LabelRequestTest, MediaComesFromTheFirstSourceThatHasIt)
{
    struct Case
    {
        Json capabilities;
        Json transport;
        LabelMedia expected;
    };
    // In the second case the capability width 50.9 is cut to 50 and wins over the transport's 100,
    // the height comes from the transport, the gap from the settings, and 50 * 300 / 25.4 = 590.6
    // gives 591 dots. In the third a null capability counts as absent, but the transport's gap of
    // 0 is a real value and does not fall through to the settings' 3; the stated 384 dots replace
    // the computed 464.
    const Case cases[] = {
        { Json::object(), Json::object(), { 58, 40, 3, 203, 464, false } },
        { Json { { "mediaWidthMm", 50.9 }, { "dpi", 300 }, { "autoDetectGap", true } },
          Json { { "labelWidthMm", 100 },
                 { "labelHeightMm", 30 },
                 { "autoDetectLabelGap", false } },
          { 50, 30, 3, 300, 591, true } },
        { Json { { "gapMm", nullptr }, { "printableWidthDots", 384 } },
          Json { { "labelGapMm", 0 } },
          { 58, 40, 0, 203, 384, false } },
    };
    for (const Case &c : cases) {
        PrinterDeviceProfile device;
        device.capabilities = c.capabilities;
        device.transportConfig = c.transport;
        const LabelMedia media = LabelMedia::resolve(device, labelShop());
        // The fields are compared as one tuple, so a new field of LabelMedia goes unchecked until
        // it is added to both lists.
        EXPECT_EQ(std::tie(media.widthMm,
                           media.heightMm,
                           media.gapMm,
                           media.dpi,
                           media.printableWidthDots,
                           media.autoDetectGap),
                  std::tie(c.expected.widthMm,
                           c.expected.heightMm,
                           c.expected.gapMm,
                           c.expected.dpi,
                           c.expected.printableWidthDots,
                           c.expected.autoDetectGap))
                << c.capabilities.dump();
    }
    Settings fifty = labelShop();
    fifty.labelWidthMm = 50;
    // Without a device the settings alone decide: 50 * 203 / 25.4 = 399.6, rounded to 400.
    EXPECT_EQ(LabelMedia::resolve(std::nullopt, fifty).printableWidthDots, 400);

    // A value of the wrong kind is not treated as absent. The text "203" or a number in place of a
    // bool raises ArgumentError instead of falling through to the next source.
    PrinterDeviceProfile wrong;
    wrong.capabilities = Json { { "dpi", "203" } };
    EXPECT_THROW(LabelMedia::resolve(wrong, labelShop()), ArgumentError);
    wrong.capabilities = Json { { "autoDetectGap", 1 } };
    EXPECT_THROW(LabelMedia::resolve(wrong, labelShop()), ArgumentError);
}

TEST_F(LabelRequestTest, ProductLabelsAreOneJobEachWithTheirLabel)
{
    const QList<ProductEntity> products { labelProduct(u"869001"_s, u"Süt"_s),
                                          labelProduct(u"869002"_s, u"Ayran"_s),
                                          labelProduct(u"869003"_s, u"Peynir"_s),
                                          labelProduct(u"869004"_s, u"Yoğurt"_s) };
    // The jobs come back in the order of the products, which the index comparisons below depend
    // on.
    const QList<PrintJobRecord> jobs = awaitTask(service.queueProductLabels(products, labelShop()));
    ASSERT_EQ(jobs.size(), 4);
    EXPECT_EQ(storedJobs(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(jobs[i].kind, PrintDocumentKind::productLabel);
        EXPECT_EQ(jobs[i].copies, 1);
        const Json payload = payloadOf(jobs[i]);
        std::vector<std::string> keys;
        for (const auto &[key, value] : payload.items())
            keys.push_back(key);
        // The keys are compared as a list, so their order counts as well as their presence.
        EXPECT_EQ(keys,
                  (std::vector<std::string> { "labels",
                                              "labelWidthMm",
                                              "labelHeightMm",
                                              "labelGapMm",
                                              "labelDpi",
                                              "printableWidthDots",
                                              "autoDetectGap",
                                              "logoBytesBase64" }))
                << "the built-in logo is the shop's logo when none is set";
        // The payload holds an array of labels, yet each job carries one, so four products make
        // four jobs.
        ASSERT_EQ(payload["labels"].size(), 1u);
        const LabelModel label = LabelModel::fromMap(payload["labels"][0]);
        EXPECT_EQ(label.productName, products[i].name);
        EXPECT_EQ(label.barcode, products[i].id);
        EXPECT_EQ(label.qrData, u"product|"_s + products[i].id);
        EXPECT_EQ(label.businessName, u"Korvane Market"_s);
        EXPECT_EQ(label.vat, 10);
        // The time is taken from the fixture's clock, so it can be compared exactly.
        EXPECT_EQ(label.timestamp, clock->now());
    }
}

// A logo larger than any label shows is stored at the size a label can use; one of exactly
// that size is stored byte for byte as loaded.
TEST_F(LabelRequestTest, LogoIsStoredNoLargerThanALabelShows)
{
    struct Case
    {
        QSize loaded;
        QSize stored;
    };
    // The results fit a box of 400 by 128 with the proportions kept. For 2000 x 1000 the height is
    // the tighter limit, 128 / 1000 = 0.128, giving 256 x 128; for 1600 x 128 it is the width, 400
    // / 1600 = 0.25, giving 400 x 32. The 120 x 40 logo is not enlarged.
    const Case cases[] = {
        { { 400, 128 }, { 400, 128 } },
        { { 2000, 1000 }, { 256, 128 } },
        { { 1600, 128 }, { 400, 32 } },
        { { 120, 40 }, { 120, 40 } },
    };
    for (const Case &c : cases) {
        Settings settings = labelShop();
        settings.businessLogo = labelPngDataUrl(c.loaded);
        const auto jobs = awaitTask(
                service.queueProductLabels({ labelProduct(u"869001"_s, u"Süt"_s) }, settings));
        const QByteArray stored = QByteArray::fromBase64(
                payloadOf(jobs.first())["logoBytesBase64"].get<QString>().toLatin1());
        EXPECT_EQ(QImage::fromData(stored).size(), c.stored) << c.loaded.width();
        // Applies to the small logo too: whatever needs no shrinking must not be encoded again.
        // The part of the data URL after the comma is the original PNG in base64.
        if (c.loaded == c.stored) {
            const QString source = *settings.businessLogo;
            EXPECT_EQ(stored,
                      QByteArray::fromBase64(source.mid(source.indexOf(u',') + 1).toLatin1()));
        }
    }
}

TEST_F(LabelRequestTest, SackLabelsAreAllQueuedOrNone)
{
    // With no count given, the lot's own sackCount of 3 decides how many labels are made.
    const auto jobs = awaitTask(
            service.queueHazelnutSackLabels(std::nullopt, farmer, escrow(), labelShop()));
    ASSERT_EQ(jobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Json payload = payloadOf(jobs[i]);
        EXPECT_EQ(jobs[i].kind, PrintDocumentKind::orderLabel);
        EXPECT_EQ(payload["isSackLabel"], true);
        // Sacks are numbered from 1 on the label, while the list of jobs starts at 0.
        EXPECT_EQ(payload["sackIndex"], i + 1);
        EXPECT_EQ(payload["totalSacks"], 3);
        EXPECT_EQ(payload["receiptNo"], "E1A2B3C4");
        EXPECT_EQ(payload["orderNo"], "E1A2B3C4");
        EXPECT_TRUE(payload["customerPhone"].is_null());
        // The lot built by escrow() sets no warehouse, so this is the name used by default.
        EXPECT_EQ(payload["warehouseName"], "Ana Depo");
        EXPECT_EQ(payload["labelWidthMm"], 58);
    }
    // Counted here so that the checks below have a known start of three rows.
    EXPECT_EQ(storedJobs(), 3);
    EXPECT_TRUE(
            awaitTask(service.queueHazelnutSackLabels(0, farmer, escrow(), labelShop())).isEmpty());

    // The store fails at the second sack: the first is not left queued either.
    gateway.rawUpdate(u"CREATE TRIGGER second_sack_fails BEFORE INSERT ON print_jobs "
                      "WHEN (SELECT COUNT(*) FROM print_jobs) >= 4 "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    // Three rows exist already. The first insert sees a count of 3 and passes, the second sees 4
    // and is aborted by the trigger, so the failure falls in the middle of the batch.
    EXPECT_ANY_THROW(awaitTask(
            service.queueHazelnutSackLabels(std::nullopt, farmer, escrow(), labelShop())));
    // RAISE(ABORT) undoes only the statement that failed. The first sack's row is gone as well
    // only if all the inserts share one transaction, and that is what this count proves.
    EXPECT_EQ(storedJobs(), 3);
}

TEST_F(LabelRequestTest, CopiesAboveTwentyAreRefusedAndNothingIsStored)
{
    Settings settings = labelShop();
    settings.labelPrinterCopies = 21;
    // Caught by hand because the text shown to the user is checked too, not just the type. FAIL
    // covers the case where nothing is thrown.
    try {
        awaitTask(service.queueHazelnutSackLabels(std::nullopt, farmer, escrow(), settings));
        FAIL() << "21 copies accepted";
    } catch (const PrintingConfigurationException &error) {
        EXPECT_EQ(error.message(), u"Kopya sayısı 1 ile 20 arasında olmalıdır."_s);
    }
    EXPECT_EQ(storedJobs(), 0);

    // In the settings 0 means one copy and is not an error, unlike a 0 passed as an option to
    // queueOrderLabel. The sack count of 1 given here overrides the lot's 3.
    settings.labelPrinterCopies = 0;
    const auto jobs = awaitTask(service.queueHazelnutSackLabels(1, farmer, escrow(), settings));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().copies, 1);
}

TEST_F(LabelRequestTest, SackLabelsWithoutALabelPrinterTakeTheSettingsAndFallbackSize)
{
    Settings settings = labelShop();
    settings.labelWidthMm = 0;
    settings.labelHeightMm = 0;
    // Builds the payload directly, without the service or a job. The zero sizes fall back to 50 x
    // 30 mm in the payload only; the printable width was resolved earlier from 0 mm and therefore
    // stays 0 instead of becoming 400.
    const Json payload = labelPayloads::sackLabel(
            farmer, escrow(), settings, LabelMedia::resolve(std::nullopt, settings), 1, 1);
    EXPECT_EQ(payload["labelWidthMm"], 50);
    EXPECT_EQ(payload["labelHeightMm"], 30);
    EXPECT_EQ(payload["printableWidthDots"], 0);
}

// The products screen's queue: three ticked products become three product-label jobs.
TEST_F(LabelRequestTest, ShelfLabelsGoThroughThePrintQueue)
{
    // PrintQueueShelfLabels takes shared ownership of its service, so the fixture's plain member
    // cannot be passed. This local also hides the fixture's shared, from which printing was built.
    auto shared = std::make_shared<SqlitePrintingApplicationService>(
            printing, nullptr, std::make_shared<PrintAssetEncoder>(), nullptr);
    PrintQueueShelfLabels queue(shared);
    const int queued
            = awaitTask(queue.queueProductLabels({ labelProduct(u"869001"_s, u"Süt"_s),
                                                   labelProduct(u"869002"_s, u"Ayran"_s),
                                                   labelProduct(u"869003"_s, u"Peynir"_s) },
                                                 labelShop()));
    EXPECT_EQ(queued, 3);
    // Read from the table, so the count returned by the queue is checked against what was stored.
    const auto kinds = gateway.rawQuery(u"SELECT kind FROM print_jobs"_s);
    ASSERT_EQ(kinds.size(), 3);
    for (const Json &row : kinds)
        EXPECT_EQ(row["kind"], "productLabel");
}

TEST_F(LabelRequestTest, OrderLabelPayloadFollowsTheOrderAndTheCustomer)
{
    struct Case
    {
        double balance;
        double paid;
        int lineCount;
        double previousDebt;
        const char *status;
        const char *productName;
        double quantity;
    };
    // The order is worth 100. A balance of -300 is a debt of 300, which leaves 200 from before
    // this order; -50 is less than the order itself and gives 0, never a negative debt. Paying
    // 99.995 counts as paid in full, so the comparison allows a small shortfall. A single line
    // lends its name and quantity, while 3 lines or none become a summary with quantity 1.
    const Case cases[] = {
        { -300, 0, 1, 200, "Vadeli", "Fındık", 2.0 },
        { -50, 40, 3, 0, "Kısmi Ödeme", "3 Ürün / Paket", 1.0 },
        { 20, 99.995, 0, 0, "Ödendi", "0 Ürün / Paket", 1.0 },
    };
    for (const Case &c : cases) {
        OrderEntity order;
        order.id = u"0f8e7d6c-5b4a-4321-9876-abcdefabcdef"_s;
        order.orderNumber = u"SP-1042"_s;
        order.customerId = u"0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f"_s;
        // The total comes from these items and not from the lines passed beside them: those add up
        // to 100, 300 and 0 in the three cases, yet the QR text ends in 100.0 each time.
        order.items = QList<Json> { Json {
                { "product_id", "p1" }, { "quantity", 1 }, { "unit_price", 100 } } };
        order.createdAt = QDateTime(QDate(2026, 8, 4), QTime(12, 34));
        QList<Json> lines;
        for (int i = 0; i < c.lineCount; ++i)
            lines.append(
                    Json { { "product_name", "Fındık" }, { "quantity", 2 }, { "unit_price", 50 } });
        const CustomerEntity customer {
            .id = order.customerId, .name = "Ayşe", .phone = "05551234567", .balance = c.balance
        };
        const PrintJobRecord job
                = awaitTask(service.queueOrderLabel(order, lines, labelShop(), customer, c.paid));
        const Json payload = payloadOf(job);
        EXPECT_EQ(job.kind, PrintDocumentKind::orderLabel);
        EXPECT_EQ(payload["previousDebt"].get<double>(), c.previousDebt) << c.balance;
        EXPECT_EQ(payload["paymentStatus"], c.status);
        EXPECT_EQ(payload["productName"], c.productName);
        EXPECT_EQ(payload["quantity"].get<double>(), c.quantity);
        // The first eight characters of the customer's id, in capitals.
        EXPECT_EQ(payload["customerNo"], "0A1B2C3D");
        EXPECT_EQ(payload["orderNo"], "SP-1042");
        EXPECT_EQ(payload["qrData"], "order|0f8e7d6c-5b4a-4321-9876-abcdefabcdef|100.0");
        EXPECT_EQ(payload["printableWidthDots"], 464);
    }

    OrderEntity order;
    order.id = u"o2"_s;
    order.customerId = u"c9"_s;
    // Copies given as an option are checked strictly: 0 is refused just as 21 is, and neither is
    // adjusted.
    for (const int copies : { 21, 0 }) {
        EXPECT_THROW(awaitTask(service.queueOrderLabel(
                             order, {}, labelShop(), std::nullopt, 0, { .copies = copies })),
                     PrintingConfigurationException);
    }
    // The three jobs of the cases above; the two refused requests added none.
    EXPECT_EQ(storedJobs(), 3);
}

} // namespace
} // namespace korvane::test
