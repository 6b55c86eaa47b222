/*
 * Exercises an event bus by subscribing handlers, publishing, turning the Qt event loop and
 * comparing the recorded calls in order. Publishing outside a transaction adds to the history at
 * once, but handlers run only when the loop is processed, so a check on calls must come after
 * test::processEvents(). The choice of handlers depends both on the class an event is published as
 * and on its concrete class. The last test adds TransactionEventScope, which holds published
 * events back until the caller takes them and passes them to publishAll.
 */
#include "domain/events/event_publisher.h"

#include "domain/events/domain_events.h"
#include "domain/events/transaction_event_scope.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

// Each test gets its own bus; the process-wide one is left alone.
class EventPublisherTest : public ::testing::Test
{
protected:
    // Records "<handler>:<event text>" for every call, in order.
    template<typename T>
    void record(const QString &name)
    {
        // The name is captured by value because the handler runs long after record has returned.
        // The fixture pointer stays valid since the bus is a member of the same fixture.
        m_bus.subscribe<T>([this, name](const T &event) {
            // The text gives the event's type, not its class, so a PaymentRecordedEvent is logged
            // as paymentAdded. The handler name in front tells which subscription ran.
            m_calls << name + QLatin1Char(':') + toString(event.type());
        });
    }

    static PaymentAddedEvent partial() { return PaymentAddedEvent("partial"); }

    EventPublisher m_bus;
    QStringList m_calls;
};

TEST_F(EventPublisherTest, DispatchesOnTheNextTurnInPublicationOrder)
{
    record<StockChangedEvent>("stock");
    record<PaymentAddedEvent>("payment");
    m_bus.publish(StockChangedEvent());
    m_bus.publish(partial());
    m_bus.publish(StockChangedEvent());
    EXPECT_TRUE(m_calls.isEmpty()) << "a handler ran inside publish";
    // The history is filled by publish itself and does not wait for the dispatch, so it already
    // holds three events while no handler has run.
    EXPECT_EQ(m_bus.history().size(), 3);

    test::processEvents();
    // The order is that of publication across classes. Grouping calls by event class would put
    // both stock entries together and fail here.
    EXPECT_EQ(m_calls,
              QStringList({ "stock:EventType.stockChanged",
                            "payment:EventType.paymentAdded",
                            "stock:EventType.stockChanged" }));
}

TEST_F(EventPublisherTest, ReachesHandlersOfTheStaticClassAndOfTheConcreteClassOnly)
{
    record<DomainEvent>("domain");
    record<PaymentAddedEvent>("added");
    record<PaymentRecordedEvent>("recorded");

    struct Case
    {
        const char *name;
        std::function<void()> publish;
        QStringList expected;
    };
    // Handlers are looked up for the class the event is published as, then for its concrete class.
    // If both are the same, they run once, not twice. Classes in between are skipped: a
    // PaymentRecordedEvent published as DomainEvent reaches "domain" and "recorded" but not
    // "added".
    const std::vector<Case> cases = {
        { "as its own class",
          [this] { m_bus.publish(PaymentRecordedEvent()); },
          { "recorded:EventType.paymentAdded" } },
        { "as DomainEvent, as the gateway does",
          [this] {
              m_bus.publish(
                      std::shared_ptr<const DomainEvent>(std::make_shared<PaymentRecordedEvent>()));
          },
          { "domain:EventType.paymentAdded", "recorded:EventType.paymentAdded" } },
        { "as an intermediate base class",
          [this] {
              m_bus.publish(std::shared_ptr<const PaymentAddedEvent>(
                      std::make_shared<PaymentRecordedEvent>()));
          },
          { "added:EventType.paymentAdded", "recorded:EventType.paymentAdded" } },
        { "a base-class event as itself",
          [this] { m_bus.publish(partial()); },
          { "added:EventType.paymentAdded" } },
    };
    for (const Case &c : cases) {
        // The subscriptions carry over from case to case, so only the log is emptied.
        m_calls.clear();
        c.publish();
        test::processEvents();
        EXPECT_EQ(m_calls, c.expected) << c.name;
    }
}

TEST_F(EventPublisherTest, AThrowingHandlerDoesNotStopTheOthers)
{
    m_bus.subscribe<StockChangedEvent>(
            [](const StockChangedEvent &) { throw std::runtime_error("handler broke"); });
    // Throws an int, which a catch for std::exception would let through; the bus has to survive
    // that as well.
    m_bus.subscribe<StockChangedEvent>([](const StockChangedEvent &) { throw 42; });
    record<StockChangedEvent>("second");
    record<DomainEvent>("domain");
    // Published as DomainEvent, this one reaches "domain" and then the stock handlers. The next is
    // published as its own class and reaches only the stock handlers, which gives one "domain" and
    // two "second" entries. It also shows that the throwing handlers do not end later dispatches.
    m_bus.publish(std::shared_ptr<const DomainEvent>(std::make_shared<StockChangedEvent>()));
    m_bus.publish(StockChangedEvent());
    test::processEvents();
    EXPECT_EQ(m_calls,
              QStringList({ "domain:EventType.stockChanged",
                            "second:EventType.stockChanged",
                            "second:EventType.stockChanged" }));
}

TEST_F(EventPublisherTest, SubscriptionsCountTwiceAndUnsubscribeRemovesOne)
{
    int calls = 0;
    const auto handler = [&calls](const StockChangedEvent &) {
        ++calls;
    };
    // Subscribing the same handler twice makes two subscriptions, each with its own id. Only the
    // first id is kept, so one event counts 2 and, after the removal, the next one brings the
    // total to 3.
    const auto first = m_bus.subscribe<StockChangedEvent>(handler);
    m_bus.subscribe<StockChangedEvent>(handler);
    m_bus.publish(StockChangedEvent());
    test::processEvents();
    EXPECT_EQ(calls, 2);

    m_bus.unsubscribe<StockChangedEvent>(first);
    m_bus.unsubscribe<StockChangedEvent>(first); // already gone
    m_bus.unsubscribe<SaleFailedEvent>(first); // class without handlers
    m_bus.publish(StockChangedEvent());
    test::processEvents();
    EXPECT_EQ(calls, 3);
}

TEST_F(EventPublisherTest, AHandlerRemovedDuringDispatchIsNotCalledForThatEvent)
{
    EventPublisher::SubscriptionId later = 0;
    bool laterRan = false;
    // The id is captured by reference because the second subscription does not exist yet. It is
    // filled in before the loop is processed, and the first handler runs first, so it can remove
    // the other in the middle of the dispatch.
    m_bus.subscribe<StockChangedEvent>([this, &later](const StockChangedEvent &) {
        m_bus.unsubscribe<StockChangedEvent>(later);
    });
    later = m_bus.subscribe<StockChangedEvent>(
            [&laterRan](const StockChangedEvent &) { laterRan = true; });
    m_bus.publish(StockChangedEvent());
    test::processEvents();
    EXPECT_FALSE(laterRan);
}

TEST_F(EventPublisherTest, HistoryKeepsTheLatest200AndEveryEventGoesToTheStream)
{
    int streamed = 0;
    // Declared after the counter and therefore destroyed before it, which ends the connection
    // while the counter it refers to still exists.
    QObject context;
    QObject::connect(
            &m_bus, &EventPublisher::eventDispatched, &context, [&streamed] { ++streamed; });
    std::vector<std::shared_ptr<const PaymentAddedEvent>> published;
    // One event more than the limit, so exactly the event with text "0" must fall out of the
    // history.
    for (int i = 0; i < EventPublisher::kHistoryLimit + 1; ++i) {
        published.push_back(std::make_shared<PaymentAddedEvent>(QString::number(i)));
        m_bus.publish(published.back());
    }
    const auto history = m_bus.history();
    ASSERT_EQ(history.size(), EventPublisher::kHistoryLimit);
    // Compares pointers, so the history must hold the published object itself and not an equal
    // copy.
    EXPECT_EQ(history.front(), published.at(1)) << "the first event should have been dropped";
    EXPECT_EQ(history.back(), published.back());
    test::processEvents();
    // Dropping an event from the history does not cancel its delivery: the stream still sees one
    // more than the limit.
    EXPECT_EQ(streamed, EventPublisher::kHistoryLimit + 1);
}

// The test plays the database gateway: a scope per outermost transaction, publishAll after the
// commit, nothing on rollback.
TEST_F(EventPublisherTest, EventsOfATransactionWaitForTheCommitAndDieWithARollback)
{
    record<SaleCreatedEvent>("sale");
    record<StockChangedEvent>("stock");
    record<DomainEvent>("domain");
    const auto sale = [] {
        return SaleCreatedEvent(10.0, "s1", "", 10.0, "cash", {}, 0.0);
    };

    // Rolled back: the scope ends with its events.
    {
        TransactionEventScope transaction;
        m_bus.publish(sale());
        m_bus.publish(StockChangedEvent());
        // While the scope is alive, publish puts events here instead of in the history or the
        // queue.
        EXPECT_EQ(transaction.held().size(), 2);
    }
    EXPECT_EQ(TransactionEventScope::current(), nullptr);
    test::processEvents();
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_TRUE(m_bus.history().isEmpty());

    // Retried body: what the failed attempt held is cleared before the next one.
    QList<EventPublisher::EventPtr> committed;
    {
        TransactionEventScope transaction;
        m_bus.publish(StockChangedEvent());
        transaction.clear();
        m_bus.publish(sale());
        m_bus.publish(StockChangedEvent());
        // Turning the loop inside the scope proves that held events have not been queued at all.
        test::processEvents();
        EXPECT_TRUE(m_calls.isEmpty()) << "delivered before the commit";
        committed = transaction.takeHeld();
    }
    // Taken out before the scope ended, the events survive it and enter the history only now. They
    // come back as base-class pointers, so the "domain" handler runs too, although they were first
    // published as their own classes.
    m_bus.publishAll(committed);
    EXPECT_EQ(m_bus.history().size(), 2);
    test::processEvents();
    EXPECT_EQ(m_calls,
              QStringList({ "domain:EventType.saleCreated",
                            "sale:EventType.saleCreated",
                            "domain:EventType.stockChanged",
                            "stock:EventType.stockChanged" }));
}

} // namespace
} // namespace korvane
