/*
 * Exercises the order repository against a database and then reads the tables back with raw SQL,
 * so a wrong write is not masked by the repository's own reads. Starting rows are either created
 * through the repository or inserted past it, when a test needs a state that a normal create would
 * not produce. The writes are checked on several sides at once: the order row, its lines, the
 * number sequence and the outbox entry meant for the peers. Tests driven by a case table run on a
 * single fixture database, so they clear the rows or use new ids for each case.
 */
#include "infrastructure/orders_store/orders_store_fixture.h"

#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class OrderStoreTest : public OrdersStoreTest
{
protected:
    // Orders below refer to c1, p1 and p2. The name and phone matter too: a test expects them back
    // from an order that was given only the customer id.
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"), QStringLiteral("5551112233"));
        addProduct(QStringLiteral("p1"));
        addProduct(QStringLiteral("p2"));
    }

    // An order row written straight into the table, as older versions and peers left them.
    void storeRow(const QString &id, const QString &number, bool deleted = false,
                  const QString &status = QStringLiteral("created"))
    {
        // Inserting through the gateway bypasses the repository, so a test can seed placeholder
        // numbers, older status words and deleted rows as they are.
        Json row = Json::object();
        row["id"] = id;
        row["order_number"] = number;
        row["customer_id"] = "c1";
        row["status"] = status;
        row["created_at"] = "2026-12-01T10:00:00.000";
        row["updated_at"] = "2026-12-01T10:00:00.000";
        row["is_deleted"] = deleted ? 1 : 0;
        gateway.insert(QStringLiteral("orders"), row);
    }

    // The sequence lives in the single row with id 1. No row gives an empty optional, which the
    // tests keep apart from any stored value.
    std::optional<qint64> sequenceNext()
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT next_value FROM order_number_sequence WHERE id = 1"));
        return rows.empty() ? std::nullopt : std::optional(rows.front()["next_value"].get<qint64>());
    }

    // Takes the first row straight away, so the id must be stored. Deleted orders are read as
    // well, since the query has no filter on the flag.
    QString storedNumber(const QString &id)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT order_number FROM orders WHERE id = ?"), { id })
                .at(0)["order_number"]
                .get<QString>();
    }

    // Follows the object's own iteration order, so comparing the list checks the order of the keys
    // as well as their presence. The expected lists are not alphabetical, so a Json that sorted
    // its keys would fail them.
    static QStringList keysOf(const Json &object)
    {
        QStringList keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys << QString::fromStdString(it.key());
        return keys;
    }
};

// Without a sequence row, numbering starts one past the highest number in use: 41 gives SP-000042
// and stores 43. With a row, numbers already taken are passed over: a stored 7 with 7 and 8 in use
// gives SP-000009 and stores 10. Six digits is a minimum width, so 999999 is followed by
// SP-1000000.
TEST_F(OrderStoreTest, NumbersNewOrdersFromTheSequenceAndTheNumbersInUse)
{
    struct Existing
    {
        const char *number;
        bool deleted;
    };
    const struct
    {
        const char *name;
        std::optional<qint64> sequence; // none: no sequence row
        QList<Existing> existing;
        // Empty makes create pick the number.
        const char *given;
        const char *expected;
        // The stored value after the create: one past the number handed out, or unchanged when the
        // order brought its own.
        std::optional<qint64> expectedNext;
    } cases[] = {
        { "empty database, no sequence row", std::nullopt, {}, "", "SP-000001", 2 },
        { "no sequence row, numbers up to 41",
          std::nullopt,
          { { "SP-000005", false }, { "SP-000041", false } },
          "",
          "SP-000042",
          43 },
        { "no sequence row, a tail with letters counts by its leading digits",
          std::nullopt,
          { { "SP-12abc", false }, { "SP-xyz", false } },
          "",
          "SP-000013",
          14 },
        { "sequence 7 with 7 and 8 taken",
          7,
          { { "SP-000007", false }, { "SP-000008", false } },
          "",
          "SP-000009",
          10 },
        { "a soft-deleted order still holds its number", 3, { { "SP-000003", true } }, "",
          "SP-000004", 5 },
        { "a given number is kept and the sequence left alone", 7, {}, "SP-000500", "SP-000500",
          7 },
        { "zero-filling never truncates", 999999, { { "SP-999999", false } }, "", "SP-1000000",
          1000001 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so a leftover order or sequence row would shift the next
        // expected number.
        gateway.execute(QStringLiteral("DELETE FROM orders"));
        gateway.execute(QStringLiteral("DELETE FROM order_number_sequence"));
        // Where a case has no value the row stays absent and create has to make it: the empty
        // database ends with SP-000001 used and 2 stored.
        if (c.sequence)
            gateway.rawInsert(QStringLiteral("INSERT INTO order_number_sequence (id, next_value) "
                                             "VALUES (1, ?)"),
                              { *c.sequence });
        // Numbers the seeded ids old-1, old-2 and so on, so that rows within a case do not clash.
        int n = 0;
        for (const Existing &existing : c.existing)
            storeRow(QStringLiteral("old-") + QString::number(++n),
                     QString::fromLatin1(existing.number), existing.deleted);

        OrderEntity order = newOrder(QStringLiteral("new"), QStringLiteral("c1"),
                                     { orderLine("p1", 1, 10) });
        order.orderNumber = QString::fromLatin1(c.given);
        orders->create(order);
        EXPECT_EQ(storedNumber(QStringLiteral("new")), QString::fromLatin1(c.expected));
        EXPECT_EQ(sequenceNext(), c.expectedNext);
    }
}

// A line id is built as item, order id, product id and position. The position counts from 1 over
// the whole order, not per product, so two p1 lines get 1 and 2 and the p2 line after them gets 3.
// Without it the two p1 lines would share one id.
TEST_F(OrderStoreTest, WritesLinesWithPositionIdsAndZeroForMissingNumbers)
{
    // This line names a product but no quantity or price; both columns must then hold 0.
    Json bare = Json::object();
    bare["product_id"] = "p2";
    orders->create(newOrder(QStringLiteral("o1"),
                            QStringLiteral("c1"),
                            { orderLine("p1", 2, 5), orderLine("p1", 1, 5), bare }));
    // Sorting by rowid returns the lines in the order they were inserted, which the checks by
    // index rely on.
    const Rows lines = gateway.rawQuery(
            QStringLiteral("SELECT id, quantity, unit_price FROM order_items ORDER BY rowid"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["id"].get<QString>(), QStringLiteral("item-o1-p1-1"));
    EXPECT_EQ(lines[1]["id"].get<QString>(), QStringLiteral("item-o1-p1-2"));
    EXPECT_EQ(lines[2]["id"].get<QString>(), QStringLiteral("item-o1-p2-3"));
    EXPECT_EQ(lines[2]["quantity"].get<double>(), 0.0);
    EXPECT_EQ(lines[2]["unit_price"].get<double>(), 0.0);

    // The order was built with a customer id alone, so the name and phone found here come from the
    // customer's row.
    const std::optional<OrderEntity> found = orders->findById(QStringLiteral("o1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->customerName, QStringLiteral("AYŞE"));
    EXPECT_EQ(found->customerPhone, QStringLiteral("5551112233"));
    EXPECT_EQ(found->items.size(), 3);

    // Lines come back in the order they were taken in, not by product.
    orders->create(newOrder(QStringLiteral("o2"), QStringLiteral("c1"),
                            { orderLine("p2", 1, 5), orderLine("p1", 1, 5) }));
    const std::optional<OrderEntity> taken = orders->findById(QStringLiteral("o2"));
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->items.size(), 2);
    EXPECT_EQ(taken->items[0]["product_id"].get<QString>(), QStringLiteral("p2"));
    EXPECT_EQ(taken->items[1]["product_id"].get<QString>(), QStringLiteral("p1"));
}

// Two creates fail for different reasons, one on a number already in use and one on a malformed
// line, and afterwards orders, lines, outbox and sequence must be as they were.
TEST_F(OrderStoreTest, AFailingCreateLeavesNothingBehind)
{
    // This row holds the number the first create collides with, and it is the one order that must
    // remain at the end.
    storeRow(QStringLiteral("old"), QStringLiteral("SP-000500"));
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
    const std::optional<qint64> sequenceBefore = sequenceNext();

    OrderEntity taken = newOrder(QStringLiteral("dup"), QStringLiteral("c1"),
                                 { orderLine("p1", 1, 10) });
    taken.orderNumber = QStringLiteral("SP-000500");
    // Any exception will do here; the test does not fix which type reports a taken number.
    EXPECT_ANY_THROW(orders->create(taken));

    // The bad line comes second, after a valid p2 line. A create that wrote as it went, without
    // undoing it, would leave the order row and the p2 line behind.
    Json notText = orderLine("p1", 1, 10);
    notText["product_id"] = 42;
    EXPECT_THROW(orders->create(newOrder(QStringLiteral("bad"), QStringLiteral("c1"),
                                         { orderLine("p2", 1, 10), notText })),
                 ArgumentError);

    EXPECT_EQ(count(QStringLiteral("orders")), 1);
    EXPECT_EQ(count(QStringLiteral("order_items")), 0);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), outboxBefore);
    // Comparing optionals also covers the case where there was no sequence row before: there must
    // still be none.
    EXPECT_EQ(sequenceNext(), sequenceBefore);
}

// An empty or SYNC- number gives way to a stored SP- number, while a given SP- number replaces
// whatever is stored, be it a placeholder or another SP- number.
TEST_F(OrderStoreTest, UpdateKeepsARealNumberOverAPlaceholder)
{
    const struct
    {
        const char *stored;
        const char *given;
        const char *expected;
        // With a placeholder stored and nothing given, the row keeps SYNC-abc but the payload
        // leaves order_number out, so the placeholder is not passed to the peers.
        bool numberInPayload;
    } cases[] = {
        { "SP-000003", "", "SP-000003", true },
        { "SP-000003", "SYNC-abc", "SP-000003", true },
        { "SYNC-abc", "SP-000010", "SP-000010", true },
        { "SP-000003", "SP-000004", "SP-000004", true },
        { "SYNC-abc", "", "SYNC-abc", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " <- " + c.given);
        // Each case seeds o1 again, so the previous one has to go first.
        gateway.execute(QStringLiteral("DELETE FROM orders"));
        storeRow(QStringLiteral("o1"), QString::fromLatin1(c.stored));
        OrderEntity edited = newOrder(QStringLiteral("o1"), QStringLiteral("c1"),
                                      { orderLine("p1", 3, 10) });
        edited.orderNumber = QString::fromLatin1(c.given);
        EXPECT_EQ(orders->update(edited), 1);
        EXPECT_EQ(storedNumber(QStringLiteral("o1")), QString::fromLatin1(c.expected));
        EXPECT_EQ(outboxPayload(QStringLiteral("o1")).contains("order_number"),
                  c.numberInPayload);
    }
}

TEST_F(OrderStoreTest, OutboxPayloadsCarryTheirKeysInOrder)
{
    OrderEntity order = newOrder(QStringLiteral("o1"), QStringLiteral("c1"),
                                 { orderLine("p1", 2, 10) });
    order.customerName = QStringLiteral("AYŞE");
    orders->create(order);
    Json payload = outboxPayload(QStringLiteral("o1"));
    EXPECT_EQ(keysOf(payload),
              QStringList({ "id", "order_number", "customer_id", "customer_name",
                            "customer_phone", "status", "total_amount", "discount_amount",
                            "order_date", "expected_delivery_date", "notes", "created_at",
                            "updated_at", "created_by", "is_synced", "items" }));
    // The caller's own lines travel, not the stored rows.
    EXPECT_EQ(payload["items"], Json::array({ orderLine("p1", 2, 10) }));
    // No total was set on the order; 20 follows from its line, 2 × 10, with no discount.
    EXPECT_EQ(payload["total_amount"].get<double>(), 20.0);

    // The update's payload has its own set of keys. Fields sent by the create, such as
    // customer_name, order_date, created_at and created_by, are not carried over, and
    // actual_delivery_date appears.
    orders->update(order);
    EXPECT_EQ(keysOf(outboxPayload(QStringLiteral("o1"))),
              QStringList({ "id", "order_number", "customer_id", "status", "total_amount",
                            "discount_amount", "expected_delivery_date", "actual_delivery_date",
                            "notes", "updated_at", "is_synced", "items" }));

    // A delete sends just the flag, its times and the sync mark. The order id is not among the
    // keys; the outbox entry itself names the order.
    EXPECT_EQ(orders->delete_(QStringLiteral("o1")), 1);
    EXPECT_EQ(keysOf(outboxPayload(QStringLiteral("o1"))),
              QStringList({ "is_deleted", "deleted_at", "updated_at", "is_synced" }));
    // The change not yet pushed is one row that now carries the delete.
    EXPECT_THAT(outbox(), ElementsAre("order o1 DELETE"));
}

// A soft delete keeps the row. exists and count still see it while findById does not, so a true
// result from exists does not promise that findById will return the order.
TEST_F(OrderStoreTest, SoftDeletedOrdersExistButAreNotFound)
{
    orders->create(newOrder(QStringLiteral("o1"), QStringLiteral("c1"), {}));
    orders->delete_(QStringLiteral("o1"));
    EXPECT_FALSE(orders->findById(QStringLiteral("o1")));
    EXPECT_TRUE(orders->exists(QStringLiteral("o1")));
    EXPECT_FALSE(orders->exists(QStringLiteral("nope")));
    EXPECT_EQ(orders->count(), 1);
}

// Writes for an id that is not stored change nothing and tell the peers nothing.
TEST_F(OrderStoreTest, WritesForAMissingOrderRecordNothing)
{
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
    // A missing order is reported in two ways: update throws, while delete_ further down returns 0
    // changed rows.
    try {
        orders->update(newOrder(QStringLiteral("ghost"), QStringLiteral("c1"),
                                { orderLine("p1", 1, 10) }));
        // Reached only when update returns normally; without this line a silent success would pass
        // the test.
        ADD_FAILURE() << "an update of a missing order must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Güncellenecek sipariş bulunamadı: ghost"));
    }
    EXPECT_EQ(orders->delete_(QStringLiteral("ghost")), 0);
    // The rejected update carried one line, which must not have been written for an order that
    // does not exist.
    EXPECT_EQ(count(QStringLiteral("order_items")), 0);
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), outboxBefore);
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// The rewrite keeps the two closed states closed for every caller: a cancelled order takes no
// rewrite, and a delivered one only the return's, which cancels it.
TEST_F(OrderStoreTest, RewritesKeepClosedOrdersClosed)
{
    const struct
    {
        // The check has to cover older words for the same state: iptal is refused like cancelled,
        // and completed like delivered. Rewriting iptal to cancelled is refused too, although the
        // order would stay cancelled.
        const char *stored;
        const char *rewritten;
        const char *refusal; // none: written
    } cases[] = {
        { "cancelled", "created", "İptal edilmiş sipariş değiştirilemez." },
        { "iptal", "cancelled", "İptal edilmiş sipariş değiştirilemez." },
        { "delivered", "created", "Teslim edilmiş sipariş yalnızca iade ile değiştirilebilir." },
        { "completed", "ready", "Teslim edilmiş sipariş yalnızca iade ile değiştirilebilir." },
        { "delivered", "cancelled", nullptr },
        { "ready", "shipped", nullptr },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.rewritten);
        // Every case gets its own id and number, from o1 with SP-000001 to o6 with SP-000006, so
        // nothing needs clearing in between.
        const QString id = QStringLiteral("o") + QString::number(++n);
        storeRow(id, QStringLiteral("SP-00000") + QString::number(n), false,
                 QString::fromLatin1(c.stored));
        OrderEntity rewritten = newOrder(id, QStringLiteral("c1"), { orderLine("p1", 1, 10) });
        rewritten.status = QString::fromLatin1(c.rewritten);
        // Counted after the row is seeded, so only what update adds makes a difference.
        const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
        try {
            orders->update(rewritten);
            // Getting this far means the rewrite was accepted, which is right only for a case
            // without a refusal.
            EXPECT_EQ(c.refusal, nullptr);
        } catch (const StateError &error) {
            // An unexpected refusal ends the test here, as there is no message to compare it with.
            ASSERT_NE(c.refusal, nullptr);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.refusal));
        }
        // A refused rewrite must leave the old status in place, and below it the outbox must grow
        // exactly when the rewrite was accepted.
        EXPECT_EQ(storedStatus(id),
                  QString::fromLatin1(c.refusal ? c.stored : c.rewritten));
        EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")) > outboxBefore, c.refusal == nullptr);
    }
}

} // namespace
} // namespace korvane::test
