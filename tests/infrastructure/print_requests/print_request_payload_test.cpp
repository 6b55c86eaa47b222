#include "infrastructure/print_queue/print_store_fixture.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "infrastructure/printing/printing_runtime.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "support/await_task.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The shop every golden is printed for.
Settings printRequestShop()
{
    Settings settings(QStringLiteral("Korvane Market"),
                      QStringLiteral("0555 111 22 33"),
                      QStringLiteral("Atatürk Cad. 1"));
    settings.businessType = QStringLiteral("  Şarküteri  ");
    settings.businessTaxId = QStringLiteral("1234567890");
    settings.businessEmail = QStringLiteral("  ");
    return settings;
}

const CustomerEntity kMehmet {
    .id = "c1", .name = "Mehmet Yılmaz", .phone = "05551234567", .balance = -250.5
};

// The exact payload text of a receipt for printRequestShop().
std::string printRequestPayload(const std::string &document, const std::string &items = "[]")
{
    return R"({"business":{"name":"Korvane Market","subtitle":"Şarküteri","address":"Atatürk Cad. 1",)"
           R"("phone":"0555 111 22 33","taxId":"1234567890","email":null,)"
           R"("receiptFooterText":"Bizi tercih ettiğiniz için teşekkür ederiz!"},"document":)"
            + document + R"(,"items":)" + items + R"(,"currency":"TL"})";
}

class PrintRequestTest : public PrintStoreTest
{
protected:
    PrintRequestTest()
    {
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0, 1, 234)));
        addDevice(QStringLiteral("p1"));
        routeTo(PrintDocumentKind::receipt,
                QStringLiteral("p1"),
                QStringLiteral("receipt-default-v1"));
    }

    // No runtime and no logo, so the payload is the document alone; the runtime and the logo
    // have tests of their own.
    SqlitePrintingApplicationService service {
        std::make_shared<SqlitePrintingRepository>(shared),
        nullptr,
        nullptr,
        [this](const QString &id) -> std::optional<CustomerEntity> {
            lookups.append(id);
            if (lookupFails)
                throw StateError(QStringLiteral("müşteri okunamadı"));
            if (id == kMehmet.id)
                return kMehmet;
            return std::nullopt;
        }
    };
    QStringList lookups;
    bool lookupFails = false;

    qint64 storedJobs()
    {
        return gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM print_jobs"))
                .at(0)["n"]
                .get<qint64>();
    }
};

TEST_F(PrintRequestTest, SaleReceiptWithMixedPaymentAndWalkInCustomer)
{
    SaleEntity sale { .id = "sale-0001-abcdef",
                      .totalAmount = 150,
                      .paidAmount = 150,
                      .discountAmount = 10,
                      .paymentMethod = "karma",
                      .createdAt = QDateTime(QDate(2026, 12, 15), QTime(10, 0)),
                      .createdBy = "kasiyer1" };
    const QList<Json> lines {
        Json { { "product_id", "869" },
               { "product_name", "Çay" },
               { "quantity", 2 },
               { "unit_price", 40 },
               { "barcode", "869" } },
        Json { { "product_id", "870" },
               { "product_name", "  " },
               { "quantity", 1 },
               { "price", 80 } },
    };
    const CustomerEntity walkIn { .name = "Genel Müşteri" };
    const Json breakdown { { "cash_applied", 50.0 }, { "card", 70.0 }, { "debt", 30.0 } };

    const PrintJobRecord job = awaitTask(
            service.queueSaleReceipt(sale, lines, walkIn, printRequestShop(), breakdown));

    EXPECT_EQ(
            job.payloadJson.toStdString(),
            printRequestPayload(
                    R"({"kind":"sale","number":"S-ABCDEF","date":"2026-12-15T10:00:00.000",)"
                    R"("payment":"Karma","paymentBreakdown":{"cash_applied":50.0,"card":70.0,"debt":30.0},)"
                    R"("cashier":"kasiyer1","customerName":"Genel Müşteri","customerPhone":"",)"
                    R"("customerBalance":0.0,"subtotal":160.0,"discount":10.0,"total":150.0,)"
                    R"("paid":150.0,"remaining":0.0,"openDrawer":true,)"
                    R"("qrData":"sale|sale-0001-abcdef|150.0"})",
                    R"([{"name":"Çay","quantity":2.0,"unitPrice":40.0,"total":80.0},)"
                    R"({"name":"870","quantity":1.0,"unitPrice":80.0,"total":80.0}])"));
    EXPECT_TRUE(lookups.isEmpty()) << "a walk-in sale has no customer to look up";
    // The cash part of a mixed payment opens the drawer; card and credit alone do not.
    const Json noCash { { "cash_applied", 0.0 }, { "card", 120.0 }, { "debt", 30.0 } };
    EXPECT_EQ(json::parse(awaitTask(service.queueSaleReceipt(
                                            sale, lines, walkIn, printRequestShop(), noCash))
                                  .payloadJson.toStdString())
                      ->at("document")["openDrawer"],
              false);
    EXPECT_EQ(job.state, PrintJobState::queued);
    EXPECT_EQ(job.copies, 1);

    // No lines: the subtotal is the total with its discount back; a cash change breakdown.
    sale.paymentMethod = QStringLiteral("cash");
    sale.customerId = QStringLiteral("c1");
    const Json change { { "cash_tendered", 200.0 }, { "change", 50.0 } };
    const Json cash = *json::parse(
            awaitTask(service.queueSaleReceipt(sale, {}, walkIn, printRequestShop(), change))
                    .payloadJson.toStdString());
    EXPECT_EQ(cash["document"]["subtotal"], 160.0);
    EXPECT_EQ(cash["document"]["openDrawer"], true);
    EXPECT_EQ(cash["document"]["customerName"], "Mehmet Yılmaz") << "the placeholder was refreshed";
    EXPECT_EQ(cash["items"], Json::array());
}

TEST_F(PrintRequestTest, OrderReceiptLooksUpItsCustomerAndKeepsItsCopies)
{
    const Json item {
        { "product_id", "p1" }, { "product_name", "Kaşar" }, { "quantity", 2 }, { "unit_price", 60 }
    };
    const OrderEntity order { .id = "ord-7f3a-0000-1111",
                              .orderNumber = "SP-1042-ord-xyz",
                              .customerId = "c1",
                              .createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 15, 250)),
                              .items = { item },
                              .notes = "Kapıda ödeme",
                              .discountAmount = 5 };
    const PrintJobRecord job = awaitTask(service.queueOrderReceipt(
            order,
            { item },
            std::nullopt,
            printRequestShop(),
            { .copies = 2, .paidAmount = 115.0, .paymentMethod = "cash" }));

    EXPECT_EQ(job.payloadJson.toStdString(),
              printRequestPayload(
                      R"({"kind":"order","number":"SP-1042","date":"2026-12-15T09:30:15.250",)"
                      R"("payment":"Nakit","paymentBreakdown":null,"cashier":null,)"
                      R"("customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                      R"("customerBalance":-250.5,"subtotal":120.0,"discount":5.0,"total":115.0,)"
                      R"("paid":115.0,"notes":"Kapıda ödeme","openDrawer":true,)"
                      R"("qrData":"order|ord-7f3a-0000-1111|115.0","barcode":"SP-1042"})",
                      R"([{"name":"Kaşar","quantity":2.0,"unitPrice":60.0,"total":120.0}])"));
    EXPECT_EQ(job.copies, 2);
    EXPECT_EQ(lookups, QStringList { QStringLiteral("c1") });

    // A discount above the subtotal prints a total of 0; a failing lookup keeps what was passed.
    OrderEntity discounted = order;
    discounted.discountAmount = 120;
    discounted.orderNumber.clear();
    lookupFails = true;
    const Json zero = *json::parse(
            awaitTask(service.queueOrderReceipt(discounted, {}, std::nullopt, printRequestShop()))
                    .payloadJson.toStdString());
    EXPECT_EQ(zero["document"]["total"], 0.0);
    EXPECT_EQ(zero["document"]["qrData"], "order|ord-7f3a-0000-1111|0.0");
    EXPECT_EQ(zero["document"]["payment"], "Sipariş");
    EXPECT_EQ(zero["document"]["customerName"], "c1");
    EXPECT_EQ(zero["document"]["customerPhone"], nullptr);
}

TEST_F(PrintRequestTest, CollectionAndInstallmentReceipts)
{
    CustomerEntity customer = kMehmet;
    customer.balance = -100;
    const auto document = [&](const PrintJobRecord &job) {
        return job.payloadJson.toStdString();
    };
    EXPECT_EQ(
            document(awaitTask(service.queueCollectionReceipt(customer,
                                                              QStringLiteral("Nakit"),
                                                              QStringLiteral("Kısmi ödeme"),
                                                              printRequestShop(),
                                                              150.5))),
            printRequestPayload(
                    R"({"kind":"collection","number":"TAH-1797318001234","date":"2026-12-15 10:00",)"
                    R"("payment":"Nakit","customerName":"Mehmet Yılmaz","customerBalance":-100.0,)"
                    R"("subtotal":150.5,"total":150.5,"paid":150.5,"notes":"Kısmi ödeme",)"
                    R"("openDrawer":true})"));

    const CustomerInstallmentEntity third { .installmentNo = 3 };
    EXPECT_EQ(
            document(awaitTask(service.queueInstallmentPaymentReceipt(customer,
                                                                      third,
                                                                      QStringLiteral("2027-01-15"),
                                                                      QStringLiteral("card"),
                                                                      2,
                                                                      500,
                                                                      1000,
                                                                      printRequestShop()))),
            printRequestPayload(
                    R"({"kind":"installment_collection","number":"TT-001234","date":"2026-12-15 10:00",)"
                    R"("payment":"Kart","customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                    R"("customerBalance":-100.0,"installmentNo":3,"paid":500.0,"total":500.0,)"
                    R"("remainingCount":2,"remainingDebt":1000.0,"nextDueDate":"2027-01-15",)"
                    R"("openDrawer":false})"));

    const CustomerInstallmentPlanEntity plan { .id = "plan-1234-abcd-ef56",
                                               .totalAmount = 3000,
                                               .downPayment = 500,
                                               .installmentCount = 2,
                                               .description = "Buzdolabı",
                                               .createdAt
                                               = QDateTime(QDate(2026, 12, 1), QTime(14, 5, 33)) };
    const QList<CustomerInstallmentEntity> installments {
        { .installmentNo = 1, .amount = 1250, .dueDate = "2027-01-01" },
        { .installmentNo = 2, .amount = 1250, .dueDate = "2027-02-01" },
    };
    EXPECT_EQ(
            document(awaitTask(service.queueInstallmentPlanReceipt(
                    customer, installments, plan, printRequestShop()))),
            printRequestPayload(
                    R"({"kind":"installment_plan","number":"TK-D-EF56","date":"2026-12-01 14:05",)"
                    R"("customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                    R"("customerBalance":-100.0,"description":"Buzdolabı","total":3000.0,)"
                    R"("downPayment":500.0,"financedAmount":2500.0,"installmentCount":2,)"
                    R"("openDrawer":true,"installments":[{"no":1,"date":"2027-01-01","amount":1250.0},)"
                    R"({"no":2,"date":"2027-02-01","amount":1250.0}]})"));

    // An id of eight characters is printed as it is.
    CustomerInstallmentPlanEntity shortId = plan;
    shortId.id = QStringLiteral("plan-abc");
    EXPECT_EQ(json::parse(document(awaitTask(service.queueInstallmentPlanReceipt(
                                  customer, {}, shortId, printRequestShop()))))
                      .value()["document"]["number"],
              "TK-plan-abc");
}

TEST_F(PrintRequestTest, HazelnutEscrowPriceCutAndAdvanceReceipts)
{
    const auto document = [&](const PrintJobRecord &job) {
        return job.payloadJson.toStdString();
    };
    const CustomerHazelnutEscrowEntity escrow { .id = "esc-abcdef12-0000",
                                                .grossKg = 510,
                                                .sackCount = 10,
                                                .tareKg = 10,
                                                .netKg = 500,
                                                .rendiment = 51.25,
                                                .notes = "Kuru",
                                                .createdAt
                                                = QDateTime(QDate(2026, 12, 10), QTime(8, 0)) };
    // 51.25 is exact in binary: one digit rounds the tie away from zero, as the receipt prints it.
    EXPECT_EQ(
            document(awaitTask(
                    service.queueHazelnutEscrowReceipt(kMehmet, escrow, printRequestShop(), 800))),
            printRequestPayload(
                    R"({"kind":"hazelnut_escrow","number":"EM-ESC-ABCD","date":"2026-12-10 08:00",)"
                    R"("customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                    R"("customerBalance":-250.5,"warehouseName":"Ana Depo","sackCount":10,)"
                    R"("tareKg":10.0,"grossKg":510.0,"netKg":500.0,"rendiment":51.25,)"
                    R"("totalRemainingKg":800.0,"notes":"Kuru","barcode":"EM-ESC-ABCD",)"
                    R"("qrData":"escrow|EM-ESC-ABCD|500.0|51.3"})"));

    CustomerHazelnutEscrowEntity numbered = escrow;
    numbered.receiptNo = QStringLiteral("EM-0042");
    numbered.warehouseName = QStringLiteral("Merkez Depo");
    const HazelnutPriceCutEntity cut { .id = "pc-9f8e7d6c-1111",
                                       .cutKg = 200,
                                       .rendiment = 52,
                                       .basePrice50 = 100,
                                       .effectivePrice = 104,
                                       .totalAmount = 20800,
                                       .settlementType = "OFFSET_DEBT",
                                       .createdAt = QDateTime(QDate(2026, 12, 14), QTime(16, 45)) };
    EXPECT_EQ(
            document(awaitTask(service.queueHazelnutPriceCutReceipt(
                    kMehmet, numbered, cut, printRequestShop(), 300))),
            printRequestPayload(
                    R"({"kind":"hazelnut_price_cut","number":"PC-9F8E7","date":"2026-12-14 16:45",)"
                    R"("customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                    R"("customerBalance":-250.5,"escrowReceiptNo":"EM-0042",)"
                    R"("warehouseName":"Merkez Depo","cutKg":200.0,"rendiment":52.0,)"
                    R"("basePrice50":100.0,"effectivePrice":104.0,"total":20800.0,)"
                    R"("settlementType":"OFFSET_DEBT","remainingEscrowKg":300.0,"notes":null,)"
                    R"("barcode":"PC-9F8E7","qrData":"pricecut|pc-9f8e7d6c-1111|200.0|20800.00"})"));

    // "Cash" is not "cash": the advance went by bank and opens no drawer.
    EXPECT_EQ(
            document(awaitTask(service.queueHazelnutAdvanceReceipt(1000.0,
                                                                   kMehmet,
                                                                   std::nullopt,
                                                                   QStringLiteral("Cash"),
                                                                   std::nullopt,
                                                                   5000,
                                                                   printRequestShop()))),
            printRequestPayload(
                    R"({"kind":"hazelnut_advance","number":"AV-001234","date":"2026-12-15 10:00",)"
                    R"("customerName":"Mehmet Yılmaz","customerPhone":"05551234567",)"
                    R"("customerBalance":-250.5,"total":5000.0,"payment":"Banka / Havale",)"
                    R"("commitmentKg":1000.0,"seasonYear":"2026 Hasat Sezonu","notes":null,)"
                    R"("openDrawer":false,"barcode":"AV-001234",)"
                    R"("qrData":"advance|c1|5000.00|1797318001234"})"));
}

TEST_F(PrintRequestTest, ReportReceiptTurnsCategoriesIntoLines)
{
    const ReportSummary summary { .totalRevenue = 1250.5,
                                  .totalSales = 12,
                                  .totalDebt = 300.25,
                                  .totalCollected = 950.25,
                                  .range = DateRange::today() };
    const QList<CategoryRevenue> categories { { .name = "İçecek", .revenue = 250.5, .count = 3 },
                                              { .name = "Genel", .revenue = 1000, .count = 0 } };
    const PrintJobRecord job = awaitTask(
            service.queueReport(QStringLiteral("Z"), summary, categories, printRequestShop()));
    EXPECT_EQ(job.payloadJson.toStdString(),
              printRequestPayload(
                      R"({"kind":"report","number":"Z RAPORU","date":"2026-12-15 10:00",)"
                      R"("payment":"Bugün","subtotal":1250.5,"total":1250.5,"paid":950.25,)"
                      R"("notes":"12 satış · Borç 300.25"})",
                      R"([{"name":"İçecek","quantity":3.0,"unitPrice":83.5,"total":250.5},)"
                      R"({"name":"Genel","quantity":0.0,"unitPrice":0.0,"total":1000.0}])"));
}

TEST_F(PrintRequestTest, AFailedRequestStoresNoJob)
{
    const SaleEntity sale { .id = "s1", .totalAmount = 10 };
    const CustomerEntity walkIn { .name = "Genel Müşteri" };
    const OrderEntity order { .id = "o1" };
    struct Case
    {
        const char *what;
        std::function<QCoro::Task<PrintJobRecord>()> request;
        QString message;
    };
    const std::vector<Case> cases {
        { "a quantity that is text",
          [&] {
              return service.queueSaleReceipt(sale,
                                              { Json { { "quantity", "2" } } },
                                              walkIn,
                                              printRequestShop(),
                                              std::nullopt);
          },
          {} },
        { "no copies",
          [&] {
              return service.queueOrderReceipt(
                      order, {}, std::nullopt, printRequestShop(), { .copies = 0 });
          },
          QStringLiteral("Kopya sayısı 1 ile 20 arasında olmalıdır.") },
        { "21 copies",
          [&] {
              return service.queueOrderReceipt(
                      order, {}, std::nullopt, printRequestShop(), { .copies = 21 });
          },
          QStringLiteral("Kopya sayısı 1 ile 20 arasında olmalıdır.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            awaitTask(c.request());
            ADD_FAILURE() << "the request was taken";
        } catch (const AppError &error) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
        EXPECT_EQ(storedJobs(), 0);
    }
}

TEST_F(PrintRequestTest, CopiesAndPaperWidthComeFromTheRoutedPrinter)
{
    const auto copiesFor = [&](const Json &configured) {
        PrinterDeviceProfile device = *repo.getDevice(QStringLiteral("p1"));
        device.transportConfig["copies"] = configured;
        repo.saveDevice(device);
        return awaitTask(service.queueCollectionReceipt(
                                 kMehmet, QStringLiteral("cash"), {}, printRequestShop(), 1))
                .copies;
    };
    EXPECT_EQ(copiesFor(0), 1);
    EXPECT_EQ(copiesFor(50), 20);
    EXPECT_EQ(copiesFor(3.9), 3);
    EXPECT_EQ(copiesFor(nullptr), 1);
    const qint64 before = storedJobs();
    EXPECT_THROW(copiesFor("2"), ArgumentError) << "a copy count that is text fails the request";
    EXPECT_EQ(storedJobs(), before);
}

// The logo raster rides in the payload at the paper's width.
TEST_F(PrintRequestTest, TheLogoRasterFollowsThePaperWidth)
{
    QImage logo(600, 60, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    Settings settings = printRequestShop();
    settings.businessLogo
            = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());

    SqlitePrintingApplicationService withLogo { std::make_shared<SqlitePrintingRepository>(shared),
                                                nullptr,
                                                std::make_shared<PrintAssetEncoder>(),
                                                {} };
    const auto rasterFor = [&](std::optional<int> paperWidthMm) {
        PrinterDeviceProfile device = *repo.getDevice(QStringLiteral("p1"));
        device.capabilities
                = paperWidthMm ? Json { { "paperWidthMm", *paperWidthMm } } : Json::object();
        repo.saveDevice(device);
        const Json payload
                = *json::parse(awaitTask(withLogo.queueCollectionReceipt(
                                                 kMehmet, QStringLiteral("cash"), {}, settings, 1))
                                       .payloadJson.toStdString());
        EXPECT_EQ(payload.items().begin() == payload.items().end(), false);
        EXPECT_EQ((--payload.end()).key(), "logoEscPosBase64") << "the logo is the last key";
        return QByteArray::fromBase64(payload["logoEscPosBase64"].get<QString>().toLatin1());
    };
    const auto widthDots = [](const QByteArray &raster) {
        return (quint8(raster.at(4)) | quint8(raster.at(5)) << 8) * 8;
    };
    EXPECT_EQ(widthDots(rasterFor(80)), 448);
    EXPECT_EQ(widthDots(rasterFor(58)), 320);
    EXPECT_EQ(widthDots(rasterFor(std::nullopt)), 320);
}

} // namespace
} // namespace korvane::test
