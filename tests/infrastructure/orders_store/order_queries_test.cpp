#include "infrastructure/orders_store/orders_store_fixture.h"

#include "platform/clock/clock.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Seven orders over two customers, one of them soft-deleted, listed and counted at a fixed
// "now" of 2026-12-15 12:00.
class OrderQueriesTest : public OrdersStoreTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("ÇİÇEKÇİ"), QStringLiteral("5320001122"));
        addCustomer(QStringLiteral("c2"), QStringLiteral("Ali"), QStringLiteral("5559998877"));
        addProduct(QStringLiteral("p1"));
        row("a", "c1", "created", "2026-12-10T09:00:00.000", "zile basma", nullptr);
        row("b", "c2", "shipped", "2026-12-11T09:00:00.000", "50%_indirim", nullptr);
        row("c", "c2", "delivered", "2026-12-12T09:00:00.000", nullptr, "2026-12-01T10:00:00.000");
        row("d", "c2", "ready", "2026-12-13T09:00:00.000", nullptr, "2026-12-02T10:00:00.000");
        row("e", "", "cancelled", "2026-12-13T10:00:00.000", nullptr, "2026-12-02T10:00:00.000");
        row("f", "c1", "preparing", "2026-12-14T09:00:00.000", nullptr, "2099-01-01T10:00:00.000");
        row("g", "c1", "created", "2026-12-14T10:00:00.000", nullptr, nullptr, true);
        Json line = orderLine("p1", 2, 10);
        line["id"] = "a-1";
        line["order_id"] = "a";
        line["created_at"] = "2026-12-10T09:00:00.000";
        gateway.insert(QStringLiteral("order_items"), line);
    }

    void row(const char *id, const char *customer, const char *status, const char *createdAt,
             const char *notes, const char *expected, bool deleted = false)
    {
        Json order = Json::object();
        order["id"] = id;
        order["order_number"] = QString(QStringLiteral("SP-00000") + QString::fromLatin1(id));
        order["customer_id"] = customer;
        order["status"] = status;
        order["created_at"] = createdAt;
        order["updated_at"] = createdAt;
        order["notes"] = notes ? Json(notes) : Json();
        order["expected_delivery_date"] = expected ? Json(expected) : Json();
        order["is_deleted"] = deleted ? 1 : 0;
        gateway.insert(QStringLiteral("orders"), order);
    }

    QStringList listed(const std::optional<QString> &search, const OrderListFilter &filter = {},
                       int limit = 25)
    {
        QStringList ids;
        for (const OrderEntity &order : orders->findFiltered(limit, search, filter))
            ids << order.id;
        return ids;
    }

    static QDateTime at(const char *iso) { return *json::readDateTime(iso); }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    ScopedClock scopedClock { clock };
};

TEST_F(OrderQueriesTest, ListsByFilterNewestFirst)
{
    const struct
    {
        const char *name;
        std::optional<QString> search;
        OrderListFilter filter;
        QStringList expected;
    } cases[] = {
        { "everything live", std::nullopt, {}, { "f", "e", "d", "c", "b", "a" } },
        { "status all", std::nullopt, { .status = QStringLiteral("all") },
          { "f", "e", "d", "c", "b", "a" } },
        { "status empty", std::nullopt, { .status = QString() }, { "f", "e", "d", "c", "b", "a" } },
        { "status exact", std::nullopt, { .status = QStringLiteral("shipped") }, { "b" } },
        { "status in another letter case", std::nullopt, { .status = QStringLiteral("Shipped") },
          {} },
        { "folded customer name", QStringLiteral("cicekci"), {}, { "f", "a" } },
        { "phone", QStringLiteral("99988"), {}, { "d", "c", "b" } },
        { "order number", QStringLiteral("SP-00000d"), {}, { "d" } },
        { "notes against the folded text", QStringLiteral("ZİLE"), {}, { "a" } },
        { "spaces only", QStringLiteral("   "), {}, { "f", "e", "d", "c", "b", "a" } },
        { "percent is literal", QStringLiteral("%"), {}, { "b" } },
        { "underscore is literal", QStringLiteral("_"), {}, { "b" } },
        { "dateTo is exclusive", std::nullopt,
          { .dateFrom = at("2026-12-11T09:00:00.000"), .dateTo = at("2026-12-13T09:00:00.000") },
          { "c", "b" } },
        { "overdue", std::nullopt, { .overdueOnly = true }, { "d" } },
        { "page offset", std::nullopt, { .offset = 4 }, { "b", "a" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(c.search, c.filter), c.expected);
    }
}

// Past their expected day, only open orders are late: delivered and cancelled ones are not,
// whichever of their stored words they carry.
TEST_F(OrderQueriesTest, OverdueLeavesOutClosedOrdersInEveryWord)
{
    row("h", "c1", "completed", "2026-12-14T11:00:00.000", nullptr, "2026-12-02T10:00:00.000");
    row("i", "c1", "Teslim", "2026-12-14T12:00:00.000", nullptr, "2026-12-02T10:00:00.000");
    row("j", "c1", "İptal", "2026-12-14T13:00:00.000", nullptr, "2026-12-02T10:00:00.000");
    row("k", "c1", "Hazırlanıyor", "2026-12-14T14:00:00.000", nullptr, "2026-12-02T10:00:00.000");
    EXPECT_EQ(listed(std::nullopt, { .overdueOnly = true }), (QStringList { "k", "d" }));
    EXPECT_EQ(
            orders->getStatusCounts(std::nullopt, std::nullopt, true, std::nullopt).entries.front(),
            (std::pair<QString, qint64>("all", 2)));
}

TEST_F(OrderQueriesTest, AttachesLinesInOneQueryAndKeepsEmptyOrdersEmpty)
{
    const QList<OrderEntity> page = orders->findFiltered(25, std::nullopt, {});
    ASSERT_EQ(page.size(), 6);
    EXPECT_EQ(page.back().id, QStringLiteral("a"));
    EXPECT_EQ(page.back().items.size(), 1);
    EXPECT_EQ(page.back().customerName, QStringLiteral("ÇİÇEKÇİ"));
    EXPECT_THAT(page.front().items, IsEmpty());
    EXPECT_THAT(orders->findFiltered(25, std::nullopt, { .offset = 50 }), IsEmpty());
}

TEST_F(OrderQueriesTest, CountsPerStatusTab)
{
    const auto counts = [&](const std::optional<QString> &search, bool overdue = false) {
        QList<qint64> values;
        for (const auto &entry : orders->getStatusCounts(std::nullopt, std::nullopt, overdue,
                                                         search)
                                         .entries)
            values << entry.second;
        return values;
    };
    EXPECT_THAT(orders->getStatusCounts(std::nullopt, std::nullopt, false, std::nullopt).entries,
                ElementsAre(std::pair<QString, qint64>("all", 6),
                            std::pair<QString, qint64>("created", 1),
                            std::pair<QString, qint64>("preparing", 1),
                            std::pair<QString, qint64>("ready", 1),
                            std::pair<QString, qint64>("delivered", 1),
                            std::pair<QString, qint64>("cancelled", 1)));
    // The counts neither fold the customer name nor look into the notes.
    EXPECT_EQ(counts(QStringLiteral("cicekci")), QList<qint64>({ 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(counts(QStringLiteral("ÇİÇEKÇİ")), QList<qint64>({ 2, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(counts(QStringLiteral("zile")), QList<qint64>({ 0, 0, 0, 0, 0, 0 }));
    // Spaces are a search here: nothing holds three of them.
    EXPECT_EQ(counts(QStringLiteral("   ")), QList<qint64>({ 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(counts(std::nullopt, true), QList<qint64>({ 1, 0, 0, 1, 0, 0 }));
    EXPECT_EQ(orders->getStatusCounts(at("2026-12-11T09:00:00.000"),
                                      at("2026-12-12T09:00:00.000"), false, std::nullopt)
                      .value(QStringLiteral("all")),
              1);
}

} // namespace
} // namespace korvane::test
