/*
 * Exercises the ledger and sale repositories against a real SQLite database, including its
 * triggers and the sync outbox. Tests build entities with the small helpers below, write them
 * through the repositories, and then read the tables, the customer balance and the outbox directly
 * to see what was stored. Raw SQL is used where a state has to be set up that the repositories
 * would not write, such as oddly typed columns, returns or deleted flags. Fixed dates and a manual
 * clock keep the generated ids, the day limits and the order of lists predictable.
 */
#include "infrastructure/ledger/ledger_fixture.h"

#include "domain/models/sale_item_input.h"
#include "platform/errors/type_error.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cstring>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Takes the amounts in the order total, paid, debt. Clock, device, payment method and metadata
// stay unset, so that create() has to supply its defaults unless a test fills them in.
FinancialTransactionEntity ledgerRow(const QString &id,
                                     const QString &type,
                                     const QString &customerId,
                                     double amount,
                                     double paid,
                                     double debt,
                                     std::optional<QString> reference = std::nullopt)
{
    FinancialTransactionEntity row;
    row.id = id;
    row.type = type;
    row.customerId = customerId;
    row.amount = amount;
    row.paidAmount = paid;
    row.debtAmount = debt;
    row.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    row.referenceId = std::move(reference);
    return row;
}

// Returns the map form that SaleEntity keeps its lines in. The name is free to differ from the
// product's stored name, which the search test uses to match on the line's text.
Json item(const QString &productId, double quantity, double unitPrice, const char *name = "Çay")
{
    return SaleItemInput { .productId = productId,
                           .productName = QString::fromUtf8(name),
                           .saleQuantity = quantity,
                           .unitPrice = unitPrice }
            .toMap();
}

// Builds a fully paid sale; tests that need a debt or another status change the fields afterwards.
// The default is a sale without lines.
SaleEntity sale(const QString &id,
                const QString &customerId,
                double total,
                const QDateTime &createdAt,
                QList<Json> items = {})
{
    SaleEntity s;
    s.id = id;
    s.customerId = customerId;
    s.totalAmount = total;
    s.paidAmount = total;
    s.createdAt = createdAt;
    s.items = std::move(items);
    // Derived from the id, so sale-1 gets key-sale-1 and no two sales of a test share a key.
    s.idempotencyKey = QStringLiteral("key-") + id;
    return s;
}

// A local time in March 2026; no time zone is attached.
QDateTime at(int day, int h, int m = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s, ms));
}

class LedgerStoresTest : public LedgerDatabaseTest
{
protected:
    // The names hold dotted and dotless Turkish letters and the phones differ in their fourth
    // digit, so a search can tell the two customers apart.
    void SetUp() override
    {
        addCustomer(
                QStringLiteral("c1"), QStringLiteral("IŞIK BAKKAL"), QStringLiteral("05321234567"));
        addCustomer(QStringLiteral("c2"), QStringLiteral("AYŞE"), QStringLiteral("05449876543"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Çikolata"));
        addProduct(QStringLiteral("p2"), QStringLiteral("Süt"));
    }

    // Keeps the order of the list, so comparing the result with expected ids checks the sorting as
    // well as the content.
    QStringList ids(const QList<SaleEntity> &list)
    {
        QStringList out;
        for (const SaleEntity &s : list)
            out << s.id;
        return out;
    }

    QStringList ids(const QList<FinancialTransactionEntity> &list)
    {
        QStringList out;
        for (const FinancialTransactionEntity &t : list)
            out << t.id;
        return out;
    }

    // Statements whose text contains `needle`, run while `action` runs.
    int statementsContaining(const char *needle, const std::function<void()> &action)
    {
        // The trace callback is a plain C function pointer and cannot capture, so the needle and
        // the tally reach it through this struct.
        struct Counter
        {
            const char *needle;
            int count = 0;
        } counter { needle };
        sqlite3 *handle = gateway.connection().getHandle();
        // SQLite reports a statement when it starts to run, so a query counts once however many
        // rows it returns.
        sqlite3_trace_v2(
                handle,
                SQLITE_TRACE_STMT,
                [](unsigned, void *context, void *statement, void *) {
                    auto *c = static_cast<Counter *>(context);
                    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
                    // The statement text can be null, and strstr must not be given a null pointer.
                    if (sql && std::strstr(sql, c->needle))
                        ++c->count;
                    return 0;
                },
                &counter);
        action();
        // Tracing is switched off before returning because the callback holds the address of the
        // local counter.
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        return counter.count;
    }
};

TEST_F(LedgerStoresTest, LedgerRowsTakeClockDeviceKurusAndDefaultsAndMoveTheBalanceThroughTriggers)
{
    // 0.125 has an exact binary form, so its 12.5 kuruş is a true half and the rounding to 13
    // cannot come from a floating-point error.
    auto debt = ledgerRow(QStringLiteral("t1"),
                          QStringLiteral("manual_debt"),
                          QStringLiteral("c1"),
                          0.125,
                          0,
                          0.125);
    ledger.create(debt);
    auto negative = ledgerRow(QStringLiteral("t2"),
                              QStringLiteral("collection"),
                              QStringLiteral("c1"),
                              -0.125,
                              -0.125,
                              0);
    // The first row leaves metadata and payment method unset and this one sets both, so defaults
    // and given values are seen side by side.
    negative.metadata = Json::object({ { "notes", "ters kayıt" } });
    negative.paymentMethod = QStringLiteral("card");
    ledger.create(negative);
    auto clocked = ledgerRow(
            QStringLiteral("t3"), QStringLiteral("payment"), QStringLiteral("c1"), 1.0, 1.0, 0);
    clocked.logicalClock = 40;
    clocked.deviceId = QStringLiteral("kasa-9");
    ledger.create(clocked);

    const Rows rows = ledgerRows();
    ASSERT_EQ(rows.size(), 3u);
    // The first row of an empty table gets clock 1, the next one above the maximum; a given clock
    // and device are kept.
    EXPECT_EQ(rows[0]["logical_clock"], 1);
    EXPECT_EQ(rows[1]["logical_clock"], 2);
    EXPECT_EQ(rows[2]["logical_clock"], 40);
    EXPECT_EQ(rows[0]["device_id"], "kasa-1");
    EXPECT_EQ(rows[2]["device_id"], "kasa-9");
    // Kuruş halves go away from zero on both sides.
    EXPECT_EQ(rows[0]["amount_minor"], 13);
    EXPECT_EQ(rows[0]["debt_amount_minor"], 13);
    EXPECT_EQ(rows[1]["amount_minor"], -13);
    EXPECT_EQ(rows[1]["paid_amount_minor"], -13);
    EXPECT_EQ(rows[0]["payment_method"], "cash");
    EXPECT_TRUE(rows[0]["metadata"].is_null());
    EXPECT_EQ(rows[1]["payment_method"], "card");
    // Compared after parsing, because the column holds text and the spacing or key order of that
    // text does not matter.
    EXPECT_EQ(*json::parse(rows[1]["metadata"].get<std::string>()), negative.metadata);
    EXPECT_EQ(rows[0]["is_synced"], 0);
    EXPECT_EQ(rows[0]["created_at"], "2026-03-01T10:00:00.000");

    // −0.125 + (−0.125) + 1.0 as the triggers apply them.
    EXPECT_NEAR(balance(QStringLiteral("c1")), 0.75, 1e-9);
    EXPECT_EQ(outbox(),
              QStringList({ "financial_transaction t1 UPSERT",
                            "financial_transaction t2 UPSERT",
                            "financial_transaction t3 UPSERT" }));
    const Json payload = outboxPayload(QStringLiteral("t3"));
    EXPECT_EQ(payload["logical_clock"], 40);
    // 1.0 lira in kuruş; the queued payload has the minor amount although the entity was given
    // only the lira value.
    EXPECT_EQ(payload["amount_minor"], 100);
    EXPECT_EQ(payload["type"], "payment");
}

TEST_F(LedgerStoresTest, ListsAreNewestFirstAndLiveOnlyWhileExistsSeesDeletedRows)
{
    // Clocks run 5, 7, 7, 6. Rows b and c tie at 7, and the device id decides in descending order,
    // so kasa-2's c comes before kasa-1's b.
    for (const auto &[id, clock, device] : { std::tuple { "a", 5, "kasa-1" },
                                             std::tuple { "b", 7, "kasa-1" },
                                             std::tuple { "c", 7, "kasa-2" },
                                             std::tuple { "d", 6, "kasa-1" } }) {
        auto row = ledgerRow(QString::fromLatin1(id),
                             QStringLiteral("sale"),
                             QStringLiteral("c1"),
                             10,
                             0,
                             10,
                             QStringLiteral("sale-1"));
        row.logicalClock = clock;
        row.deviceId = QString::fromLatin1(device);
        ledger.create(row);
    }
    // Marks d deleted behind the repository's back. With clock 6 it would stand between b and a,
    // so its absence from the lists is visible.
    gateway.rawUpdate(QStringLiteral("UPDATE financial_transactions SET is_deleted = 1, "
                                     "deleted_at = 'x' WHERE id = 'd'"));

    EXPECT_EQ(ids(ledger.getByCustomerId(QStringLiteral("c1"))), QStringList({ "c", "b", "a" }));
    EXPECT_EQ(ids(ledger.getByReferenceId(QStringLiteral("sale-1"))),
              QStringList({ "c", "b", "a" }));
    // An empty reference finds nothing instead of matching rows that have no reference.
    EXPECT_TRUE(ledger.getByReferenceId(QString()).isEmpty());
    EXPECT_TRUE(ledger.getByCustomerId(QStringLiteral("c2")).isEmpty());
    EXPECT_EQ(ledger.count(), 3);
    EXPECT_TRUE(ledger.existsByReferenceId(QStringLiteral("sale-1"), QStringLiteral("sale")));
    // The reference and the type must both match: sale-1 has sale rows but no refund row.
    EXPECT_FALSE(ledger.existsByReferenceId(QStringLiteral("sale-1"), QStringLiteral("refund")));
    EXPECT_FALSE(ledger.existsByReferenceId(QString(), QStringLiteral("sale")));
    // The deleted row's effect was taken back: three live debts of 10.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -30);
}

// The lists read rows straight from the statement; each must come out as the record's own
// reading of the Json row, also for values written by other programs: texts and blobs in number
// columns, a real clock, nulls, metadata that is blank, no object, no JSON or not text at all.
TEST_F(LedgerStoresTest, ListsReadRowsAsTheRecordReadsTheirJsonRows)
{
    // Written as raw SQL because create() takes typed fields and could not produce these values.
    // All six rows belong to c1, and four of them carry ref-1.
    gateway.execute(QStringLiteral(R"sql(
INSERT INTO financial_transactions (id, type, customer_id, amount, paid_amount, debt_amount,
  reference_id, metadata, payment_method, created_at, logical_clock, device_id) VALUES
 ('plain', 'sale', 'c1', 12.5, 0, 12.5, 'ref-1', '{"origin":"pos","n":[1,2]}', 'cash',
  '2026-03-01T10:00:00.000', 9, 'kasa-1'),
 ('texts', 'collection', 'c1', 'abc', '7,5', X'01', 'ref-1', '   ', NULL,
  '2026-03-01 10:00:00', '0x10', NULL),
 ('reals', 'manual_debt', 'c1', 3, 2, 1, NULL, '[1,2]', 'card', 1767225600000, 3.7, 'kasa-2'),
 ('broken', 'payment', 'c1', -0.125, -0.125, 0, 'ref-1', 'not json', '', '2026-03-02', 2, ''),
 ('blob', 'payment', 'c1', 1, 1, 0, NULL, X'7B7D', 'cash', '2026-03-02T23:59:59.999+03:00', 1,
  'kasa-1'),
 ('number', 'payment', 'c1', 1, 1, 0, 'ref-1', 5, 'cash', '20260303', 0, 'kasa-1'))sql"));
    // Column affinity must have left the odd values as they were written.
    const Json kinds = gateway.rawQuery(QStringLiteral(
            "SELECT typeof(amount) AS a, typeof(paid_amount) AS p, typeof(debt_amount) AS d, "
            "typeof(logical_clock) AS l FROM financial_transactions WHERE id = 'texts'"))
                               .at(0);
    // SQLite turns text into a number only where it reads as a decimal literal; '7,5' with its
    // comma and '0x10' do not. Were they converted on insert, the rest of the test would no longer
    // meet text in number columns.
    ASSERT_EQ(kinds, Json({ { "a", "text" }, { "p", "text" }, { "d", "blob" }, { "l", "text" } }));

    // The yardstick: the same filter and order as the lists, but each row goes through Json and
    // fromMap(). The column name is pasted into the SQL because SQLite cannot bind identifiers;
    // the value is bound.
    const auto mapped = [&](const char *column, const QString &value) {
        QList<FinancialTransactionEntity> rows;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT * FROM financial_transactions WHERE %1 = ? AND "
                                    "(is_deleted = 0 OR is_deleted IS NULL) AND deleted_at IS "
                                    "NULL ORDER BY logical_clock DESC, device_id DESC")
                             .arg(QLatin1String(column)),
                     { value }))
            rows.push_back(FinancialTransactionEntity::fromMap(row));
        return rows;
    };
    // Compares the two readings field by field.
    const auto expectSame = [this](const QList<FinancialTransactionEntity> &typed,
                               const QList<FinancialTransactionEntity> &fromJson) {
        // Comes first and ends the lambda on a mismatch, so the loop never indexes past the end of
        // the second list.
        ASSERT_EQ(ids(typed), ids(fromJson));
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const FinancialTransactionEntity &a = typed[i];
            const FinancialTransactionEntity &b = fromJson[i];
            SCOPED_TRACE(a.id.toStdString());
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.customerId, b.customerId);
            EXPECT_EQ(a.amount, b.amount);
            EXPECT_EQ(a.paidAmount, b.paidAmount);
            EXPECT_EQ(a.debtAmount, b.debtAmount);
            EXPECT_EQ(a.createdAt, b.createdAt);
            // Two QDateTime values are equal when they mean the same instant, even if one is local
            // and the other UTC, so the kind of time is checked separately.
            EXPECT_EQ(a.createdAt.timeSpec(), b.createdAt.timeSpec());
            EXPECT_EQ(a.referenceId, b.referenceId);
            EXPECT_EQ(a.metadata, b.metadata);
            EXPECT_EQ(a.logicalClock, b.logicalClock);
            EXPECT_EQ(a.deviceId, b.deviceId);
            EXPECT_EQ(a.paymentMethod, b.paymentMethod);
        }
    };

    const QList<FinancialTransactionEntity> byCustomer
            = ledger.getByCustomerId(QStringLiteral("c1"));
    ASSERT_EQ(byCustomer.size(), 6);
    expectSame(byCustomer, mapped("customer_id", QStringLiteral("c1")));
    expectSame(ledger.getByReferenceId(QStringLiteral("ref-1")),
               mapped("reference_id", QStringLiteral("ref-1")));
    // A few of the readings spelled out, so that both paths going wrong alike shows too.
    const auto row = [&](const char *id) {
        // A missing id throws and fails the test at once, rather than handing back an empty row
        // whose defaults could satisfy some of the checks.
        for (const FinancialTransactionEntity &r : byCustomer) {
            if (r.id == QLatin1String(id))
                return r;
        }
        throw std::logic_error(id);
    };
    EXPECT_EQ(row("plain").metadata, Json({ { "origin", "pos" }, { "n", { 1, 2 } } }));
    // Text that is no number reads as zero; it does not throw.
    EXPECT_EQ(row("texts").amount, 0.0);
    // '0x10' gives 0 and not 16: hexadecimal text is not interpreted.
    EXPECT_EQ(row("texts").logicalClock, 0);
    EXPECT_EQ(row("texts").metadata, std::nullopt);
    EXPECT_EQ(row("texts").deviceId, std::nullopt);
    // The real clock 3.7 is cut to 3, not rounded to 4.
    EXPECT_EQ(row("reals").logicalClock, 3);
    // An integer in created_at is taken as milliseconds since the epoch.
    EXPECT_EQ(row("reals").createdAt.toMSecsSinceEpoch(), 1767225600000);
    // An empty payment method stays empty and is not replaced by the "cash" default.
    EXPECT_EQ(row("broken").paymentMethod, QString());
    EXPECT_EQ(row("blob").metadata, std::nullopt);
    EXPECT_EQ(row("number").metadata, std::nullopt);
}

TEST_F(LedgerStoresTest, SupersedingAnOrderSaleRowMarksItDeletedAndAppendsTheRevision)
{
    // The id of the revision contains the current time, so the clock is held at a known moment and
    // the id can be worked out below.
    ScopedClock clock(std::make_shared<ManualClock>(at(2, 9)));
    auto row = ledgerRow(QStringLiteral("trans-1"),
                         QStringLiteral("sale"),
                         QStringLiteral("c1"),
                         100,
                         20,
                         80,
                         QStringLiteral("ord-7"));
    row.paymentMethod = QStringLiteral("karma");
    ledger.create(row);
    // Only the unpaid 80 moves the balance; the 20 paid with the sale does not show in it.
    ASSERT_DOUBLE_EQ(balance(QStringLiteral("c1")), -80);

    // The amounts are passed as total 120, debt 70, paid 50, with debt before paid, unlike in
    // ledgerRow(). The result is the number of superseded rows.
    EXPECT_EQ(ledger.updateOrderSaleTransaction(
                      QStringLiteral("c1"), QStringLiteral("ord-7"), 120, 70, 50),
              1);
    const QString newId = QStringLiteral("trans-rev-ord-7-%1").arg(at(2, 9).toMSecsSinceEpoch());
    EXPECT_EQ(ids(ledger.getByReferenceId(QStringLiteral("ord-7"))), QStringList({ newId }));
    // The trigger gives back the old 80 and the new row takes 70: -80 + 80 - 70 = -70.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -70);

    const Rows old = ledgerRows(QStringLiteral("id = 'trans-1'"));
    EXPECT_EQ(old.at(0)["is_deleted"], 1);
    // Deletion times are stored in UTC, unlike created_at, which is local and has no suffix. 09:00
    // becomes 06:00Z, so this expectation holds where local time is three hours ahead of UTC.
    EXPECT_EQ(old.at(0)["deleted_at"], "2026-03-02T06:00:00.000Z");
    const Json fresh = ledgerRows(QStringLiteral("id = ?"), { newId }).at(0);
    // The superseded row was the first in the table with clock 1, and the revision takes the next
    // value.
    EXPECT_EQ(fresh["logical_clock"], 2);
    EXPECT_EQ(fresh["device_id"], "kasa-1");
    // The call passes no payment method, so this one must have been copied from the superseded
    // row.
    EXPECT_EQ(fresh["payment_method"], "karma");
    EXPECT_EQ(fresh["debt_amount_minor"], 7000);
    EXPECT_EQ(fresh["description"], "Sipariş Revizyonu: ord-7");
    EXPECT_EQ(*json::parse(fresh["metadata"].get<std::string>()),
              Json::object({ { "origin", "order_revision" }, { "superseded_id", "trans-1" } }));
    // Three writes leave two entries: the UPSERT still pending from the create has given way to
    // the DELETE for the same row.
    EXPECT_EQ(outbox(),
              QStringList({ "financial_transaction trans-1 DELETE",
                            "financial_transaction " + newId + " UPSERT" }));
    // A deletion sends just the id and the flag, not the whole row.
    EXPECT_EQ(outboxPayload(QStringLiteral("trans-1")),
              Json::object({ { "id", "trans-1" }, { "is_deleted", 1 } }));

    // An order whose only sale row is already deleted has nothing to supersede.
    ledger.create(ledgerRow(QStringLiteral("trans-2"),
                            QStringLiteral("sale"),
                            QStringLiteral("c2"),
                            10,
                            0,
                            10,
                            QStringLiteral("ord-8")));
    gateway.rawUpdate(QStringLiteral(
            "UPDATE financial_transactions SET is_deleted = 1 WHERE id = 'trans-2'"));
    // Compared again after the call, to show that a return value of 0 also means no revision row
    // was appended.
    const qint64 before = count(QStringLiteral("financial_transactions"));
    EXPECT_EQ(ledger.updateOrderSaleTransaction(
                      QStringLiteral("c2"), QStringLiteral("ord-8"), 5, 5, 0),
              0);
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), before);
}

TEST_F(LedgerStoresTest, ASaleIsWrittenWithNumberedLinesKurusAndItsOutboxEntry)
{
    // The lines add up to the total: 2 × 5.25 + 10 + 10 = 30.5. Product p1 appears twice on
    // purpose.
    SaleEntity s = sale(QStringLiteral("sale-1"),
                        QStringLiteral("c1"),
                        30.5,
                        at(1, 10),
                        { item(QStringLiteral("p1"), 2, 5.25),
                          item(QStringLiteral("p2"), 1, 10),
                          item(QStringLiteral("p1"), 1, 10) });
    s.createdBy = QStringLiteral("u1");
    EXPECT_EQ(sales.create(s), 1);

    const Rows lines = gateway.rawQuery(
            QStringLiteral("SELECT id, subtotal, subtotal_minor FROM sale_items ORDER BY rowid"));
    ASSERT_EQ(lines.size(), 3u);
    // A line id is made of the sale id, the product id and the position counted from 1. The
    // position keeps the two p1 lines apart, as -1 and -3.
    EXPECT_EQ(lines[0]["id"], "item-sale-1-p1-1");
    EXPECT_EQ(lines[1]["id"], "item-sale-1-p2-2");
    EXPECT_EQ(lines[2]["id"], "item-sale-1-p1-3");
    EXPECT_DOUBLE_EQ(lines[0]["subtotal"].get<double>(), 10.5);
    // 2 × 5.25 = 10.5 lira, stored as 1050 kuruş.
    EXPECT_EQ(lines[0]["subtotal_minor"], 1050);
    const Json header = gateway.rawQuery(QStringLiteral("SELECT * FROM sales")).at(0);
    EXPECT_EQ(header["total_amount_minor"], 3050);
    EXPECT_EQ(header["created_by"], "u1");
    EXPECT_EQ(header["created_at"], "2026-03-01T10:00:00.000");

    // The lines have no outbox entries of their own; they travel inside the payload of the sale.
    EXPECT_EQ(outbox(), QStringList({ "sale sale-1 UPSERT" }));
    const Json payload = outboxPayload(QStringLiteral("sale-1"));
    EXPECT_EQ(payload["items"].size(), 3u);
    EXPECT_EQ(payload["items"][1]["product_id"], "p2");
    EXPECT_EQ(payload["idempotency_key"], "key-sale-1");

    const auto found = sales.findById(QStringLiteral("sale-1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->items.size(), 3);
    EXPECT_EQ(found->items[2]["id"], "item-sale-1-p1-3");
    EXPECT_TRUE(sales.exists(QStringLiteral("sale-1")));
    EXPECT_EQ(sales.count(), 1);

    // A line without a text product id fails the whole sale.
    SaleEntity broken = sale(QStringLiteral("sale-2"),
                             QStringLiteral("c1"),
                             1,
                             at(1, 11),
                             { item(QStringLiteral("p1"), 1, 1) });
    // Overwrites the text product id with a number, which create() rejects with a TypeError.
    broken.items[0]["product_id"] = 8690001;
    EXPECT_THROW(sales.create(broken), TypeError);
    // The failed create must leave nothing behind: no sale row here, and below still only the
    // outbox entry of sale-1.
    EXPECT_FALSE(sales.exists(QStringLiteral("sale-2")));
    EXPECT_EQ(outbox().size(), 1);
}

TEST_F(LedgerStoresTest, UpdatingAPaymentKeepsReturnedLinesAndChangedLinesAreRewritten)
{
    SaleEntity s = sale(QStringLiteral("sale-1"),
                        QStringLiteral("c1"),
                        30,
                        at(1, 10),
                        { item(QStringLiteral("p1"), 2, 10), item(QStringLiteral("p2"), 1, 10) });
    s.paidAmount = 0;
    s.status = QStringLiteral("pending");
    sales.create(s);
    // A return refers to the first line; deleting that line is refused by the database.
    gateway.rawInsert(QStringLiteral(
            "INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) "
            "VALUES ('r1', 'sale-1', 10, 'cash', 'iade', 'n')"));
    // Uses the id that create() generated for the first line, which is what ties the return to
    // that stored row.
    gateway.rawInsert(QStringLiteral(
            "INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, quantity, "
            "unit_refund_amount, subtotal) VALUES ('ri1', 'r1', 'item-sale-1-p1-1', 'p1', 1, 10, "
            "10)"));

    // The sale keeps its two lines unchanged and only the payment differs. An update that deleted
    // and rewrote the lines here would run into the return that holds the first one.
    s.paidAmount = 20;
    s.status = QStringLiteral("partial");
    s.customerId = QStringLiteral("c2"); // kept as stored
    EXPECT_EQ(sales.update(s), 1);
    auto stored = sales.findById(QStringLiteral("sale-1"));
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->paidAmount, 20);
    EXPECT_EQ(stored->status, QStringLiteral("partial"));
    EXPECT_EQ(stored->customerId, QStringLiteral("c1"));
    EXPECT_EQ(count(QStringLiteral("sale_items")), 2);
    // The pending entry of the create now carries the update's full row form.
    EXPECT_EQ(outbox(), QStringList({ "sale sale-1 UPSERT" }));
    EXPECT_EQ(outboxPayload(QStringLiteral("sale-1"))["paid_amount_minor"], 2000);

    // New lines replace the old ones where no return holds them.
    SaleEntity other = sale(QStringLiteral("sale-2"),
                            QStringLiteral("c1"),
                            10,
                            at(1, 11),
                            { item(QStringLiteral("p1"), 1, 10) });
    sales.create(other);
    // The total stays right at 3 × 2 + 1 × 4 = 10 while both product and number of lines change.
    other.items = { item(QStringLiteral("p2"), 3, 2), item(QStringLiteral("p2"), 1, 4) };
    sales.update(other);
    const auto rewritten = sales.findById(QStringLiteral("sale-2"));
    ASSERT_EQ(rewritten->items.size(), 2);
    // Numbering starts again at 1 for the new lines; it does not continue after the replaced one.
    EXPECT_EQ(rewritten->items[0]["id"], "item-sale-2-p2-1");
    EXPECT_EQ(rewritten->items[1]["id"], "item-sale-2-p2-2");
}

TEST_F(LedgerStoresTest, SearchFoldsTurkishLettersMatchesPhonesAsTypedAndTakesWildcardsLiterally)
{
    // The three sales are an hour apart, so a search that matches them all must list them as c, b,
    // a.
    sales.create(sale(QStringLiteral("sale-a"),
                      QStringLiteral("c1"),
                      10,
                      at(1, 10),
                      { item(QStringLiteral("p2"), 1, 10, "Süt") }));
    sales.create(sale(QStringLiteral("sale-b"),
                      QStringLiteral("c2"),
                      20,
                      at(1, 11),
                      { item(QStringLiteral("p1"), 1, 20, "ÇİKOLATA %50") }));
    // Has no customer, so it also shows that such sales are not lost when the search looks at
    // customer names.
    sales.create(sale(QStringLiteral("sale-c"),
                      QString(),
                      30,
                      at(1, 12),
                      { item(QStringLiteral("p2"), 1, 30, "Sut_tozu") }));
    gateway.rawUpdate(
            QStringLiteral("UPDATE sales SET notes = 'Şükrü bey aldı' WHERE id = 'sale-c'"));

    // Taken as SQL wildcards, "%" and "_" would match all three sales; each is expected to find
    // just the one whose line name contains that character. A query of blanks counts as no search
    // and returns everything.
    const struct
    {
        const char *query;
        QStringList expected;
    } cases[] = {
        { "ISIK", { "sale-a" } }, // customer IŞIK BAKKAL
        { "ışık", { "sale-a" } },
        { "0532", { "sale-a" } }, // phone as typed
        { "cikolata", { "sale-b" } }, // line name
        { "%50", { "sale-b" } },
        { "%", { "sale-b" } },
        { "t_t", { "sale-c" } },
        { "_", { "sale-c" } },
        { "sukru", { "sale-c" } }, // notes
        { "sale-", { "sale-c", "sale-b", "sale-a" } }, // id
        { "   ", { "sale-c", "sale-b", "sale-a" } },
        { "yok", {} },
    };
    for (const auto &c : cases) {
        // The arguments are limit, offset, payment method, search text and status; nullopt leaves
        // a filter out.
        EXPECT_EQ(ids(sales.findFiltered(
                          25, 0, std::nullopt, QString::fromUtf8(c.query), std::nullopt)),
                  c.expected)
                << c.query;
    }

    gateway.rawUpdate(QStringLiteral("UPDATE sales SET payment_method = 'Card', status = "
                                     "'partial' WHERE id = 'sale-b'"));
    // The stored value is 'Card', so the payment method is compared without regard to case.
    EXPECT_EQ(ids(sales.findFiltered(25, 0, QStringLiteral("card"), std::nullopt, std::nullopt)),
              QStringList({ "sale-b" }));
    // An empty payment method filters nothing, like nullopt, and the status ignores case too.
    EXPECT_EQ(ids(sales.findFiltered(25, 0, QString(), std::nullopt, QStringLiteral("PARTIAL"))),
              QStringList({ "sale-b" }));
    // Limit 2 after skipping 1: the newest, sale-c, is passed over.
    EXPECT_EQ(ids(sales.findFiltered(2, 1, std::nullopt, std::nullopt, std::nullopt)),
              QStringList({ "sale-b", "sale-a" }));
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = 'sale-b'"));
    EXPECT_EQ(ids(sales.findFiltered(25, 0, std::nullopt, std::nullopt, std::nullopt)),
              QStringList({ "sale-c", "sale-a" }));
    // A deleted sale cannot be found by key or by id, so both lookups behave like the list above.
    EXPECT_FALSE(sales.findByIdempotencyKey(QStringLiteral("key-sale-b")));
    EXPECT_FALSE(sales.findById(QStringLiteral("sale-b")));
    EXPECT_TRUE(sales.findByIdempotencyKey(QStringLiteral("key-sale-a")));
    // Still 3 with sale-b deleted: this count includes deleted sales, whereas the ledger's count()
    // leaves deleted rows out.
    EXPECT_EQ(sales.count(), 3);
}

TEST_F(LedgerStoresTest, ListsCarryReturnedQuantitiesReadFor400SalesAStatement)
{
    // 401 is one more than a batch of 400 and is therefore the smallest number that needs a second
    // statement.
    gateway.transaction([&] {
        for (int i = 0; i < 401; ++i) {
            // The number is padded to three digits, and each sale is a second later than the one
            // before, so no two share a time.
            sales.create(
                    sale(QStringLiteral("sale-%1").arg(i, 3, 10, QLatin1Char('0')),
                         QString(),
                         10,
                         at(1, 8).addSecs(i),
                         { item(QStringLiteral("p1"), 3, 2), item(QStringLiteral("p2"), 1, 4) }));
        }
    });
    gateway.rawInsert(QStringLiteral(
            "INSERT INTO refunds (id, sale_id, amount, refund_method, reason, created_at) "
            "VALUES ('r1', 'sale-000', 4, 'cash', 'iade', 'n'), "
            "('r2', 'sale-000', 2, 'cash', 'iade', 'n')"));
    // Two separate returns refer to the same line of sale-000, with 2 and 1 pieces, so the
    // quantities have to be summed across returns.
    gateway.rawInsert(QStringLiteral(
            "INSERT INTO refund_items (id, refund_id, sale_item_id, product_id, quantity, "
            "unit_refund_amount, subtotal) VALUES ('ri1', 'r1', 'item-sale-000-p1-1', 'p1', 2, 2, "
            "4), ('ri2', 'r2', 'item-sale-000-p1-1', 'p1', 1, 2, 2)"));

    QList<SaleEntity> all;
    // One statement for the first 400 sales and one for the last. Reading the returns sale by sale
    // would give 401.
    EXPECT_EQ(statementsContaining("refund_items", [&] { all = sales.findAll(); }), 2);
    ASSERT_EQ(all.size(), 401);
    for (const SaleEntity &s : all)
        ASSERT_EQ(s.items.size(), 2) << s.id;
    const auto first = std::find_if(
            all.begin(), all.end(), [](const SaleEntity &s) { return s.id == "sale-000"; });
    // 2 + 1 = 3 pieces came back on the first line; the second line has no return and carries 0
    // rather than a missing value.
    EXPECT_EQ(first->items[0]["refunded_quantity"].get<double>(), 3);
    EXPECT_EQ(first->items[1]["refunded_quantity"].get<double>(), 0);

    // A page of 25 fits into one batch.
    EXPECT_EQ(statementsContaining(
                      "refund_items",
                      [&] {
                          EXPECT_EQ(sales.findFiltered(
                                                 25, 0, std::nullopt, std::nullopt, std::nullopt)
                                            .size(),
                                    25);
                      }),
              1);
    // Offset 500 lies beyond the 401 sales, and an empty page must not run the returns query at
    // all.
    EXPECT_EQ(statementsContaining("refund_items",
                                   [&] {
                                       EXPECT_TRUE(sales.findFiltered(25,
                                                                      500,
                                                                      std::nullopt,
                                                                      std::nullopt,
                                                                      std::nullopt)
                                                           .isEmpty());
                                   }),
              0);
}

TEST_F(LedgerStoresTest, TodaysRevenueIsTheHalfOpenDayOfLiveCompletedSales)
{
    // Makes 10 March the current day, at 15:00. The sale at 23:59:59.5 still counts although it
    // lies later than the clock.
    ScopedClock clock(std::make_shared<ManualClock>(at(10, 15)));
    const struct
    {
        const char *id;
        QDateTime when;
        const char *status;
        int deleted;
    } rows[] = {
        { "midnight", at(10, 0), "completed", 0 },
        { "last-second", at(10, 23, 59, 59, 500), "completed", 0 },
        { "next-midnight", at(11, 0), "completed", 0 },
        { "yesterday", at(9, 23, 59, 59, 999), "completed", 0 },
        { "partial", at(10, 12), "partial", 0 },
        { "deleted", at(10, 12), "completed", 1 },
    };
    // Doubling the amount gives the rows 1, 2, 4, 8, 16 and 32, so each sum stands for exactly one
    // set of rows. Wrongly counting next-midnight, for instance, would give 7 instead of 3.
    double amount = 1;
    for (const auto &r : rows) {
        SaleEntity s = sale(QString::fromLatin1(r.id), QString(), amount, r.when);
        s.status = QString::fromLatin1(r.status);
        sales.create(s);
        // The deleted flag is set afterwards in SQL, once the sale has been stored in the normal
        // way.
        gateway.rawUpdate(QStringLiteral("UPDATE sales SET is_deleted = ? WHERE id = ?"),
                          { r.deleted, QString::fromLatin1(r.id) });
        amount *= 2;
    }
    // 1 (midnight) + 2 (23:59:59.5).
    EXPECT_DOUBLE_EQ(sales.getTodayRevenue(), 3);

    // Unlike the revenue, the range includes its end, so the sale at midnight of the 11th is
    // listed, and so is the partial one. The deleted sale and yesterday's stay out.
    const QList<SaleEntity> range = sales.getSalesByDateRange(at(10, 0), at(11, 0));
    EXPECT_EQ(ids(range), QStringList({ "next-midnight", "last-second", "partial", "midnight" }));
    EXPECT_TRUE(range.front().items.isEmpty());
}

} // namespace
} // namespace korvane::test
