/*
 * Feeds literal frames to the parser, the topic matcher and the dispatcher, and checks what comes
 * out. Received text is first read as a message, where a pong ends the matter, and then as an
 * event; what fits neither is dropped. Accepted events are checked for their defaults and for the
 * JSON they turn back into. Topic views then pick events by the words in their type, and the
 * dispatcher hands them over in a later turn of the event loop.
 */
#include "infrastructure/realtime/realtime_message.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// dropped covers unreadable text as well as well-formed messages that are neither a pong nor an
// event, such as a "subscribed" answer.
enum class Frame { pong, event, dropped };

// What the connection manager makes of a received text: a pong first, else an event.
Frame classify(const QString &text)
{
    // The order matters: a frame with action "pong" counts as a pong even when it also carries the
    // complete fields of an event, as the second case below does.
    const auto message = EventParser::parseRawMessage(text);
    if (message && message->action == QStringLiteral("pong"))
        return Frame::pong;
    return EventParser::parseEvent(text) ? Frame::event : Frame::dropped;
}

TEST(RealtimeFrames, ClassifiesPongsEventsAndEverythingElse)
{
    // A null field and a missing one differ: a null payload still makes an event, while leaving
    // the key out drops the frame. The version must be a JSON integer, so 1.0 is dropped just like
    // 2.5. A payload that is an array and a type that is a number are dropped too.
    const struct
    {
        const char *text;
        Frame expected;
    } cases[] = {
        { R"({"action":"pong","id":5})", Frame::pong },
        { R"({"action":"pong","type":"order.created","tenantId":"c","payload":{}})", Frame::pong },
        { R"({"type":"order.created","tenantId":"c","payload":null})", Frame::event },
        { R"({"type":null,"tenantId":null,"payload":null,"version":null})", Frame::event },
        { R"({"type":"order.created","tenantId":"c"})", Frame::dropped },
        { R"({"type":"order.created","tenantId":"c","payload":{},"version":2.5})", Frame::dropped },
        { R"({"type":"order.created","tenantId":"c","payload":{},"version":1.0})", Frame::dropped },
        { R"({"type":7,"tenantId":"c","payload":{}})", Frame::dropped },
        { R"({"type":"x","tenantId":"c","payload":[1]})", Frame::dropped },
        { R"({"action":"ping"})", Frame::dropped },
        { R"({"action":5})", Frame::dropped },
        { R"({"action":"subscribed","status":"ok","data":{"topic":"t"}})", Frame::dropped },
        { "not json", Frame::dropped },
        { R"([{"action":"pong"}])", Frame::dropped },
        { "", Frame::dropped },
    };
    for (const auto &c : cases)
        EXPECT_EQ(classify(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(RealtimeFrames, EventDefaultsAndMessageSerialisation)
{
    // Fixes the current time, because an event whose timestamp can't be parsed takes the clock's
    // time instead; "dün" below therefore becomes 10:00 on 16 December.
    const ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0))));
    const auto event = EventParser::parseEvent(
            QStringLiteral(R"({"type":"order.created","tenantId":"c1","payload":null,"timestamp":"dün"})"));
    ASSERT_TRUE(event);
    // A null payload becomes an empty object, so readers can look up keys without testing for null
    // first.
    EXPECT_TRUE(event->payload.is_object() && event->payload.empty());
    EXPECT_EQ(event->version, 1);
    EXPECT_TRUE(event->id.isEmpty());
    EXPECT_TRUE(event->correlationId.isEmpty());
    EXPECT_EQ(event->timestamp, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    EXPECT_EQ(event->toString(),
              QStringLiteral("RealtimeEvent(id: , type: order.created, tenantId: c1, correlationId: )"));

    const auto full = EventParser::parseEvent(QStringLiteral(
            R"({"id":"e1","type":"sale.refunded","tenantId":"c1","timestamp":"2026-12-15T08:30:00Z","payload":{"a":1},"version":3,"correlationId":"k"})"));
    ASSERT_TRUE(full);
    // The timestamp comes back in UTC+3 and without a zone mark: 08:30Z is written as
    // 11:30:00.000. The key order is part of the comparison, since whole strings are compared.
    EXPECT_EQ(full->toJson(),
              QStringLiteral(R"({"id":"e1","type":"sale.refunded","tenantId":"c1","timestamp":"2026-12-15T11:30:00.000","payload":{"a":1},"version":3,"correlationId":"k"})"));

    // Fields that aren't set are left out of the text instead of being written as null.
    EXPECT_EQ(RealtimeMessage { .action = QStringLiteral("ping") }.toJson(), QStringLiteral(R"({"action":"ping"})"));
    EXPECT_EQ((RealtimeMessage { .action = QStringLiteral("subscribe"),
                                 .topic = QStringLiteral("tenant/c/orders"),
                                 .correlationId = QStringLiteral("re-sub-1") })
                      .toJson(),
              QStringLiteral(R"({"action":"subscribe","topic":"tenant/c/orders","correlationId":"re-sub-1"})"));
}

TEST(RealtimeFrames, TopicsMatchTheLowerCasedType)
{
    const struct
    {
        const char *type;
        QStringList topics;
    } cases[] = {
        { "order.created", { "orders" } },
        { "ORDER_UPDATED", { "orders" } },
        { "sale.refunded", { "orders" } },
        { "price.changed", { "inventory" } },
        { "inventory.adjusted", { "inventory" } },
        { "product.updated", {} },
        { "catalog.updated", { "auth" } },
        { "print_job.created", { "hardware" } },
        { "hardware_job.claimed", { "hardware" } },
        { "payment.recorded", { "payments" } },
        { "customer_order.created", { "orders", "customers" } },
        { "user.login", { "auth" } },
        { "backup.done", { "backup" } },
        { "settings.changed", { "settings" } },
        { "report.ready", { "reports" } },
        { "notification.sent", { "notifications" } },
    };
    // Matches are collected in this order, so a case with several topics must list them the same
    // way: "customer_order.created" expects orders before customers.
    const QStringList all { "orders", "inventory", "payments", "customers", "notifications",
                            "backup", "auth", "hardware", "settings", "reports" };
    for (const auto &c : cases) {
        QStringList matched;
        for (const QString &topic : all) {
            if (realtimeTopicMatches(topic, QString::fromUtf8(c.type)))
                matched.append(topic);
        }
        EXPECT_EQ(matched, c.topics) << c.type;
    }
    // Only the type is lower-cased. The topic has to be spelled exactly, and "sales" is no topic
    // although sale events belong to "orders".
    EXPECT_FALSE(realtimeTopicMatches(QStringLiteral("Orders"), QStringLiteral("order.created")));
    EXPECT_FALSE(realtimeTopicMatches(QStringLiteral("sales"), QStringLiteral("sale.created")));
}

TEST(RealtimeFrames, DispatcherDeliversLaterInOrderToEachTopicView)
{
    EventDispatcher dispatcher;
    QStringList orders, inventory, cancelled;
    auto a = dispatcher.onTopic(QStringLiteral("orders")).listen(
            [&](const RealtimeEvent &e) { orders.append(e.type); });
    auto b = dispatcher.onTopic(QStringLiteral("inventory")).listen(
            [&](const RealtimeEvent &e) { inventory.append(e.type); });
    auto c = dispatcher.onTopic(QStringLiteral("orders")).listen(
            [&](const RealtimeEvent &e) { cancelled.append(e.type); });
    // Two of the four types belong to orders and one to inventory; "product.updated" matches
    // neither view and must vanish without disturbing the order of the rest.
    for (const char *type : { "order.created", "price.changed", "sale.done", "product.updated" })
        dispatcher.dispatch(RealtimeEvent { .type = QString::fromUtf8(type) });
    EXPECT_TRUE(orders.isEmpty()) << "delivery waits for a later turn";
    // Cancelled after the dispatch but before the delivery, so events already on their way must
    // not reach this listener either.
    c.cancel();
    bool ended = false;
    // Joins after the dispatch and shares the list of the cancelled view, so one check covers
    // both. Its second callback reports the end of the stream.
    auto late = dispatcher.onTopic(QStringLiteral("orders")).listen(
            [&](const RealtimeEvent &e) { cancelled.append(e.type); }, [&] { ended = true; });
    test::processEvents();
    EXPECT_EQ(orders, (QStringList { "order.created", "sale.done" }));
    EXPECT_EQ(inventory, QStringList { "price.changed" });
    EXPECT_TRUE(cancelled.isEmpty()) << "a cancelled view and a later listener get nothing";
    // Disposing ends the streams still listened to; the end callback is checked after another turn
    // of the event loop.
    dispatcher.dispose();
    test::processEvents();
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace korvane
