#include "providers/orders_controller/orders_controller_fixture.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OrdersListTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addCustomer(QStringLiteral("c2"),
                    QStringLiteral("ÇİÇEKÇİ HASAN"),
                    QStringLiteral("05551112233"));
        addProduct(QStringLiteral("p1"));
    }

    void storeMany(const QString &prefix, int count, int firstMinute)
    {
        for (int i = 0; i < count; ++i)
            storeOrder(prefix + QString::number(i), firstMinute + i);
    }
};

// The search folds Turkish letters and reads the notes in the list; the tab counts follow the
// search without those two, and never the status filter.
TEST_F(OrdersListTest, SearchNarrowsTheListMoreThanTheCounts)
{
    storeOrder(QStringLiteral("a"), 1, QStringLiteral("created"), QStringLiteral("c2"));
    storeOrder(QStringLiteral("b"), 2, QStringLiteral("ready"));
    gateway.rawUpdate(QStringLiteral("UPDATE orders SET notes = 'cicekci kapıda' WHERE id = 'b'"));
    storeOrder(QStringLiteral("c"), 3, QStringLiteral("shipped"));

    controller().applySearch(QStringLiteral("cicekci"));
    EXPECT_THAT(listedIds(), ElementsAre("b", "a"));
    EXPECT_EQ(box().read(ordersSearchQueryProvider)->state(), QStringLiteral("cicekci"));
    const OrderStatusCounts folded = controller().getStatusCounts();
    EXPECT_EQ(folded.value(QStringLiteral("all")), 0);

    controller().applySearch(QStringLiteral("ÇİÇEKÇİ"));
    controller().applyFilter(QStringLiteral("ready"));
    EXPECT_THAT(listedIds(), ElementsAre("b"));
    const OrderStatusCounts exact = controller().getStatusCounts();
    EXPECT_EQ(exact.value(QStringLiteral("all")), 1);
    EXPECT_EQ(exact.value(QStringLiteral("created")), 1);

    // "shipped" has no tab of its own: it counts under "all" only.
    controller().applySearch(QString());
    EXPECT_EQ(box().read(ordersSearchQueryProvider)->state(), std::nullopt);
    const OrderStatusCounts all = controller().getStatusCounts();
    EXPECT_EQ(all.value(QStringLiteral("all")), 3);
    EXPECT_EQ(all.value(QStringLiteral("ready")), 1);
    EXPECT_EQ(all.value(QStringLiteral("shipped")), 0);

    controller().applyFilter(QStringLiteral("all"));
    EXPECT_EQ(box().read(ordersStatusFilterProvider)->state(), std::nullopt);
    EXPECT_THAT(listedIds(), ElementsAre("c", "b", "a"));
}

// The list is built with the date filters as they stand: the end is exclusive.
TEST_F(OrdersListTest, TheEndDateIsExclusive)
{
    storeOrder(QStringLiteral("before"), 0);
    storeOrder(QStringLiteral("at-end"), 60);
    const QDateTime nine(QDate(2026, 12, 10), QTime(9, 0));
    box().read(ordersDateFromFilterProvider)->setState(nine);
    box().read(ordersDateToFilterProvider)->setState(nine.addSecs(3600));
    EXPECT_THAT(listedIds(), ElementsAre("before"));
    EXPECT_EQ(controller().getStatusCounts().value(QStringLiteral("all")), 1);
}

TEST_F(OrdersListTest, PagesOfTwentyFiveEndOnAShortOrEmptyPage)
{
    storeMany(QStringLiteral("o"), 25, 0);
    EXPECT_EQ(listedIds().size(), 25);
    EXPECT_TRUE(controller().hasMorePages());

    controller().loadNextPage();
    EXPECT_FALSE(controller().hasMorePages());
    EXPECT_EQ(listedIds().size(), 25);
    EXPECT_FALSE(box().read(ordersLoadingMoreProvider)->state());

    storeMany(QStringLiteral("older"), 5, -100);
    controller().refresh();
    controller().loadNextPage();
    EXPECT_EQ(listedIds().size(), 30);
    EXPECT_EQ(controller().fetchedCount(), 30);
    EXPECT_FALSE(controller().hasMorePages());
}

// Orders created after the first page push the rows down: the next page repeats listed orders,
// adds none of them twice, and the offset still moves on so the page after reaches new rows.
TEST_F(OrdersListTest, APageOfListedOrdersStillMovesTheOffset)
{
    storeMany(QStringLiteral("first"), 25, 100);
    storeMany(QStringLiteral("old"), 25, 0);
    EXPECT_EQ(listedIds().size(), 25);
    storeMany(QStringLiteral("new"), 25, 200);

    controller().loadNextPage();
    EXPECT_EQ(listedIds().size(), 25);
    EXPECT_EQ(controller().fetchedCount(), 50);
    EXPECT_TRUE(controller().hasMorePages());

    controller().loadNextPage();
    const QStringList ids = listedIds();
    EXPECT_EQ(ids.size(), 50);
    EXPECT_EQ(ids.last(), QStringLiteral("old0"));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 50);
}

// Switching to a status shows the listed orders of it at once, or keeps the old list when there
// are none, until the reload; the filter already set reloads nothing.
TEST_F(OrdersListTest, AStatusFilterNarrowsTheShownListAtOnce)
{
    storeOrder(QStringLiteral("a"), 1, QStringLiteral("ready"));
    storeOrder(QStringLiteral("b"), 2);
    QList<QStringList> seen;
    box().listen(ordersControllerProvider, &box(), [&] {
        if (const auto *orders = controller().state().valueOrNull())
            seen << idsOf(*orders);
    });
    controller().applyFilter(QStringLiteral("ready"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringList { QStringLiteral("a") });
    EXPECT_THAT(listedIds(), ElementsAre("a"));

    seen.clear();
    storeOrder(QStringLiteral("c"), 3, QStringLiteral("ready"));
    controller().applyFilter(QStringLiteral("ready"));
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_THAT(listedIds(), ElementsAre("a"));

    controller().applyFilter(QStringLiteral("all"));
    seen.clear();
    controller().applyFilter(QStringLiteral("preparing"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().size(), 3);
    EXPECT_THAT(listedIds(), IsEmpty());
}

TEST_F(OrdersListTest, LookupByIdOrText)
{
    storeOrder(QStringLiteral("a"), 1);
    storeOrder(QStringLiteral("b"), 2);
    const QString number = orders->findById(QStringLiteral("a"))->orderNumber;
    EXPECT_EQ(controller().findOrderByIdOrQuery(QStringLiteral("b"))->id, QStringLiteral("b"));
    EXPECT_EQ(controller().findOrderByIdOrQuery(number)->id, QStringLiteral("a"));
    EXPECT_EQ(controller().findOrderByIdOrQuery(QStringLiteral("AYŞE"))->id, QStringLiteral("b"));
    EXPECT_FALSE(controller().findOrderByIdOrQuery(QStringLiteral("yok")));
}

} // namespace
} // namespace korvane::test
