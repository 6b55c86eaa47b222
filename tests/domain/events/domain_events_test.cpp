/*
 * Builds domain event objects directly and checks what they report: the type, the time and the
 * text form, then the fields. The first test runs a table of factories under a pinned clock, so
 * events built without a time have a known one. The second passes a time by hand, and the third
 * compares getters with constructor arguments chosen to be told apart. No event is published here.
 * The one piece of shared state is the clock, which has to be pinned before an event is built.
 */
#include "domain/events/domain_events.h"

#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvane {
namespace {

TEST(DomainEvents, EveryClassCarriesItsTypeAndTheConstructionTimeWhenGivenNone)
{
    // The time has no milliseconds, yet the text form must still print them, which is why the
    // expected string in the loop ends in ".000".
    const QDateTime pinned(QDate(2025, 3, 1), QTime(10, 15));
    // Has to come before the first make() call. An event built without a time reads the clock in
    // its constructor, so pinning it later would leave the real time in the event and fail the
    // comparison with the pinned value.
    ScopedClock clock(std::make_shared<ManualClock>(pinned));

    using Make = std::function<std::shared_ptr<const DomainEvent>()>;
    // The table stores factories rather than finished events, so the classes, with their different
    // constructors, can share one loop. Each lambda returns its concrete shared_ptr, which
    // converts to a pointer to const DomainEvent, so the checks go through the base class. Type
    // texts may repeat: PaymentAddedEvent and PaymentRecordedEvent both report
    // "EventType.paymentAdded", so the text cannot be used to identify the class.
    const std::vector<std::pair<Make, QString>> table = {
        { [] {
             return std::make_shared<SaleCreatedEvent>(
                     10.0, "s1", "", 10.0, "cash", QStringList {}, 0.0);
         },
          "EventType.saleCreated" },
        { [] { return std::make_shared<SaleFailedEvent>(); }, "EventType.saleCancelled" },
        { [] { return std::make_shared<PaymentAddedEvent>("partial"); }, "EventType.paymentAdded" },
        { [] { return std::make_shared<PaymentRecordedEvent>(); }, "EventType.paymentAdded" },
        { [] { return std::make_shared<StockChangedEvent>(); }, "EventType.stockChanged" },
        { [] { return std::make_shared<ManualDebtAddedEvent>("t1", "c1", 5.0, ""); },
          "EventType.debtCreated" },
        { [] { return std::make_shared<CollectionRecordedEvent>("t2", "c1", 5.0, 0.0); },
          "EventType.collectionRecorded" },
        { [] {
             // Total first, discount in fifth place, then paid and debt in seventh and eighth: 0.0
             // paid plus 90.0 debt makes the total of 90.0.
             return std::make_shared<OrderCreatedEvent>(90.0,
                                                        "SP-000001",
                                                        "c1",
                                                        QStringList {},
                                                        10.0,
                                                        std::nullopt,
                                                        0.0,
                                                        90.0,
                                                        "Vadeli",
                                                        "credit");
         },
          "EventType.orderCreated" },
        { [] { return std::make_shared<OrderPreparingEvent>("SP-000001", "c1"); },
          "EventType.orderPreparing" },
        { [] { return std::make_shared<OrderReadyEvent>("SP-000001", "c1", 90.0); },
          "EventType.orderReady" },
        { [] { return std::make_shared<OrderShippedEvent>("SP-000001", "c1", 90.0, std::nullopt); },
          "EventType.orderShipped" },
        { [] {
             // The loop checks the type, time and text, not the amounts, so swapping two of the
             // doubles here would go unnoticed by this test.
             return std::make_shared<OrderDeliveredEvent>("SP-000001",
                                                          "c1",
                                                          std::nullopt,
                                                          90.0,
                                                          90.0,
                                                          0.0,
                                                          "Ödendi",
                                                          QStringList {},
                                                          0.0);
         },
          "EventType.orderDelivered" },
        { [] { return std::make_shared<OrderCancelledEvent>("SP-000001", "c1"); },
          "EventType.orderCancelled" },
        { [] {
             return std::make_shared<HazelnutEscrowCreatedEvent>("e1",
                                                                 "c1",
                                                                 std::nullopt,
                                                                 std::nullopt,
                                                                 std::nullopt,
                                                                 520.0,
                                                                 10,
                                                                 20.0,
                                                                 500.0,
                                                                 52.5,
                                                                 500.0,
                                                                 800.0,
                                                                 std::nullopt,
                                                                 std::nullopt);
         },
          "EventType.hazelnutEscrowCreated" },
        { [] {
             // The figures fit together: 90.0 x 52.0 / 50 = 93.6, and 93.6 x 100.0 = 9360.0. Keep
             // them in step when changing one, although the loop does not compare them.
             return std::make_shared<HazelnutPriceCutEvent>("c1",
                                                            "Ali",
                                                            std::nullopt,
                                                            100.0,
                                                            52.0,
                                                            90.0,
                                                            93.6,
                                                            9360.0,
                                                            "CASH_PAID",
                                                            700.0,
                                                            std::nullopt);
         },
          "EventType.hazelnutPriceCut" },
    };
    for (const auto &[make, typeText] : table) {
        // The event is constructed here, while the pinned clock is still in scope.
        const auto event = make();
        // Called through the base pointer, so this shows that the concrete class handed its own
        // type to DomainEvent.
        EXPECT_EQ(toString(event->type()), typeText);
        // The type text is added to the message because a bare time mismatch would not tell which
        // row failed. It narrows the two payment rows down only to the pair.
        EXPECT_EQ(event->occurredAt(), pinned) << typeText;
        EXPECT_EQ(event->toString(), typeText + " at 2025-03-01T10:15:00.000");
    }
}

TEST(DomainEvents, TextFormShowsTheGivenLocalTimeWithoutZone)
{
    // The empty braces leave the named arguments at their defaults so that the time can be given
    // after them. With an explicit time the clock plays no part, so none is pinned in this test.
    const OrderReadyEvent event(
            "SP-000042", "c1", 150.0, {}, QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40)));
    // The 40 milliseconds must be padded to ".040"; written as ".40" they would read as 400. The
    // hour stays at 05 as given, with no "Z" or offset after it.
    EXPECT_EQ(event.toString(), "EventType.orderReady at 2026-12-15T05:26:48.040");
}

TEST(DomainEvents, NamedArgumentsTakeTheirDefaultsAndLandInTheirFields)
{
    // Only the required arguments are given. Missing amounts read as zero, while a missing note or
    // payment status stays an empty optional, so "not given" can still be told from an empty text.
    const OrderReadyEvent plain("SP-000001", "c1", 150.0);
    EXPECT_EQ(plain.discountAmount(), 0.0);
    EXPECT_EQ(plain.paidAmount(), 0.0);
    EXPECT_EQ(plain.debtAmount(), 0.0);
    EXPECT_FALSE(plain.note().has_value());
    EXPECT_FALSE(plain.paymentStatus().has_value());
    EXPECT_TRUE(plain.itemNames().isEmpty());

    // Designated initialisers must follow the order in which the struct declares its fields, so
    // reordering that struct breaks this call at compile time. The amounts 50, 150 and 5 all
    // differ, so a value landing in the wrong field shows up below; paid and debt add up to the
    // total of 200.
    const OrderShippedEvent shipped("SP-000002",
                                    "c2",
                                    200.0,
                                    QStringLiteral("kapıya"),
                                    { .paidAmount = 50.0,
                                      .debtAmount = 150.0,
                                      .paymentStatus = QStringLiteral("Kısmi Ödeme"),
                                      .discountAmount = 5.0,
                                      .itemNames = { "2 x Fındık" } });
    EXPECT_EQ(shipped.orderNumber(), "SP-000002");
    EXPECT_EQ(shipped.totalAmount(), 200.0);
    EXPECT_EQ(shipped.notes(), QStringLiteral("kapıya"));
    EXPECT_EQ(shipped.paidAmount(), 50.0);
    EXPECT_EQ(shipped.debtAmount(), 150.0);
    EXPECT_EQ(shipped.paymentStatus(), QStringLiteral("Kısmi Ödeme"));
    EXPECT_EQ(shipped.discountAmount(), 5.0);
    EXPECT_EQ(shipped.itemNames(), QStringList { "2 x Fındık" });

    // Positional order of the created event differs from the others: total comes first.
    const OrderCreatedEvent created(95.0,
                                    "SP-000003",
                                    "c3",
                                    { "1 x Çay" },
                                    5.0,
                                    std::nullopt,
                                    20.0,
                                    75.0,
                                    "Kısmi Ödeme",
                                    "cash");
    // Several constructor parameters are plain doubles, so the compiler would accept them in the
    // wrong order. The distinct values 95, 5, 20 and 75 catch that, with 20 paid plus 75 owed
    // making the total of 95.
    EXPECT_EQ(created.totalAmount(), 95.0);
    EXPECT_EQ(created.orderNumber(), "SP-000003");
    EXPECT_EQ(created.discountAmount(), 5.0);
    EXPECT_EQ(created.paidAmount(), 20.0);
    EXPECT_EQ(created.debtAmount(), 75.0);
    // The class takes no argument here and supplies the action itself, unlike PaymentAddedEvent,
    // which is given its text by the caller.
    EXPECT_EQ(PaymentRecordedEvent().action(), "recorded");
}

} // namespace
} // namespace korvane
