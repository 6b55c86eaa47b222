// The sync payloads of Core Next records: each entity's fields in the server's order, the lira
// and kuruş forms, and the refusals the server would otherwise send back.

#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace core_next;

const QDateTime kTime = QDateTime::fromMSecsSinceEpoch(1765872000000); // 2025-12-16T08:00:00Z

SaleOrderItemEntity saleLine(qint64 quantity, qint64 unitPrice, qint64 total, bool weighed = false)
{
    SaleOrderItemEntity line;
    line.id = QStringLiteral("i1");
    line.productId = QStringLiteral("p1");
    line.productName = QStringLiteral("FINDIK");
    line.quantity = quantity;
    line.unitPrice = MoneyCents(unitPrice);
    line.lineTotal = MoneyCents(total);
    line.isWeighed = weighed;
    return line;
}

std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

const QList<PaymentSplitEntity> kCash { { PaymentType::cash, MoneyCents(0), std::nullopt } };

TEST(SyncV4PayloadAdapterTest, ASaleEventCarriesItsLinesInLiraWithWeighedLinesDetected)
{
    const SyncMutation event = SyncV4PayloadAdapter::buildSaleMutation(
            { kTime,
              QStringLiteral("  c1 "),
              MoneyCents(0),
              MoneyCents(0),
              QStringLiteral("key-1"),
              { saleLine(1500, 4000, 6000), saleLine(3, 250, 750), saleLine(2, 0, 0, true) },
              MoneyCents(6750),
              QStringLiteral("s1"),
              kCash,
              MoneyCents(6750) });
    EXPECT_EQ(event.entityType, QStringLiteral("sale"));
    EXPECT_EQ(event.entityId, QStringLiteral("s1"));
    EXPECT_EQ(event.groupId, std::optional<QString>(QStringLiteral("s1")));
    EXPECT_EQ(event.causalSequence, 1);
    EXPECT_EQ(event.clientTimestamp, kTime.toMSecsSinceEpoch());
    EXPECT_TRUE(SyncMutation::matchesUuidPattern(event.eventId));
    EXPECT_EQ(keysOf(event.payload),
              (std::vector<std::string> { "id", "customer_id", "total_amount", "paid_amount",
                                          "discount_amount", "payment_method", "idempotency_key",
                                          "items", "created_at" }));
    EXPECT_EQ(json::dump(event.payload["items"][0]),
              R"({"id":"i1","product_id":"p1","product_name":"FINDIK","quantity":1.5,)"
              R"("is_weighed":true,"unit_price":40.0,"subtotal":60.0,"created_at":"2025-12-16T08:00:00.000Z"})");
    EXPECT_EQ(json::dump(event.payload["items"][1]["quantity"]), "3.0");
    EXPECT_EQ(event.payload["items"][1]["is_weighed"], false);
    EXPECT_EQ(event.payload["items"][2]["is_weighed"], true);
    EXPECT_EQ(event.payload["customer_id"], "c1");
    EXPECT_EQ(event.payload["payment_method"], "cash");
    EXPECT_EQ(json::dump(event.payload["total_amount"]), "67.5");

    // A line priced at 0 is weighed only when it says so.
    const SyncMutation free = SyncV4PayloadAdapter::buildSaleMutation({ kTime,
                                                                        QStringLiteral(" "),
                                                                        MoneyCents(0),
                                                                        MoneyCents(0),
                                                                        QStringLiteral("k"),
                                                                        { saleLine(1500, 0, 0) },
                                                                        MoneyCents(0),
                                                                        QStringLiteral("s2"),
                                                                        {},
                                                                        MoneyCents(0) });
    EXPECT_EQ(free.payload["items"][0]["is_weighed"], false);
    EXPECT_TRUE(free.payload["customer_id"].is_null());
}

TEST(SyncV4PayloadAdapterTest, SaleTotalsPaymentMethodsAndTheirRefusals)
{
    const PaymentSplitEntity cash { PaymentType::cash, MoneyCents(1), std::nullopt };
    const PaymentSplitEntity card { PaymentType::creditCard, MoneyCents(1), std::nullopt };
    struct Case
    {
        const char *name;
        qint64 discount, total, paid, debt;
        QList<PaymentSplitEntity> parts;
        const char *method; // or the start of the refusal
    };
    // Lines add up to 100.00 lira.
    const std::vector<Case> cases {
        { "total 0.04 above the lines less discount", 1000, 9004, 9004, 0, { cash }, "cash" },
        { "total 0.06 above", 1000, 9006, 9006, 0, { cash },
          "Satış genel toplamı ile kalemler toplamı uyuşmuyor (sale_total_mismatch): Toplam=90.06, "
          "Beklenen=90.0" },
        { "discount above the lines", 20000, 0, 0, 0, { cash }, "cash" },
        { "debt without payment", 0, 10000, 0, 500, {}, "veresiye" },
        { "debt with payment", 0, 10000, 100, 500, { cash }, "mixed" },
        { "cash and card", 0, 10000, 10000, 0, { cash, card }, "mixed" },
        { "no parts", 0, 10000, 10000, 0, {}, "mixed" },
        { "card in full", 0, 10000, 10000, 0, { card }, "card" },
        { "card short", 0, 10000, 9994, 0, { card },
          "Kart ile ödemede tam tahsilat zorunludur (invalid_full_payment)." },
        { "cash 0.05 short", 0, 10000, 9995, 0, { cash }, "cash" },
        { "cash 0.06 short", 0, 10000, 9994, 0, { cash },
          "Nakit ödemede ödenen tutar toplamı karşılamalıdır (invalid_full_payment)." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const SyncMutation event
                    = SyncV4PayloadAdapter::buildSaleMutation({ kTime,
                                                                std::nullopt,
                                                                MoneyCents(c.debt),
                                                                MoneyCents(c.discount),
                                                                QStringLiteral("k"),
                                                                { saleLine(4, 2500, 10000) },
                                                                MoneyCents(c.paid),
                                                                QStringLiteral("s"),
                                                                c.parts,
                                                                MoneyCents(c.total) });
            EXPECT_EQ(event.payload["payment_method"], c.method);
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.method));
        }
    }
    const std::vector<std::pair<QList<SaleOrderItemEntity>, const char *>> refused {
        { {}, "Satış en az bir ürün kalemi içermelidir (invalid_sale)." },
        { { saleLine(0, 100, 0) }, "Satış kalemi miktarı pozitif olmalıdır (invalid_sale_item)." },
        { { saleLine(1, -100, 0) }, "Satış kalemi birim fiyatı negatif olamaz (invalid_sale_item)." },
    };
    for (const auto &[lines, message] : refused) {
        try {
            SyncV4PayloadAdapter::buildSaleMutation({ kTime,
                                                      std::nullopt,
                                                      MoneyCents(0),
                                                      MoneyCents(0),
                                                      QStringLiteral("k"),
                                                      lines,
                                                      MoneyCents(0),
                                                      QStringLiteral("s"),
                                                      {},
                                                      MoneyCents(0) });
            ADD_FAILURE() << message;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

// The stored text of sale payloads with what the counter's own sales rarely hold: escaped and
// non-Latin text, a padded customer id, a discount, a line weighed by its sums alone, many digits
// of lira and a local sale time.
TEST(SyncV4PayloadAdapterTest, SalePayloadsAreStoredAsExactText)
{
    SaleOrderItemEntity odd = saleLine(3, 1999, 5997);
    odd.id = QString::fromUtf8("i\x01\x1f");
    odd.productId = QString::fromUtf8("p😀/\u2028");
    odd.productName = QString::fromUtf8("Ayçiçek \"Yağı\" \\ 1L\n\tİĞŞ");
    // 1.234 kg at 25.50: weighed though the line does not say so.
    const SaleOrderItemEntity bySums = saleLine(1234, 2550, 3147);
    SaleOrderItemEntity gram = saleLine(1, 123456789012, 123456789, true);
    gram.productName = QString();
    const QDateTime local(QDate(2026, 3, 1), QTime(1, 2, 3, 45));
    struct Case
    {
        const char *name;
        QDateTime time;
        std::optional<QString> customer;
        qint64 debt, discount, paid, total;
        QList<SaleOrderItemEntity> lines;
        QList<PaymentSplitEntity> parts;
        const char *payload;
    };
    const std::vector<Case> cases {
        { "odd text, a discount and a weighed line",
          local,
          QStringLiteral("  c-ş 1\t"),
          0,
          150,
          9000,
          8994,
          { odd, bySums },
          kCash,
          R"({"id":"s\"1","customer_id":"c-ş 1","total_amount":89.94,"paid_amount":90.0,)"
          R"("discount_amount":1.5,"payment_method":"cash","idempotency_key":"k\"\\1",)"
          R"("items":[{"id":"i\u0001\u001f","product_id":"p😀/)"
          "\u2028"
          R"(",)"
          R"("product_name":"Ayçiçek \"Yağı\" \\ 1L\n\tİĞŞ","quantity":3.0,"is_weighed":false,)"
          R"("unit_price":19.99,"subtotal":59.97,"created_at":"2026-02-28T22:02:03.045Z"},)"
          R"({"id":"i1","product_id":"p1","product_name":"FINDIK","quantity":1.234,)"
          R"("is_weighed":true,"unit_price":25.5,"subtotal":31.47,)"
          R"("created_at":"2026-02-28T22:02:03.045Z"}],"created_at":"2026-02-28T22:02:03.045Z"})" },
        { "on account, a gram of a dear line",
          kTime,
          QStringLiteral(" "),
          123456789,
          0,
          0,
          123456789,
          { gram },
          {},
          R"({"id":"s\"1","customer_id":null,"total_amount":1234567.89,"paid_amount":0.0,)"
          R"("discount_amount":0.0,"payment_method":"veresiye","idempotency_key":"k\"\\1",)"
          R"("items":[{"id":"i1","product_id":"p1","product_name":"","quantity":0.001,)"
          R"("is_weighed":true,"unit_price":1234567890.12,"subtotal":1234567.89,)"
          R"("created_at":"2025-12-16T08:00:00.000Z"}],"created_at":"2025-12-16T08:00:00.000Z"})" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SaleEventFacts facts { c.time,
                                     c.customer,
                                     MoneyCents(c.debt),
                                     MoneyCents(c.discount),
                                     QStringLiteral("k\"\\1"),
                                     c.lines,
                                     MoneyCents(c.paid),
                                     QStringLiteral("s\"1"),
                                     c.parts,
                                     MoneyCents(c.total) };
        const SyncMutation event = SyncV4PayloadAdapter::buildSaleMutation(facts);
        EXPECT_EQ(event.toDbRow()["payload_json"].get<std::string>(), c.payload);
        // The row the checkout stores is written without the tree, to the same bytes.
        const SyncV4PayloadAdapter::SaleEventRow stored
                = SyncV4PayloadAdapter::buildSaleEventRow(facts);
        EXPECT_EQ(stored.row["payload_json"].get<std::string>(), c.payload);
        Json row = event.toDbRow();
        row["event_id"] = stored.row["event_id"];
        EXPECT_EQ(stored.row, row);
        EXPECT_EQ(stored.paymentMethod, event.payload["payment_method"].get<QString>());
    }
}

TEST(SyncV4PayloadAdapterTest, FinancialEventsFollowTheirTypeRules)
{
    const SyncMutation sale = SyncV4PayloadAdapter::buildFinancialTransactionMutation(
            kTime, QStringLiteral("c1"), MoneyCents(6000), MoneyCents(4000), QStringLiteral("mixed"),
            QStringLiteral("s1"), MoneyCents(10000));
    EXPECT_EQ(sale.entityType, QStringLiteral("financial_transaction"));
    EXPECT_EQ(sale.groupId, std::optional<QString>(QStringLiteral("s1")));
    EXPECT_EQ(sale.causalSequence, 2);
    EXPECT_NE(sale.entityId, sale.eventId);
    EXPECT_EQ(sale.payload["id"].get<QString>(), sale.entityId);
    EXPECT_EQ(json::dump(sale.payload),
              QStringLiteral(R"({"id":"%1","type":"sale","customer_id":"c1","amount":100.0,)"
                             R"("paid_amount":40.0,"debt_amount":60.0,"reference_id":"s1",)"
                             R"("payment_method":"mixed","description":"",)"
                             R"("date":"2025-12-16T08:00:00.000Z","created_at":"2025-12-16T08:00:00.000Z",)"
                             R"("amount_cents":10000,"paid_amount_cents":4000,"debt_amount_cents":6000})")
                      .arg(sale.entityId)
                      .toStdString());

    struct Case
    {
        const char *type;
        qint64 amount, paid, debt;
        const char *reference;
        const char *expected; // the type and method sent, or the refusal
    };
    const std::vector<Case> cases {
        { " DEBT ", 500, 0, 500, "s1", "sale/cash" },
        { " DEBT ", 500, 0, 500, "  ", "manual_debt/veresiye" },
        { "manual_debt", 500, 0, 501, nullptr, "manual_debt/veresiye" },
        { "manual_debt", 500, 100, 500, nullptr,
          "Geçersiz manual_debt hareketi: amount (5.0) pozitif olmalı, paid (0 olmalı, gelen 1.0), "
          "debt (5.0) amount ile eşit olmalıdır." },
        { "collection", 500, 499, 0, nullptr, "collection/cash" },
        { "collection", 500, 400, 0, nullptr,
          "Geçersiz collection hareketi: amount (5.0) pozitif ve paid_amount (4.0) ile eşit "
          "olmalıdır." },
        { "payment", 0, 0, 0, nullptr, "Geçersiz payment hareketi: amount (0.0) pozitif olmalıdır." },
        { "sale", 1000, 400, 606, nullptr,
          "Satış finansal işlem tutar dengesi hatalı: Tutar=10.0, Ödenen=4.0, Borç=6.06" },
        { "refund", 500, 500, 0, "s1", "refund/cash" },
        { "refund", 500, 501, 0, "s1",
          "Geçersiz refund hareketi: referenceId zorunludur ve tutar sınırları aşılmamalıdır." },
        { "cancellation", 500, 0, 0, nullptr,
          "Geçersiz cancellation hareketi: referenceId zorunludur ve tutar sınırları "
          "aşılmamalıdır." },
        { "gift", 500, 0, 0, nullptr,
          "Desteklenmeyen finansal işlem türü: \"gift\" (İzin verilenler: sale, payment, "
          "collection, manual_debt, cancellation, refund)" },
        { "sale", -1, 0, 0, nullptr,
          "Negatif tutarlı finansal hareketler Sync V4 protokolünde desteklenmez: Toplam=-1, "
          "Ödenen=0, Borç=0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            const SyncMutation event = SyncV4PayloadAdapter::buildFinancialMutation(
                    kTime, QStringLiteral("c1"), MoneyCents(c.debt), QStringLiteral("e1"),
                    QStringLiteral(" t1 "), MoneyCents(c.paid), std::nullopt,
                    c.reference ? std::optional<QString>(QString::fromUtf8(c.reference))
                                : std::nullopt,
                    MoneyCents(c.amount), QString::fromUtf8(c.type));
            EXPECT_EQ(event.payload["type"].get<QString>() + QLatin1Char('/')
                              + event.payload["payment_method"].get<QString>(),
                      QString::fromUtf8(c.expected));
            EXPECT_EQ(event.entityId, QStringLiteral("t1"));
            EXPECT_EQ(event.eventId, QStringLiteral("e1"));
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.expected));
        }
    }
    for (const auto &[transaction, customer, message] :
         std::vector<std::tuple<const char *, const char *, const char *>> {
                 { " ", "c1", "Finansal işlem kimliği (id) boş olamaz." },
                 { "t1", " ", "Finansal işlem için geçerli bir customer_id zorunludur." } }) {
        EXPECT_THROW(
                {
                    try {
                        SyncV4PayloadAdapter::buildFinancialMutation(
                                kTime, QString::fromUtf8(customer), MoneyCents(0), std::nullopt,
                                QString::fromUtf8(transaction), MoneyCents(0), std::nullopt,
                                std::nullopt, MoneyCents(1), QStringLiteral("payment"));
                    } catch (const ArgumentError &e) {
                        EXPECT_EQ(e.message(), QString::fromUtf8(message));
                        throw;
                    }
                },
                ArgumentError);
    }
}

TEST(SyncV4PayloadAdapterTest, CustomerEventsCarryTheirCreditLimit)
{
    CustomerExtras extras;
    extras.address = QStringLiteral(" Çarşı ");
    extras.balanceCents = -1500;
    extras.creditLimitCents = 250000;
    extras.phone = QStringLiteral(" ");
    extras.email = QStringLiteral(" a@b.c ");
    const SyncMutation event = SyncV4PayloadAdapter::buildCustomerMutation(
            QStringLiteral(" c1 "), QStringLiteral("e1"), false, QStringLiteral(" AYŞE "),
            QStringLiteral("UPSERT"), kTime, extras);
    EXPECT_EQ(json::dump(event.payload),
              R"({"id":"c1","name":"AYŞE","phone":null,"email":"a@b.c","address":"Çarşı",)"
              R"("notes":"Çarşı","credit_limit":2500.0,"credit_limit_cents":250000,)"
              R"("balance_cents":-1500,"status":"active","is_deleted":0,)"
              R"("created_at":"2025-12-16T08:00:00.000Z","updated_at":"2025-12-16T08:00:00.000Z"})");
    EXPECT_FALSE(event.groupId);
    EXPECT_EQ(event.causalSequence, 0);

    const SyncMutation deleted = SyncV4PayloadAdapter::buildCustomerMutation(
            QStringLiteral("c1"), QStringLiteral("e2"), true, QString(), QStringLiteral("DELETE"),
            kTime);
    EXPECT_EQ(deleted.payload["status"], "inactive");
    EXPECT_EQ(deleted.payload["is_deleted"], 1);
    EXPECT_TRUE(deleted.payload["address"].is_null());
    EXPECT_EQ(deleted.operation, QStringLiteral("DELETE"));

    for (const auto &[id, name, message] : std::vector<std::tuple<const char *, const char *, const char *>> {
                 { " ", "A", "Müşteri kimliği (id) boş olamaz." },
                 { "c1", " ", "Müşteri adı (name) boş olamaz (invalid_mutation)." } }) {
        try {
            SyncV4PayloadAdapter::buildCustomerMutation(QString::fromUtf8(id), QStringLiteral("e"),
                                                        false, QString::fromUtf8(name),
                                                        QStringLiteral("UPSERT"), kTime);
            ADD_FAILURE() << message;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

TEST(SyncV4PayloadAdapterTest, ProductEventsNameEveryFieldTwiceWithTheirDefaults)
{
    const SyncMutation event = SyncV4PayloadAdapter::buildProductMutation(
            QStringLiteral(" "), 1200, QStringLiteral("e1"), std::nullopt, 5.0, 20,
            QStringLiteral(" ÇAY "), 4550, QStringLiteral(" 869 "), QStringLiteral("piece"), 12.5,
            QStringLiteral(" "), kTime, std::nullopt);
    EXPECT_EQ(json::dump(event.payload),
              R"({"id":"869","barcode":"869","name":"ÇAY","description":"ÇAY","price":45.5,)"
              R"("purchase_price":12.0,"quantity":12.5,"min_stock":5.0,"unit":"adet",)"
              R"("sale_type":"piece","minimum_weight_grams":20,"category":"Genel","vat":20,)"
              R"("sku":"869","image_url":null,"status":"active","is_deleted":0,)"
              R"("created_at":"2025-12-16T08:00:00.000Z","updated_at":"2025-12-16T08:00:00.000Z",)"
              R"("price_cents":4550,"cost_price_cents":1200,"stock_quantity":12.5,)"
              R"("critical_threshold":5.0,"vat_rate":20,"category_id":"Genel"})");
    EXPECT_EQ(event.payload.size(), 25u);
    EXPECT_EQ(event.entityType, QStringLiteral("product"));

    const std::vector<std::tuple<const char *, const char *, qint64, qint64, const char *>> refused {
        { " ", "A", 1, 1, "Ürün kimliği (id) boş olamaz." },
        { "p", " ", 1, 1, "Ürün adı (name) boş olamaz (invalid_mutation)." },
        { "p", "A", -5, -1, "Ürün satış fiyatı negatif olamaz: -5 kuruş" },
        { "p", "A", 5, -1, "Ürün maliyet fiyatı negatif olamaz: -1 kuruş" },
    };
    for (const auto &[id, name, price, cost, message] : refused) {
        try {
            SyncV4PayloadAdapter::buildProductMutation(
                    QString(), cost, QStringLiteral("e"), std::nullopt, 0, 0, QString::fromUtf8(name),
                    price, QString::fromUtf8(id), QStringLiteral("piece"), 0, QString(), kTime, 18);
            ADD_FAILURE() << message;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

} // namespace
} // namespace korvane
