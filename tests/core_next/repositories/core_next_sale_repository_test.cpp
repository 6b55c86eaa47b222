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

    qint64 at(int hour) { return QDateTime(QDate(2026, 12, 16), QTime(hour, 0)).toMSecsSinceEpoch(); }

    static QStringList idsOf(const QList<SaleEntity> &sales)
    {
        QStringList ids;
        for (const SaleEntity &s : sales)
            ids << s.id;
        return ids;
    }

    core_next::CoreNextSaleRepository repo { database };
};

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
    EXPECT_DOUBLE_EQ(weighed["subtotal"].get<double>(), 34.13);
    EXPECT_EQ(text(weighed["sale_id"]), stored.id);
    EXPECT_EQ(back.items[0].begin().key(), "id");
}

TEST_F(CoreNextSalesReadTest, PagesFilterByReceiptStatusAndMethod)
{
    sale(QStringLiteral("a"), QStringLiteral("RCP-1765871"), at(8), { { "cash", 1000 } });
    sale(QStringLiteral("b"), QStringLiteral("RCP-1765872"), at(9), { { "creditCard", 1000 } });
    sale(QStringLiteral("c"), QStringLiteral("RCP-2000000"), at(10), { { "cash", 400 }, { "onAccount", 600 } },
         "COMPLETED", 600);
    sale(QStringLiteral("d"), QStringLiteral("RCP_9"), at(11), { { "cash", 100 } }, "REFUND");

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
    EXPECT_EQ(idsOf(repo.findFiltered(2, 1, std::nullopt, std::nullopt, std::nullopt)),
              (QStringList { "c", "b" }));

    // Today is the manual clock's day; yesterday's sale does not count.
    sale(QStringLiteral("old"), QStringLiteral("RCP-OLD"),
         QDateTime(QDate(2026, 12, 15), QTime(23, 59)).toMSecsSinceEpoch(), { { "cash", 99900 } });
    EXPECT_DOUBLE_EQ(repo.getTodayRevenue(), 31.0);
    EXPECT_EQ(idsOf(repo.getSalesByDateRange(QDateTime::fromMSecsSinceEpoch(at(9)),
                                             QDateTime::fromMSecsSinceEpoch(at(10)))),
              (QStringList { "c", "b" }));
}

TEST_F(CoreNextSalesReadTest, EmptyDayHasNoRevenue)
{
    EXPECT_DOUBLE_EQ(repo.getTodayRevenue(), 0.0);
    EXPECT_TRUE(repo.findAll().isEmpty());
}

int saleRepoTraceStatement(unsigned, void *context, void *statement, void *)
{
    auto *seen = static_cast<QStringList *>(context);
    *seen << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    return 0;
}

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
    sqlite3_trace_v2(database->targetDb().getHandle(), SQLITE_TRACE_STMT, saleRepoTraceStatement,
                     &statements);
    const QList<SaleEntity> all = repo.findAll();
    sqlite3_trace_v2(database->targetDb().getHandle(), 0, nullptr, nullptr);

    ASSERT_EQ(all.size(), 1000);
    for (const SaleEntity &s : all)
        ASSERT_EQ(s.items.size(), 1) << s.id.toStdString();
    QList<int> lineChunks, paymentChunks;
    for (const QString &sql : statements) {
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
