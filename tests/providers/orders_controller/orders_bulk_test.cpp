/*
 * Checks how the orders controller deletes, cancels and changes the status of orders, singly and
 * for a whole selection. Orders are mostly created through the commands, which move stock and
 * write ledger rows, so each test can compare stock, ledger, stored status, shown list and
 * announced events after an action. Stock is the main witness: a product starts at 100, an order
 * takes 2, and only a cancellation gives them back. Announcements are delivered through the event
 * loop, so processEvents() has to run before events are compared or cleared.
 */
#include "providers/orders_controller/orders_controller_fixture.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/errors/app_error.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The refusal says that delivery cannot be done in bulk because it needs the sale and payment
// steps of each order.
const QString kDeliveredInBulk = QStringLiteral(
        "Teslim işlemi toplu olarak yapılamaz; satış ve ödeme adımları gerektirir.");

class OrdersBulkTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
    }

    // A delivered, a cancelled and a created order of 2 × `product` each, taken through the
    // commands so their stock and sale rows are real; the product ends at 96. Answers the
    // selection with the created order twice.
    QStringList takeThree(const QString &prefix, const QString &product)
    {
        // Each selection gets a product of its own, so the stock of one case is not touched by
        // another. Three orders of 2 bring it from 100 to 94, and the cancellation below returns
        // 2, which makes 96.
        addProduct(product);
        QStringList ids;
        for (const char *status : { "delivered", "cancelled", "created" }) {
            ids << prefix + QLatin1Char('-') + QString::fromLatin1(status);
            commands.addOrder(newOrder(ids.last(),
                                       QStringLiteral("c1"),
                                       { orderLine(product.toLatin1().constData(), 2, 10) }),
                              OrderCommandService::Payment { QStringLiteral("cash"), 0.0 });
        }
        // The delivered status is set through orders, the cancellation through the commands,
        // because only the latter has to put stock back.
        orders->updateStatus(ids[0], QStringLiteral("delivered"));
        commands.updateStatus(ids[1], QStringLiteral("cancelled"));
        // Lets the announcements caused by this preparation arrive and then discards them, so a
        // test sees only the events of its own action.
        processEvents();
        events.clear();
        // The answer has four entries for three orders. An action that counted entries would
        // report one too many.
        return ids << ids[2];
    }
};

// Delivered orders change only through a return and cancelled ones are final; each action skips
// them as its rule says and counts an id selected twice once.
TEST_F(OrdersBulkTest, EachActionOnADeliveredCancelledAndCreatedSelection)
{
    struct Case
    {
        const char *action;
        int count;
        const char *created;
        double stock;
        bool createdDeleted;
        bool cancelledDeleted;
        QStringList events;
    };
    // Deleting counts 2, the cancelled and the created order; the other actions touch only the
    // created one. Stock goes from 96 to 98 wherever the created order gets cancelled, which
    // includes deletion, but deletion announces no event. "CANCELLED" goes through the general
    // status change and must still have the full effect of a cancellation.
    const QList<Case> cases {
        { "delete", 2, "cancelled", 98, true, true, {} },
        { "cancel", 1, "cancelled", 98, false, false, { QStringLiteral("orderCancelled") } },
        { "ready", 1, "ready", 96, false, false, { QStringLiteral("orderReady") } },
        { "CANCELLED", 1, "cancelled", 98, false, false, { QStringLiteral("orderCancelled") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        const QString action = QString::fromLatin1(c.action);
        // The action's name goes into the product and the order ids, which keeps the four cases
        // apart in one database.
        const QString product = QStringLiteral("p-") + action;
        const QStringList ids = takeThree(action, product);
        int count = 0;
        if (action == QLatin1String("delete"))
            count = controller().bulkDeleteOrders(ids);
        else if (action == QLatin1String("cancel"))
            count = controller().bulkCancelOrders(ids);
        else
            count = controller().bulkUpdateStatus(ids, action);
        processEvents();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(storedStatus(ids[0]), QStringLiteral("delivered"));
        EXPECT_EQ(storedStatus(ids[1]), QStringLiteral("cancelled"));
        EXPECT_EQ(storedStatus(ids[2]), QString::fromLatin1(c.created));
        EXPECT_EQ(stock(product), c.stock);
        // No action may remove the delivered order, not even the bulk delete that takes the other
        // two.
        EXPECT_FALSE(isDeleted(ids[0]));
        EXPECT_EQ(isDeleted(ids[1]), c.cancelledDeleted);
        EXPECT_EQ(isDeleted(ids[2]), c.createdDeleted);
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(listedIds().contains(ids[2]) && c.createdDeleted);
    }
}

TEST_F(OrdersBulkTest, DeliveryIsRefusedInAnyLetterCaseBeforeAnythingChanges)
{
    const QStringList three = takeThree(QStringLiteral("x"), QStringLiteral("p-x"));
    const QList<OrderEntity> before = controller().requiredOrders();
    // Covers different letter cases and the Turkish word, since a plain comparison with
    // "delivered" would let the others through.
    for (const char *target : { "delivered", "Delivered", "DELIVERED", "teslim" }) {
        SCOPED_TRACE(target);
        try {
            controller().bulkUpdateStatus(three, QString::fromLatin1(target));
            ADD_FAILURE() << "bulk delivery was accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), kDeliveredInBulk);
        }
    }
    // The created order is the one a delivery could have moved, so its stored status shows that
    // the refusal came before any write.
    EXPECT_EQ(storedStatus(three[2]), QStringLiteral("created"));
    EXPECT_EQ(idsOf(controller().requiredOrders()), idsOf(before));
}

// The shown list filtered to "created" loses the orders moved on, without a reload; the same
// status twice writes and announces nothing.
TEST_F(OrdersBulkTest, AFilteredListIsTrimmedWithoutAReload)
{
    storeOrder(QStringLiteral("a"), 1);
    storeOrder(QStringLiteral("b"), 2);
    storeOrder(QStringLiteral("c"), 3);
    controller().applyFilter(QStringLiteral("created"));
    EXPECT_THAT(listedIds(), ElementsAre("c", "b", "a"));
    // A row the list has not seen yet: a reload would show it.
    storeOrder(QStringLiteral("d"), 4);

    // Both orders leave the "created" filter. Only c may remain; if d turned up as well, the list
    // would have been read again from the store.
    EXPECT_EQ(controller().bulkUpdateStatus({ QStringLiteral("a"), QStringLiteral("b") },
                                            QStringLiteral("ready")),
              2);
    processEvents();
    EXPECT_THAT(listedIds(), ElementsAre("c"));
    EXPECT_EQ(events, QStringList({ QStringLiteral("orderReady"), QStringLiteral("orderReady") }));
    // Only a lower bound, as the number of syncs for one bulk change is not fixed here.
    EXPECT_GE(containerSyncs, 1);

    events.clear();
    // Under the "created" filter order a is no longer listed. Showing all orders puts it back, so
    // the 0 below comes from its unchanged status and not from its absence in the list.
    controller().applyFilter(QStringLiteral("all"));
    EXPECT_EQ(controller().bulkUpdateStatus({ QStringLiteral("a") }, QStringLiteral("ready")), 0);
    processEvents();
    EXPECT_THAT(events, IsEmpty());
}

// Deleting cancels an open order first, removes a cancelled one (any synonym or case) without
// cancelling it again, and refuses a delivered one under any of its names.
TEST_F(OrdersBulkTest, DeleteByStatusAndSynonym)
{
    struct Case
    {
        const char *status;
        bool deleted;
        // The stock after the delete: 100 means the deletion cancelled the order and returned its
        // 2 pieces, 98 means it did not.
        double stock;
    };
    const QList<Case> cases {
        { "created", true, 100 },   { "preparing", true, 100 }, { "ready", true, 100 },
        { "shipped", true, 100 },   { "cancelled", true, 98 },  { "CANCELLED", true, 98 },
        { "iptal", true, 98 },      { "canceled", true, 98 },   { "delivered", false, 98 },
        { "Delivered", false, 98 }, { "teslim", false, 98 },    { "completed", false, 98 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const QString id = QStringLiteral("o-") + QString::fromLatin1(c.status);
        const QString product = QStringLiteral("p-") + QString::fromLatin1(c.status);
        addProduct(product);
        commands.addOrder(newOrder(id,
                                   QStringLiteral("c1"),
                                   { orderLine(product.toLatin1().constData(), 2, 10) }),
                          OrderCommandService::Payment { QStringLiteral("cash"), 20.0 });
        // Overwrites only the stored status, with no stock or ledger effect. An order marked
        // cancelled this way still holds its 2 pieces, so a second cancellation would show as 100
        // instead of 98.
        setStoredStatus(id, QString::fromLatin1(c.status));
        // The status was changed past the controller, so the list is loaded again before the
        // delete is tried.
        controller().refresh();
        ASSERT_TRUE(listedIds().contains(id));
        // The order of 2 × 10 was fully paid with 20, so cancelling it has money to settle and
        // must add ledger rows.
        const size_t ledgerBefore = ledgerRows().size();
        if (c.deleted) {
            controller().deleteOrder(id);
        } else {
            try {
                controller().deleteOrder(id);
                ADD_FAILURE() << "a delivered order was deleted";
            } catch (const StateError &error) {
                EXPECT_EQ(error.message(), QStringLiteral("Teslim edilmiş siparişler silinemez."));
            }
        }
        EXPECT_EQ(listedIds().contains(id), !c.deleted);
        EXPECT_EQ(isDeleted(id), c.deleted);
        EXPECT_EQ(stock(product), c.stock);
        // Only a cancellation made by the deletion settles the ledger.
        EXPECT_EQ(ledgerRows().size() > ledgerBefore, c.deleted && c.stock == 100);

        // A second delete, and an unknown id, are silent and change nothing.
        if (c.deleted) {
            // The order is already deleted, so returning its stock again would push the product
            // above the expected figure.
            EXPECT_NO_THROW(controller().deleteOrder(id));
            EXPECT_NO_THROW(controller().deleteOrder(QStringLiteral("nope")));
            EXPECT_EQ(stock(product), c.stock);
        }
    }
}

TEST_F(OrdersBulkTest, TheCutOffLockStopsADeleteBeforeAnythingIsRead)
{
    struct Locked final : IMaintenancePersistenceStorage
    {
        std::optional<CutoffMaintenanceState> loadState() override
        {
            return CutoffMaintenanceState::fromJson(*json::parse(R"({"phase":"locked"})"));
        }
    };
    storeOrder(QStringLiteral("o1"), 1);
    // Creates the controller while the database is still open to it, so the exceptions below come
    // from the deletes and not from its construction.
    controller();
    auto lock = std::make_shared<CutoffMaintenanceLock>(std::make_shared<Locked>());
    lock->initializeFromStorage();
    DatabaseManager::instance().database().setCutoffLock(lock);
    EXPECT_THROW(controller().deleteOrder(QStringLiteral("o1")), CutoffMaintenanceActiveException);
    EXPECT_THROW(controller().bulkDeleteOrders({ QStringLiteral("o1") }),
                 CutoffMaintenanceActiveException);
    // The database manager is shared by the whole process, so the lock has to come off again or
    // later tests would meet it. The checks above do not end the test on failure, so this line is
    // reached even then.
    DatabaseManager::instance().database().setCutoffLock(nullptr);
    EXPECT_FALSE(isDeleted(QStringLiteral("o1")));
}

} // namespace
} // namespace korvane::test
