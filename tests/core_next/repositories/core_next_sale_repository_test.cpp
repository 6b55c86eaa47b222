/*
 * Checks what CoreNextSaleRepository hands back when stored sales are read as SaleEntity values:
 * cents become lira, weighed lines come in kilograms, statuses are lower case and each sale has a
 * single payment method. The fixture extends the shop of the checkout tests and adds a helper that
 * writes sales without a checkout. The tests read rows from that helper, from a real checkout or
 * from literal SQL, and compare ids, fields and order. The last one traces SQLite to see how many
 * queries a long list takes.
 */
#include "../checkout/core_next_shop.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"

#include <sqlite3.h>

namespace korvane::test {
namespace {

class CoreNextSalesReadTest : public CoreNextShop
{
protected:
    CoreNextSalesReadTest()
    {
        addProduct(QStringLiteral("p1"), 1250);
        addProduct(QStringLiteral("w1"), 4550, 50.0, QStringLiteral("kg"), QStringLiteral("weighed"));
        addCustomer(QStringLiteral("c1"));
    }

    // A sale written straight into the file, with the payment rows given.
    void sale(const QString &id, const QString &receipt, qint64 createdAt,
              QList<std::pair<const char *, qint64>> payments, const char *status = "COMPLETED",
              qint64 debt = 0)
    {
        // The total is the sum of the payment rows, so a sale without payments is stored with
        // total 0. Debt is part of that sum: 400 cash and 600 onAccount with a debt of 600 give a
        // total of 1000 and 400 paid.
        qint64 total = 0;
        for (const auto &payment : payments)
            total += payment.second;
        database->executor().rawInsert(
                QStringLiteral("INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, "
                               "total_cents, paid_cents, debt_cents, status, created_at) VALUES (?, "
                               "?, NULL, ?, ?, ?, ?, ?, ?)"),
                { id, receipt, total, total, total - debt, debt, QString::fromUtf8(status), createdAt });
        int n = 0;
        for (const auto &[type, cents] : payments)
            database->executor().rawInsert(
                    QStringLiteral("INSERT INTO sale_payments (id, sale_id, payment_type, "
                                   "amount_cents, created_at) VALUES (?, ?, ?, ?, ?)"),
                    { QString(id + QStringLiteral("-pay") + QString::number(++n)), id,
                      QString::fromUtf8(type), cents, createdAt });
    }

    // A full hour on 16 December 2026 in local time. The revenue test relies on this being the day
    // the fixture's clock stands on.
    qint64 at(int hour) { return QDateTime(QDate(2026, 12, 16), QTime(hour, 0)).toMSecsSinceEpoch(); }

    // Keeps the list's order, so comparing the result checks the sorting as well as the
    // membership.
    static QStringList idsOf(const QList<SaleEntity> &sales)
    {
        QStringList ids;
        for (const SaleEntity &s : sales)
            ids << s.id;
        return ids;
    }

    core_next::CoreNextSaleRepository repo { database };
};

// The payment rows decide the method: one row gives its own type, two different ones give mixed
// and none falls back to cash. Amounts are stored in cents, so 1000 + 2550 reads as 35.5, and the
// refund of 700 reads as a positive 7.0.
TEST_F(CoreNextSalesReadTest, SalesReadAsLegacySalesInLira)
{
    sale(QStringLiteral("s-card"), QStringLiteral("RCP-1"), at(8), { { "creditCard", 5000 } });
    sale(QStringLiteral("s-mixed"), QStringLiteral("RCP-2"), at(9), { { "cash", 1000 }, { "creditCard", 2550 } });
    sale(QStringLiteral("s-none"), QStringLiteral("RCP-3"), at(7), {});
    sale(QStringLiteral("s-ref"), QStringLiteral("REF-RCP-1"), at(10), { { "cash", 700 } }, "REFUND");

    const struct
    {
        const char *id;
        const char *method;
        const char *status;
        double total;
    } cases[] = {
        { "s-card", "creditCard", "completed", 50.0 },
        { "s-mixed", "mixed", "completed", 35.5 },
        { "s-none", "cash", "completed", 0.0 },
        { "s-ref", "cash", "refund", 7.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const std::optional<SaleEntity> found = repo.findById(QString::fromUtf8(c.id));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->paymentMethod, QString::fromUtf8(c.method));
        EXPECT_EQ(found->status, QString::fromUtf8(c.status));
        EXPECT_DOUBLE_EQ(found->totalAmount, c.total);
        EXPECT_EQ(found->customerId, QString());
    }
    // Newest first, from 10 down to 7 o'clock. s-none is written third but is the oldest, so
    // neither insertion order nor its reverse would pass.
    EXPECT_EQ(idsOf(repo.findAll()), (QStringList { "s-ref", "s-mixed", "s-card", "s-none" }));
    EXPECT_EQ(repo.count(), 4);
    EXPECT_TRUE(repo.exists(QStringLiteral("s-card")));
    EXPECT_FALSE(repo.findById(QStringLiteral("nope")));

    // The counter writes through the checkout only.
    EXPECT_EQ(failureOf([&] { repo.create(SaleEntity {}); }),
              "Yazma işlemleri CoreCheckoutUseCase üzerinden yapılmalıdır.");
    EXPECT_EQ(failureOf([&] { repo.update(SaleEntity {}); }),
              "Satış güncellemesi CoreNext Sale Engine üzerinden yönetilmelidir.");
}

TEST_F(CoreNextSalesReadTest, CheckedOutLinesComeBackInTheCountersUnits)
{
    // Three pieces cost 3 x 1250 = 3750 cents. The weighed line is entered in grams: 0.750 x 4550
    // = 3412.5, which rounds up to 3413. The cash covers both exactly, 7163 cents or 71.63 lira.
    const core_next::SaleOrderEntity stored = checkout(request(
            { line(QStringLiteral("p1"), 3), line(QStringLiteral("w1"), 750, true) },
            { pay(core_next::PaymentType::cash, 3750 + 3413) }, QStringLiteral("RCP-100")));
    const SaleEntity back = *repo.findByIdempotencyKey(QStringLiteral("key-RCP-100"));
    EXPECT_EQ(back.id, stored.id);
    EXPECT_DOUBLE_EQ(back.totalAmount, 71.63);
    EXPECT_EQ(back.createdAt, clock->now());
    ASSERT_EQ(back.items.size(), 2);
    const Json &pieces = back.items[0];
    EXPECT_DOUBLE_EQ(pieces["quantity"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ(pieces["unit_price"].get<double>(), 12.5);
    EXPECT_DOUBLE_EQ(pieces["subtotal"].get<double>(), 37.5);
    EXPECT_EQ(pieces["vat_rate"].get<int>(), 20);
    // 750 g read as the 0.75 kg the counter sold, not as 750 kg.
    const Json &weighed = back.items[1];
    EXPECT_DOUBLE_EQ(weighed["quantity"].get<double>(), 0.75);
    EXPECT_DOUBLE_EQ(weighed["unit_price"].get<double>(), 45.5);
    // This is the stored total of 3413 cents. Multiplying 0.75 by 45.5 again would give 34.125 and
    // fail.
    EXPECT_DOUBLE_EQ(weighed["subtotal"].get<double>(), 34.13);
    EXPECT_EQ(text(weighed["sale_id"]), stored.id);
    // Sorted by name, barcode would come first. The map has to keep the order in which its keys
    // were written.
    EXPECT_EQ(back.items[0].begin().key(), "id");
}

TEST_F(CoreNextSalesReadTest, PagesFilterByReceiptStatusAndMethod)
{
    sale(QStringLiteral("a"), QStringLiteral("RCP-1765871"), at(8), { { "cash", 1000 } });
    sale(QStringLiteral("b"), QStringLiteral("RCP-1765872"), at(9), { { "creditCard", 1000 } });
    sale(QStringLiteral("c"), QStringLiteral("RCP-2000000"), at(10), { { "cash", 400 }, { "onAccount", 600 } },
         "COMPLETED", 600);
    sale(QStringLiteral("d"), QStringLiteral("RCP_9"), at(11), { { "cash", 100 } }, "REFUND");

    // A null pointer leaves that filter out. The method filter judges the sale as a whole: c has a
    // cash row, yet it is found under mixed and debt and not under cash, while card finds
    // creditCard. Status ignores case, so Completed finds COMPLETED.
    const struct
    {
        const char *method;
        const char *query;
        const char *status;
        QStringList ids;
    } cases[] = {
        { nullptr, "1765", nullptr, { "b", "a" } },
        { nullptr, nullptr, "Completed", { "c", "b", "a" } },
        { nullptr, nullptr, "refund", { "d" } },
        { "card", nullptr, nullptr, { "b" } },
        { "cash", nullptr, nullptr, { "d", "a" } },
        { "debt", nullptr, nullptr, { "c" } },
        { "mixed", nullptr, nullptr, { "c" } },
        // LIKE's wildcards are taken as the characters they are.
        { nullptr, "_", nullptr, { "d" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method ? c.method : "") + "/" + (c.query ? c.query : "") + "/"
                     + (c.status ? c.status : ""));
        const auto opt = [](const char *v) {
            return v ? std::optional(QString::fromUtf8(v)) : std::nullopt;
        };
        EXPECT_EQ(idsOf(repo.findFiltered(25, 0, opt(c.method), opt(c.query), opt(c.status))), c.ids);
    }
    // A limit of 2 after skipping 1: the full order is d, c, b, a, so d is passed over and a is
    // left for a later page.
    EXPECT_EQ(idsOf(repo.findFiltered(2, 1, std::nullopt, std::nullopt, std::nullopt)),
              (QStringList { "c", "b" }));

    // Today is the manual clock's day; yesterday's sale does not count.
    sale(QStringLiteral("old"), QStringLiteral("RCP-OLD"),
         QDateTime(QDate(2026, 12, 15), QTime(23, 59)).toMSecsSinceEpoch(), { { "cash", 99900 } });
    // 10 + 10 + 10 + 1 = 31 lira: the refund d adds its total, and c counts in full despite its
    // debt. The old sale is written only after the filter cases because it would also show up in
    // their completed and cash pages.
    EXPECT_DOUBLE_EQ(repo.getTodayRevenue(), 31.0);
    // Both ends are included: b lies on the start and c on the end.
    EXPECT_EQ(idsOf(repo.getSalesByDateRange(QDateTime::fromMSecsSinceEpoch(at(9)),
                                             QDateTime::fromMSecsSinceEpoch(at(10)))),
              (QStringList { "c", "b" }));
}

// Every field of a page's sales and of their line maps, in the maps' key order, so a change to
// how the rows are read cannot alter what the history screen is given.
TEST_F(CoreNextSalesReadTest, AHistoryPageGivesEverySaleAndLineFieldInOrder)
{
    addProduct(QStringLiteral("g1"), 900, 10.0, QStringLiteral("gram"));
    addProduct(QStringLiteral("l1"), 2000, 10.0, QStringLiteral("liter"));
    addProduct(QStringLiteral("b1"), 300, 10.0, QStringLiteral("piece"), QStringLiteral("weighed"));
    addProduct(QStringLiteral("x1"), 100);
    addCustomer(QStringLiteral("c2"));
    const auto exec = [&](const char *sql) { database->targetDb().exec(sql); };
    exec("INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, discount_cents, "
         "total_cents, paid_cents, debt_cents, status, idempotency_key, created_at) VALUES "
         "('s1', 'RCP-1', 'c1', 5000, 250, 4750, 4000, 750, 'COMPLETED', 'key-1', 1765875600000), "
         "('s2', 'RCP-2', NULL, 1200, 0, 1200, 1200, 0, 'Refund', NULL, 1765879200000), "
         "('s3', 'RCP-3', 'c2', 900, 0, 900, 900, 0, 'COMPLETED', NULL, 1765872000000), "
         "('s4', 'RCP-4', NULL, 100, 0, 100, 100, 0, 'COMPLETED', NULL, 1765868400000)");
    // s1-b is 500 grams: 0.5 x 4550 = 2275, less 25 discount, is 2250. s2-b holds 975 where 0.5 x
    // 2000 would be 1000, so its expected 9.75 proves that the stored total is read, not worked
    // out again.
    exec("INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, "
         "unit_price_cents, quantity, discount_cents, vat_rate, total_cents) VALUES "
         "('s1-a', 's1', 'p1', 'B-p1', 'ÜRÜN P1', 1250, 2, 0, 20, 2500), "
         "('s1-b', 's1', 'w1', 'B-w1', 'ÜRÜN W1', 4550, 500, 25, 10, 2250), "
         "('s2-a', 's2', 'g1', 'B-g1', 'ÜRÜN G1', 900, 250, 0, 1, 225), "
         "('s2-b', 's2', 'l1', 'B-l1', 'ÜRÜN L1', 2000, 0.5, 0, 0, 975), "
         "('s3-a', 's3', 'b1', 'B-b1', 'ÜRÜN B1', 300, 3000, 0, 20, 900), "
         "('s4-a', 's4', 'x1', 'B-x1', 'ÜRÜN X1', 100, 1, 0, 20, 100), "
         // Values of a kind their columns do not usually hold fall back as a Json row's do.
         "('s4-b', 's4', 'x1', 'B-x1', 'ÜRÜN X1', 'on', 'iki', 12.9, 'KDV', 250.75)");
    exec("INSERT INTO sale_payments (id, sale_id, payment_type, amount_cents, created_at) VALUES "
         "('s1-p1', 's1', 'cash', 2000, 1), ('s1-p2', 's1', 'creditCard', 2000, 1), "
         "('s2-p1', 's2', 'bankTransfer', 1200, 1), ('s3-p1', 's3', '', 900, 1)");
    // A file carried over from an older shop may hold a line whose product is gone.
    exec("PRAGMA foreign_keys = OFF");
    exec("INSERT INTO sale_items (id, sale_id, product_id, barcode, product_name, "
         "unit_price_cents, quantity, discount_cents, vat_rate, total_cents) VALUES "
         "('s3-b', 's3', 'gone', 'B-gone', 'ESKİ', 50, 1.25, 0, 8, 63)");
    exec("PRAGMA foreign_keys = ON");

    // Flattens a sale into one string, with its line maps dumped in their own key order and a dash
    // for a missing idempotency key. Whole strings are compared, so an added, dropped or reordered
    // key fails the test.
    const auto render = [](const QList<SaleEntity> &page) {
        QStringList out;
        for (const SaleEntity &s : page) {
            Json items = Json::array();
            for (const Json &line : s.items)
                items.push_back(line);
            out << QStringList { s.id, s.customerId, QString::number(s.totalAmount),
                                 QString::number(s.paidAmount), QString::number(s.discountAmount),
                                 s.paymentMethod, s.status,
                                 QString::number(s.createdAt.toMSecsSinceEpoch()),
                                 s.idempotencyKey.value_or(QStringLiteral("-")),
                                 QString::number(s.isSynced),
                                 QString::fromStdString(items.dump()) }
                            .join(u'|');
        }
        return out;
    };
    // The gram product and the weighed b1 turn 250 and 3000 into 0.25 and 3.0 kg with is_weighed
    // true, while litres stay 0.5. The line whose product is gone keeps 1.25 and has no unit key.
    // In s4-b a text price reads as 0.0 and a text quantity as 1.0, 12.9 and 250.75 cents are cut
    // to 12 and 250, and the text vat_rate passes through unchanged.
    const QStringList expected {
        QString::fromUtf8(R"(s2||12|12|0|bankTransfer|refund|1765879200000|-|0|[)"
                          R"({"id":"s2-a","sale_id":"s2","product_id":"g1","barcode":"B-g1","product_name":"ÜRÜN G1","unit_price":9.0,"quantity":0.25,"subtotal":2.25,"discount_amount":0.0,"vat_rate":1,"is_weighed":true,"unit":"kg"},)"
                          R"({"id":"s2-b","sale_id":"s2","product_id":"l1","barcode":"B-l1","product_name":"ÜRÜN L1","unit_price":20.0,"quantity":0.5,"subtotal":9.75,"discount_amount":0.0,"vat_rate":0,"is_weighed":false,"unit":"lt"})"
                          R"(])"),
        QString::fromUtf8(R"(s1|c1|47.5|40|2.5|mixed|completed|1765875600000|key-1|0|[)"
                          R"({"id":"s1-a","sale_id":"s1","product_id":"p1","barcode":"B-p1","product_name":"ÜRÜN P1","unit_price":12.5,"quantity":2.0,"subtotal":25.0,"discount_amount":0.0,"vat_rate":20,"is_weighed":false,"unit":"adet"},)"
                          R"({"id":"s1-b","sale_id":"s1","product_id":"w1","barcode":"B-w1","product_name":"ÜRÜN W1","unit_price":45.5,"quantity":0.5,"subtotal":22.5,"discount_amount":0.25,"vat_rate":10,"is_weighed":true,"unit":"kg"})"
                          R"(])"),
        QString::fromUtf8(R"(s3|c2|9|9|0|cash|completed|1765872000000|-|0|[)"
                          R"({"id":"s3-a","sale_id":"s3","product_id":"b1","barcode":"B-b1","product_name":"ÜRÜN B1","unit_price":3.0,"quantity":3.0,"subtotal":9.0,"discount_amount":0.0,"vat_rate":20,"is_weighed":true,"unit":"kg"},)"
                          R"({"id":"s3-b","sale_id":"s3","product_id":"gone","barcode":"B-gone","product_name":"ESKİ","unit_price":0.5,"quantity":1.25,"subtotal":0.63,"discount_amount":0.0,"vat_rate":8,"is_weighed":false})"
                          R"(])"),
        QString::fromUtf8(R"(s4||1|1|0|cash|completed|1765868400000|-|0|[)"
                          R"({"id":"s4-a","sale_id":"s4","product_id":"x1","barcode":"B-x1","product_name":"ÜRÜN X1","unit_price":1.0,"quantity":1.0,"subtotal":1.0,"discount_amount":0.0,"vat_rate":20,"is_weighed":false,"unit":"adet"},)"
                          R"({"id":"s4-b","sale_id":"s4","product_id":"x1","barcode":"B-x1","product_name":"ÜRÜN X1","unit_price":0.0,"quantity":1.0,"subtotal":2.5,"discount_amount":0.12,"vat_rate":"KDV","is_weighed":false,"unit":"adet"})"
                          R"(])"),
    };
    EXPECT_EQ(render(repo.findFiltered(25, 0, std::nullopt, std::nullopt, std::nullopt)), expected);
    // Skipping s2 and taking two must give s1 and s3, each still with its own lines and method.
    EXPECT_EQ(render(repo.findFiltered(2, 1, std::nullopt, std::nullopt, std::nullopt)),
              expected.mid(1, 2));
    EXPECT_EQ(render({ *repo.findById(QStringLiteral("s3")) }), expected.mid(2, 1));
}

TEST_F(CoreNextSalesReadTest, EmptyDayHasNoRevenue)
{
    EXPECT_DOUBLE_EQ(repo.getTodayRevenue(), 0.0);
    EXPECT_TRUE(repo.findAll().isEmpty());
}

// Callback for sqlite3_trace_v2, where SQLITE_TRACE_STMT passes the prepared statement as the
// third argument. sqlite3_sql returns its text with the placeholders unexpanded, which is what
// lets the chunk test count question marks. The context must point to a live QStringList.
int saleRepoTraceStatement(unsigned, void *context, void *statement, void *)
{
    auto *seen = static_cast<QStringList *>(context);
    *seen << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    return 0;
}

// Lines and payments are fetched for many sales at once, with one placeholder per sale id: 1000
// sales take 400 + 400 + 200. A query per sale would leave 1000 entries in each list instead of
// three.
TEST_F(CoreNextSalesReadTest, ALongListReadsItsLinesInChunksOf400)
{
    database->transaction([&](DbExecutor &) {
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
            sale(id, QStringLiteral("RCP-") + id, at(8) + i, { { "cash", 1250 } });
            database->executor().rawInsert(
                    QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, barcode, "
                                   "product_name, unit_price_cents, quantity, vat_rate, "
                                   "total_cents) VALUES (?, ?, 'p1', 'B-p1', 'ÜRÜN P1', 1250, 1, 20, 1250)"),
                    { QString(id + QStringLiteral("-l")), id });
        }
    });

    QStringList statements;
    // Tracing starts after the inserts, so the list holds only what findAll runs.
    sqlite3_trace_v2(database->targetDb().getHandle(), SQLITE_TRACE_STMT, saleRepoTraceStatement,
                     &statements);
    const QList<SaleEntity> all = repo.findAll();
    // A zero mask and a null callback end the tracing. Left on, later statements would still write
    // to the local list after it is gone.
    sqlite3_trace_v2(database->targetDb().getHandle(), 0, nullptr, nullptr);

    ASSERT_EQ(all.size(), 1000);
    for (const SaleEntity &s : all)
        ASSERT_EQ(s.items.size(), 1) << s.id.toStdString();
    QList<int> lineChunks, paymentChunks;
    for (const QString &sql : statements) {
        // The queries are recognised by this exact text, so spelling them differently, for
        // instance with a line break after FROM, would leave the chunk lists empty even if the
        // reading still worked.
        if (sql.contains(u"FROM sale_items"))
            lineChunks << int(sql.count(u'?'));
        else if (sql.contains(u"FROM sale_payments"))
            paymentChunks << int(sql.count(u'?'));
    }
    EXPECT_EQ(lineChunks, (QList<int> { 400, 400, 200 }));
    EXPECT_EQ(paymentChunks, (QList<int> { 400, 400, 200 }));
}

} // namespace
} // namespace korvane::test
