/*
 * Stores the same six sales in a legacy database and a Core Next one and requires both sale
 * repositories to read them back alike. The rows are inserted directly into the tables, each in
 * the form its own schema keeps, so the tests exercise reading without going through a sale.
 * Filtered history pages are checked against each other and against written ids; whole lists, a
 * date range and single lookups are checked against each other. The last test covers the search by
 * sale id, which must ignore the notes.
 */
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_sale_repository.h"
#include "infrastructure/ledger/ledger_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::test {
namespace {

// The sales history as its screen reads it, asked of the legacy repository and of the Core Next
// one over the same sales: both must answer alike. Left out where they differ by design: the
// Core Next search reads only the sale id and receipt number (the legacy one also notes,
// customers and product names), Core Next takes the counter's aliases ("card", "karma",
// "havale") and reads "debt" as "the sale left debt", and its status comes back lower-cased.
class SaleContractTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        // Inside this method the array hides the repository of the same name that the tests query.
        // The sales are one hour apart, from 8:00 for s-1 to 13:00 for s-6, so newest first is
        // simply s-6 down to s-1.
        const struct
        {
            const char *id, *receipt;
            int hour;
            QList<std::pair<const char *, qint64>> payments;
            const char *status;
        } sales[] = {
            { "s-1", "RCP-1", 8, { { "cash", 1250 } }, "completed" },
            { "s-2", "RCP-2", 9, { { "creditCard", 5000 } }, "completed" },
            { "s-3", "RCP-3", 10, { { "cash", 1000 }, { "creditCard", 2550 } }, "completed" },
            { "s-4", "RCP-4", 11, { { "cash", 700 } }, "refunded" },
            { "s-5", "RCP-5", 12, { { "creditCard", 300 } }, "completed" },
            { "s-6", "RCP-6", 13, { { "cash", 999 } }, "completed" },
        };
        for (const auto &s : sales) {
            const QString id = QString::fromUtf8(s.id);
            const QDateTime at(QDate(2026, 12, 16), QTime(s.hour, 0));
            // The total is the sum of the payments in cents, so no sale here leaves a debt: s-3
            // comes to 1000 + 2550 = 3550.
            qint64 total = 0;
            for (const auto &payment : s.payments)
                total += payment.second;
            // The legacy row holds one method per sale, so two payments are written as "mixed".
            // Core Next gets no such column below and has to reach the same word from its payment
            // rows.
            const QString method = s.payments.size() > 1 ? QStringLiteral("mixed") : QString::fromUtf8(s.payments[0].first);

            Json row = Json::object();
            row["id"] = id;
            row["receipt_no"] = QString::fromUtf8(s.receipt);
            // The legacy row carries each amount twice, as a decimal and in minor units, and the
            // two must match: 3550 cents is also 35.5.
            row["total_amount"] = double(total) / 100;
            row["total_amount_minor"] = total;
            row["paid_amount"] = double(total) / 100;
            row["paid_amount_minor"] = total;
            row["payment_method"] = method;
            row["status"] = QString::fromUtf8(s.status);
            row["created_at"] = json::toIso8601(at);
            row["updated_at"] = json::toIso8601(at);
            gateway.insert(QStringLiteral("sales"), row);

            // The same sale in the other schema: amounts in cents alone, the status in capitals
            // and the time as milliseconds since the epoch instead of ISO text. The comparisons
            // therefore also check that these forms are converted back to equal values.
            coreDb->executor().rawInsert(
                    QStringLiteral("INSERT INTO sales (id, receipt_no, customer_id, subtotal_cents, "
                                   "total_cents, paid_cents, debt_cents, status, created_at) VALUES "
                                   "(?, ?, NULL, ?, ?, ?, 0, ?, ?)"),
                    { id, QString::fromUtf8(s.receipt), total, total, total,
                      QString::fromUtf8(s.status).toUpper(), at.toMSecsSinceEpoch() });
            // Numbering the payments within a sale keeps their ids distinct; s-3 gets s-3-pay1 and
            // s-3-pay2.
            int n = 0;
            for (const auto &[type, cents] : s.payments)
                coreDb->executor().rawInsert(
                        QStringLiteral("INSERT INTO sale_payments (id, sale_id, payment_type, "
                                       "amount_cents, created_at) VALUES (?, ?, ?, ?, ?)"),
                        { QString(id + QStringLiteral("-pay") + QString::number(++n)), id,
                          QString::fromUtf8(type), cents, at.toMSecsSinceEpoch() });
        }
    }

    static QStringList ids(const QList<SaleEntity> &list)
    {
        QStringList out;
        for (const SaleEntity &s : list)
            out << s.id;
        return out;
    }

    // Compares two lists sale by sale, in order. The first check also proves the lengths equal,
    // which the indexing below needs; when it fails, it leaves this helper only, and the calling
    // test goes on.
    static void expectSame(const QList<SaleEntity> &coreNextSales, const QList<SaleEntity> &legacySales)
    {
        ASSERT_EQ(ids(coreNextSales), ids(legacySales));
        for (qsizetype i = 0; i < legacySales.size(); ++i) {
            SCOPED_TRACE(legacySales[i].id.toStdString());
            EXPECT_DOUBLE_EQ(coreNextSales[i].totalAmount, legacySales[i].totalAmount);
            EXPECT_DOUBLE_EQ(coreNextSales[i].paidAmount, legacySales[i].paidAmount);
            EXPECT_EQ(coreNextSales[i].paymentMethod, legacySales[i].paymentMethod);
            EXPECT_EQ(coreNextSales[i].status, legacySales[i].status);
            EXPECT_EQ(coreNextSales[i].createdAt, legacySales[i].createdAt);
        }
    }

    TempDir coreDir;
    std::shared_ptr<core_next::CoreAppDatabase> coreDb
            = core_next::CoreAppDatabase::open(coreDir.filePath(QStringLiteral("korvane_core_v2.db")));
    core_next::CoreNextSaleRepository coreNext { coreDb };
};

TEST_F(SaleContractTest, HistoryPagesAgree)
{
    // A method filter looks at the sale as a whole: "cash" finds s-6, s-4 and s-1 but not s-3,
    // which was paid partly in cash and counts as "mixed". Capitals make no difference in the
    // method or the status. "%" and "_" are searched as plain characters, and since no sale
    // contains them they find nothing, where an unescaped LIKE pattern would match every row.
    const struct
    {
        const char *method, *query, *status;
        int limit, offset;
        QStringList expected;
    } pages[] = {
        { "", "", "", 25, 0, { "s-6", "s-5", "s-4", "s-3", "s-2", "s-1" } },
        { "", "", "", 2, 0, { "s-6", "s-5" } },
        { "", "", "", 2, 4, { "s-2", "s-1" } },
        { "", "", "", 25, 6, {} },
        { "cash", "", "", 25, 0, { "s-6", "s-4", "s-1" } },
        { "CASH", "", "", 1, 1, { "s-4" } },
        { "creditCard", "", "", 25, 0, { "s-5", "s-2" } },
        { "mixed", "", "", 25, 0, { "s-3" } },
        { "", "", "completed", 25, 0, { "s-6", "s-5", "s-3", "s-2", "s-1" } },
        { "", "", "REFUNDED", 25, 0, { "s-4" } },
        { "cash", "", "completed", 25, 0, { "s-6", "s-1" } },
        { "", "s-3", "", 25, 0, { "s-3" } },
        { "", "%", "", 25, 0, {} },
        { "", "_", "", 25, 0, {} },
    };
    const auto optional = [](const char *s) { return *s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    for (const auto &p : pages) {
        SCOPED_TRACE(std::string(p.method) + "|" + p.query + "|" + p.status + "|" + std::to_string(p.offset));
        // The filters apply before the paging: "CASH" with limit 1 and offset 1 skips s-6 among
        // the cash sales and returns s-4.
        const QList<SaleEntity> fromLegacy
                = sales.findFiltered(p.limit, p.offset, optional(p.method), optional(p.query), optional(p.status));
        expectSame(coreNext.findFiltered(p.limit, p.offset, optional(p.method), optional(p.query), optional(p.status)),
                   fromLegacy);
        EXPECT_EQ(ids(fromLegacy), p.expected);
    }
}

TEST_F(SaleContractTest, ReadsAgree)
{
    // findAll promises no order (Core Next lists newest first, the legacy one as stored).
    const auto byId = [](QList<SaleEntity> list) {
        // The list was passed by value, so sorting it here leaves the repository's result
        // untouched.
        std::sort(list.begin(), list.end(), [](const SaleEntity &a, const SaleEntity &b) { return a.id < b.id; });
        return list;
    };
    expectSame(byId(coreNext.findAll()), byId(sales.findAll()));
    const QDate day(2026, 12, 16);
    // The bounds fall exactly on s-2 at 9:00 and s-4 at 11:00, with s-3 between them, so the two
    // sides must also agree on whether an end of the range belongs to it. The results are not
    // sorted first, so their order counts as well.
    expectSame(coreNext.getSalesByDateRange(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(11, 0))),
               sales.getSalesByDateRange(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(11, 0))));
    EXPECT_EQ(coreNext.count(), sales.count());
    for (const char *id : { "s-3", "none" }) {
        SCOPED_TRACE(id);
        const QString key = QString::fromUtf8(id);
        EXPECT_EQ(coreNext.exists(key), sales.exists(key));
        const std::optional<SaleEntity> a = sales.findById(key);
        const std::optional<SaleEntity> b = coreNext.findById(key);
        // Stops the test if only one side finds the sale, since below the legacy value alone is
        // tested before both are dereferenced.
        ASSERT_EQ(b.has_value(), a.has_value());
        if (a)
            expectSame({ *b }, { *a });
        EXPECT_EQ(coreNext.findCustomerId(key), sales.findCustomerId(key));
    }
}

// A scanned receipt is found by its sale's id alone: notes holding the same characters (as a
// phone number or a customer's name may on the legacy side) never crowd the sale out of the
// newest few.
TEST_F(SaleContractTest, IdSearchesReadOnlyTheIds)
{
    // The note goes on three sales newer than s-1, and only in the legacy database. A search that
    // read notes and kept the newest three would return these and lose s-1.
    for (const char *id : { "s-5", "s-4", "s-2" })
        gateway.rawUpdate(QStringLiteral("UPDATE sales SET notes = 'see s-1' WHERE id = ?"),
                          { QString::fromUtf8(id) });
    // Proves that the setup works: if the history search did not return the three noted sales
    // here, the cases below would pass without showing anything.
    ASSERT_EQ(ids(sales.findFiltered(3, 0, std::nullopt, QStringLiteral("s-1"), std::nullopt)),
              QStringList({ "s-5", "s-4", "s-2" }))
            << "the history search reads the notes too";

    // "s-1" with limit 3 must give that sale alone, in either case of the letter. "s-" fits all
    // six ids, so limit 2 shows that the newest are kept. "see" stands only in the notes and finds
    // nothing.
    const struct
    {
        const char *part;
        int limit;
        QStringList expected;
    } cases[] = {
        { "s-1", 3, { "s-1" } },
        { "S-1", 3, { "s-1" } },
        { "s-", 2, { "s-6", "s-5" } },
        { "see", 5, {} },
        { "%", 5, {} },
        { "_", 5, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part);
        const QString part = QString::fromUtf8(c.part);
        EXPECT_EQ(sales.findIdsContaining(part, c.limit), c.expected);
        EXPECT_EQ(coreNext.findIdsContaining(part, c.limit), c.expected);
    }
}

} // namespace
} // namespace korvane::test
