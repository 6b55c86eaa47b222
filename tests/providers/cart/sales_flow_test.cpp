/*
 * Follows a sale through its states, first the bare transition table and then the cart controller
 * built on it. The controller works over in-memory preferences and the fixture's database, so a
 * test can check the same step in four places: the state, the notifications, the saved cart and
 * the audit rows. Audit rows arrive after the call that caused them and are waited for. The saved
 * cart outlives a controller, so the next one created in the same test starts by restoring it.
 */
#include "providers/sales/sales_flow_controller.h"

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane::test {
namespace {

using Status = SalesFlowStatus;
using Event = SalesFlowEvent;

ProductEntity piece(const char *id, double price)
{
    ProductEntity product;
    product.id = QString::fromLatin1(id);
    product.name = product.id;
    product.price = price;
    return product;
}

// The price is per kilogram. The minimum of one gram lets the small amounts of the tests through;
// the test of the limit raises it.
ProductEntity weighed(const char *id, double pricePerKg)
{
    ProductEntity product = piece(id, pricePerKg);
    product.saleType = QStringLiteral("weighed");
    product.minimumWeightGrams = 1;
    return product;
}

CustomerEntity someone()
{
    CustomerEntity customer;
    customer.id = QStringLiteral("c1");
    customer.name = QStringLiteral("AYŞE");
    return customer;
}

TEST(SalesFlowTransitions, EveryCellOfTheTable)
{
    // Rows are events, columns statuses, both in declaration order; "" is refused.
    // clang-format off
    const char *const expected[11][7] = {
        { "customerSelected", "customerSelected", "productsAdded", "paymentPending", "", "customerSelected", "failed" },
        { "", "idle", "productsAdded", "paymentPending", "", "", "failed" },
        { "productsAdded", "productsAdded", "productsAdded", "productsAdded", "", "productsAdded", "productsAdded" },
        { "", "", "productsAdded", "productsAdded", "", "", "productsAdded" },
        { "idle", "idle", "idle", "idle", "", "idle", "idle" },
        { "", "", "paymentPending", "", "", "", "paymentPending" },
        { "", "", "processing", "processing", "", "", "processing" },
        { "", "", "", "", "completed", "", "" },
        { "", "", "", "", "failed", "", "" },
        { "idle", "idle", "idle", "idle", "idle", "idle", "idle" },
        { "paymentPending", "", "", "", "", "", "" },
    };
    // clang-format on
    for (int e = 0; e < 11; ++e) {
        // The loop numbers are cast straight to the enumerations, so the table has to follow their
        // declaration order. Rows and columns are counted by hand: a new status or event is not
        // covered until the table and both limits grow.
        for (int s = 0; s < 7; ++s) {
            const auto status = static_cast<Status>(s);
            const auto event = static_cast<Event>(e);
            const QString cell = QString::fromLatin1(expected[e][s]);
            SCOPED_TRACE(salesFlowEventName(event) + QLatin1Char(' ')
                         + salesFlowStatusName(status));
            if (!cell.isEmpty()) {
                EXPECT_EQ(salesFlowStatusName(salesFlowTransition(status, event)), cell);
                continue;
            }
            // A plain try block, because the whole message is compared and not just the type. The
            // failure inside is reached when the transition is accepted.
            try {
                salesFlowTransition(status, event);
                ADD_FAILURE() << "accepted";
            } catch (const StateError &error) {
                EXPECT_EQ(error.message(),
                          QStringLiteral("🔴 FSM TRANSITION FAILURE: Invalid transition from "
                                         "SalesFlowStatus.")
                                  + salesFlowStatusName(status)
                                  + QStringLiteral(" using event SalesFlowEvent.")
                                  + salesFlowEventName(event) + QLatin1Char('.'));
            }
        }
    }
}

// Gives the tests one in-memory store, which all controllers of a test share through the same
// persistence service. A second call of flow() therefore brings back the cart the first one saved,
// which is why some tests clear it before they begin.
class SalesFlowTest : public LegacyDatabaseTest
{
protected:
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<CartPersistenceService> persistence
            = std::make_shared<CartPersistenceService>(prefs);

    void TearDown() override
    {
        // The lock sits on the program's database object, which outlives the test; left there, it
        // would refuse the cart changes of the tests that follow.
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    // The cart asks the program's lock, which the start-up installs on its database.
    void lockTheProgram()
    {
        DatabaseManager::instance().database().setCutoffLock(installLock(R"({"phase":"locked"})"));
    }

    // Creates a controller as at program start, including the restoring of a saved cart. The
    // fixture owns the gateway, so the shared pointer handed to the logger has a deleter that does
    // nothing.
    std::unique_ptr<SalesFlowNotifier> flow()
    {
        auto notifier = std::make_unique<SalesFlowNotifier>(
                persistence,
                std::make_shared<AuditLogger>(
                        std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {})));
        notifier->restoreSession();
        return notifier;
    }

    // The cart's audit rows, oldest first, as "action before→after".
    QStringList auditTrail()
    {
        QStringList trail;
        // The states before and after are inside the JSON text of the details column, so each row
        // is parsed. The row id gives the order of insertion, which time stamps might not.
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT action, details FROM audit_logs ORDER BY rowid"))) {
            const Json details = *json::parse(row["details"].get<std::string>());
            trail << QString::fromStdString(row["action"].get<std::string>() + " "
                                            + details["before"].get<std::string>() + "→"
                                            + details["after"].get<std::string>());
        }
        return trail;
    }
};

TEST_F(SalesFlowTest, EachTransitionWritesOneAuditRowAndChangesWithoutOneWriteNone)
{
    auto cart = flow();
    cart->addToCart(piece("p1", 12.5));
    cart->updateQuantity(piece("p1", 12.5), 2);
    cart->setDiscount(1);
    cart->setPaymentMethod(QStringLiteral("card"));
    cart->removeFromCart(piece("absent", 1));
    cart->setSubmitting(true);
    cart->failPayment();
    // Four rows for seven calls. The new quantity, the discount, the payment method and the
    // removal of a line that is not there leave the status alone, so none of them appears.
    const QStringList expected { "addProduct idle→productsAdded",
                                 "proceedToPayment productsAdded→paymentPending",
                                 "submitPayment paymentPending→processing",
                                 "failPayment processing→failed" };
    // The rows are written later than the calls return. After the fourth one has arrived, the
    // events are processed once more, so that a surplus row has a chance to show up and fail the
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("audit_logs")) >= 4; }));
    processEvents();
    EXPECT_EQ(auditTrail(), expected);

    // Offset 2 picks the third row, the one of submitPayment.
    const Json row
            = gateway.rawQuery(QStringLiteral(
                                       "SELECT * FROM audit_logs ORDER BY rowid LIMIT 1 OFFSET 2"))
                      .at(0);
    EXPECT_EQ(row["user_id"], "system");
    EXPECT_EQ(row["user_name"], "AuditLogger");
    const Json details = *json::parse(row["details"].get<std::string>());
    // Two pieces at 12.50 less the discount of 1 make 24, and the paid amount has followed the
    // total. Comparing the text also fixes the order of the fields and that 24.0 is written as a
    // real.
    EXPECT_EQ(json::dump(details["metadata"]),
              "{\"idempotencyKey\":\"" + cart->state().idempotencyKey.toStdString()
                      + "\",\"paymentMethod\":\"card\",\"paidAmount\":24.0,\"total\":24.0}");
}

TEST_F(SalesFlowTest, TheKeyLivesFromPaymentPendingUntilIdleOrCompleted)
{
    auto cart = flow();
    cart->selectCustomer(someone());
    EXPECT_EQ(cart->state().status, Status::customerSelected);
    EXPECT_TRUE(cart->state().idempotencyKey.isEmpty());

    cart->addToCart(piece("p1", 5));
    // A single addToCart passes through productsAdded and ends in paymentPending, where the key is
    // created. Choosing a customer alone has not created one.
    EXPECT_EQ(cart->state().status, Status::paymentPending);
    const QString key = cart->state().idempotencyKey;
    EXPECT_EQ(key.size(), 36);

    cart->setSubmitting(true);
    cart->failPayment();
    // Adding to a failed sale leads back to paymentPending without a new key, so submitting again
    // repeats the same sale.
    cart->addToCart(piece("p2", 1));
    EXPECT_EQ(cart->state().status, Status::paymentPending);
    cart->setSubmitting(true);
    EXPECT_EQ(cart->state().idempotencyKey, key); // a retry keeps the failed attempt's key
    EXPECT_TRUE(cart->state().isSubmitting);

    // Adding while the sale is recorded is refused and changes nothing.
    try {
        cart->addToCart(piece("p3", 1));
        ADD_FAILURE() << "accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral(
                          "🔴 FSM TRANSITION FAILURE: Invalid transition from "
                          "SalesFlowStatus.processing using event SalesFlowEvent.addProduct."));
    }
    // The two lines are p1 and p2. The refused p3 was not added, so the transition is checked
    // before the lines are touched.
    EXPECT_EQ(cart->state().cartQuantities.size(), 2);

    // Closing the flag while the sale is processing means that it succeeded: the status becomes
    // completed and the key is dropped, so the next sale cannot reuse it. A failure has to go
    // through failPayment instead.
    cart->setSubmitting(false);
    EXPECT_EQ(cart->state().status, Status::completed);
    EXPECT_TRUE(cart->state().idempotencyKey.isEmpty());
    cart->clearCart();
    EXPECT_EQ(cart->state().status, Status::idle);
    EXPECT_TRUE(cart->state().cartQuantities.isEmpty());
    EXPECT_FALSE(cart->state().selectedCustomer);
    EXPECT_TRUE(prefs->keys().isEmpty());
}

// A sale as the screen pays it: each step reaches the listeners once, a step that changes
// nothing reaches them not at all, and the sale's end, closing the flag after the cart was
// cleared, leaves the saved cart removed.
TEST_F(SalesFlowTest, ASaleNotifiesEachChangeOnceAndNothingForNoChange)
{
    auto cart = flow();
    int changes = 0;
    QObject::connect(cart.get(), &StateNotifierBase::changed, [&] { ++changes; });
    cart->addToCart(piece("p1", 12.5));
    // Sets the counter back before running the change, so each number belongs to that one step and
    // not to the ones before it.
    const auto step = [&](const char *what, int expected, const std::function<void()> &change) {
        SCOPED_TRACE(what);
        changes = 0;
        change();
        EXPECT_EQ(changes, expected);
    };
    // Cash is the method a new cart starts with, and 12.5 is the price of its single piece, so
    // this step and the next set values the cart already has.
    step("the method it has", 0, [&] { cart->setPaymentMethod(QStringLiteral("cash")); });
    step("the amount it has", 0, [&] { cart->setPaidAmount(12.5); });
    // Status and flag change together in one notification; a listener does not see one without the
    // other.
    step("submitting", 1, [&] { cart->setSubmitting(true); });
    EXPECT_EQ(cart->state().status, Status::processing);
    EXPECT_TRUE(cart->state().isSubmitting);
    // The cart is saved at this step too, so a program that ends now leaves a cart marked as
    // processing behind.
    EXPECT_EQ(persistence->loadCart().fsmStatus, "processing");
    step("recorded", 1, [&] { cart->setSubmitting(false); });
    EXPECT_EQ(persistence->loadCart().fsmStatus, "completed");
    step("cleared", 1, [&] { cart->clearCart(); });
    // The table accepts the completion of a payment from processing only, and the cart is idle by
    // now. The call must therefore skip the transition instead of being refused, and it must not
    // save, or the removed cart would be back in the store.
    step("the flag closed again", 0, [&] { cart->setSubmitting(false); });
    EXPECT_TRUE(prefs->keys().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("audit_logs")) >= 5; }));
    processEvents();
    EXPECT_EQ(auditTrail(),
              (QStringList { "addProduct idle→productsAdded",
                             "proceedToPayment productsAdded→paymentPending",
                             "submitPayment paymentPending→processing",
                             "completePayment processing→completed",
                             "clearCart completed→idle" }));
}

TEST_F(SalesFlowTest, CartRulesForLinesCustomerAndDiscount)
{
    auto cart = flow();
    cart->addToCart(piece("a", 2));
    cart->addToCart(piece("b", 3));
    cart->addToCart(piece("a", 2.5)); // moves to the end with the newer record
    const auto &lines = cart->state().cartQuantities.entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::pair(QStringLiteral("b"), qint64 { 1 }));
    EXPECT_EQ(lines[1], std::pair(QStringLiteral("a"), qint64 { 2 }));
    // Both pieces of "a" take the newer price: 2 × 2.50 + 3.00 = 8.00. At the old price the total
    // would be 7.00.
    EXPECT_EQ(cart->state().totalCents(), 800);
    EXPECT_DOUBLE_EQ(cart->state().paidAmount, 8.0);

    cart->setDiscount(50); // clamped to the subtotal
    EXPECT_DOUBLE_EQ(cart->state().discountAmount, 8.0);
    EXPECT_EQ(cart->state().totalCents(), 0);
    // Takes the discount off again, so the amounts below start from the full 8.00.
    cart->setDiscount(0);

    cart->selectCustomer(someone());
    cart->setPaymentMethod(QStringLiteral("debt"));
    cart->addToCart(piece("c", 1));
    // On debt nothing is paid now, although the total has grown to 9.00.
    EXPECT_DOUBLE_EQ(cart->state().paidAmount, 0.0);
    // A debt needs somebody who owes it. Without the customer the method falls back to cash, and
    // the paid amount becomes the whole total of 9.00.
    cart->selectCustomer(std::nullopt);
    EXPECT_EQ(cart->state().paymentMethod, QStringLiteral("cash"));
    EXPECT_DOUBLE_EQ(cart->state().paidAmount, 9.0);

    cart->selectCustomer(someone());
    // The arguments are card, cash and debt. Of the total of 9.00, card and debt cover 4 + 2, so 3
    // of the 10 in cash is applied and 7 is change; the paid amount is 3 + 4 = 7, without the
    // debt.
    cart->setMixedPayment(4, 10, 2);
    EXPECT_EQ(cart->state().paymentMethod, QStringLiteral("karma"));
    EXPECT_DOUBLE_EQ(cart->state().karmaCashApplied, 3.0);
    EXPECT_DOUBLE_EQ(cart->state().karmaChange, 7.0);
    EXPECT_DOUBLE_EQ(cart->state().paidAmount, 7.0);
    // The debt part goes with the customer, while the card part of the mixed payment stays.
    cart->selectCustomer(std::nullopt);
    EXPECT_DOUBLE_EQ(cart->state().karmaDebt, 0.0);
    EXPECT_DOUBLE_EQ(cart->state().karmaCard, 4.0);

    // The last unit of the last line empties the cart but keeps customer and method.
    auto single = flow();
    // The new controller has restored the cart saved by the one above, so it is emptied first.
    single->clearCart();
    single->selectCustomer(someone());
    single->setPaymentMethod(QStringLiteral("card"));
    single->addToCart(piece("x", 4));
    single->setDiscount(1);
    single->removeFromCart(piece("x", 4));
    EXPECT_EQ(single->state().status, Status::idle);
    EXPECT_TRUE(single->state().idempotencyKey.isEmpty());
    EXPECT_TRUE(single->state().selectedCustomer);
    EXPECT_EQ(single->state().paymentMethod, QStringLiteral("card"));
    EXPECT_DOUBLE_EQ(single->state().paidAmount, 0.0);
    // The discount of 1 belonged to the goods and goes with them; otherwise it would reduce the
    // next sale.
    EXPECT_DOUBLE_EQ(single->state().discountAmount, 0.0);
}

TEST_F(SalesFlowTest, WeighedLinesArePricedToTheKuruşHalvesUp)
{
    struct Case
    {
        qint64 grams;
        double pricePerKg;
        qint64 cents;
    };
    // The grams are a share of a kilogram: 337 g at 12.99 is 437.763 kuruş and becomes 438, and
    // 500 g at 0.01 is exactly half a kuruş and goes up to 1. One gram at 0.99 is 0.099 kuruş and
    // becomes 0, so a line may cost nothing.
    for (const Case c : { Case { 333, 10.00, 333 },
                          Case { 1, 0.99, 0 },
                          Case { 500, 0.01, 1 },
                          Case { 337, 12.99, 438 } }) {
        SCOPED_TRACE(c.grams);
        auto cart = flow();
        // From the second round on, flow() restores the cart of the round before, whose line would
        // add to the subtotal.
        cart->clearCart();
        cart->addMeasuredToCart(weighed("w", c.pricePerKg), c.grams);
        EXPECT_EQ(cart->state().subtotalCents(), c.cents);
        EXPECT_EQ(cart->state().paidAmountCents(), c.cents);
    }

    auto cart = flow();
    cart->clearCart();
    ProductEntity apples = weighed("w", 10);
    apples.minimumWeightGrams = 20;
    try {
        // One gram below the minimum of 20. The message names the argument and repeats the refused
        // value.
        cart->addMeasuredToCart(apples, 19);
        ADD_FAILURE() << "accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Invalid argument (netGrams): Minimum ağırlığın altında.: 19"));
    }
    // The two ways of adding do not replace each other: a weighed product is refused without its
    // grams, and a product sold by the piece is refused with them.
    EXPECT_THROW(cart->addToCart(apples), StateError);
    EXPECT_THROW(cart->addMeasuredToCart(piece("p", 1), 100), StateError);
    // The three refused calls have left neither a line nor a changed status behind.
    EXPECT_TRUE(cart->state().cartQuantities.isEmpty());
    EXPECT_EQ(cart->state().status, Status::idle);
}

TEST_F(SalesFlowTest, ARestoredCartByItsSavedStatus)
{
    struct Case
    {
        const char *saved;
        std::optional<Status> restored; // none: the initial state
    };
    // A sale saved as processing comes back as failed, and from there the table allows it to be
    // submitted again with the key it had. An unknown or empty status does not lose the goods: the
    // cart comes back as paymentPending.
    const Case cases[] = { { "paymentPending", Status::paymentPending },
                           { "processing", Status::failed },
                           { "noSuchStatus", Status::paymentPending },
                           { "", Status::paymentPending },
                           { "completed", std::nullopt },
                           { "idle", std::nullopt } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved);
        SalesFlowState saved;
        saved.cartQuantities.set(QStringLiteral("p1"), 2);
        saved.cartProducts.set(QStringLiteral("p1"), piece("p1", 3));
        saved.paymentMethod = QStringLiteral("card");
        saved.paidAmount = 6;
        saved.idempotencyKey = QStringLiteral("k-1");
        persistence->saveCart(saved);
        // The status text is replaced after the save, because saving a state can only write the
        // name of a real status and the table also needs others.
        prefs->setString(QStringLiteral("korvane_cart_fsm_status"), QString::fromLatin1(c.saved));

        auto cart = flow();
        if (!c.restored) {
            // A sold cart, or one saved as cleared with its goods, never comes back, and is
            // gone from the store too.
            EXPECT_EQ(cart->state().status, Status::idle);
            EXPECT_TRUE(cart->state().cartQuantities.isEmpty());
            EXPECT_TRUE(persistence->loadCart().cartQuantities.isEmpty());
            continue;
        }
        EXPECT_EQ(cart->state().status, *c.restored);
        EXPECT_EQ(cart->state().idempotencyKey, QStringLiteral("k-1"));
        // Two pieces at 3.00, so the products and their prices were restored together with the
        // quantities.
        EXPECT_EQ(cart->state().totalCents(), 600);
        EXPECT_EQ(cart->state().paymentMethod, QStringLiteral("card"));
    }

    persistence->clearCart();
    EXPECT_EQ(flow()->state().status, Status::idle);
    // Gives an audit row still on its way the chance to arrive, so the zero below counts for all
    // the carts restored in this test.
    processEvents();
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0); // restoring is no transition
}

TEST_F(SalesFlowTest, TheCutoffLockRefusesCartWritesBeforeAnythingChanges)
{
    auto cart = flow();
    cart->addToCart(piece("a", 2));
    cart->addToCart(piece("b", 3));
    lockTheProgram();
    // A copy, so the comparison keeps the old values even if a refused call had changed the cart.
    const SalesFlowState before = cart->state();
    const auto unchanged = [&] {
        EXPECT_EQ(cart->state().cartQuantities.entries(), before.cartQuantities.entries());
        EXPECT_EQ(cart->state().status, before.status);
    };
    EXPECT_THROW(cart->addToCart(piece("c", 1)), CutoffMaintenanceActiveException);
    unchanged();
    // Refused although the line of "b" would remain, unlike deleteFromCart further down, which
    // goes through while another line is left.
    EXPECT_THROW(cart->removeFromCart(piece("a", 2)), CutoffMaintenanceActiveException);
    unchanged();
    EXPECT_THROW(cart->setSubmitting(true), CutoffMaintenanceActiveException);
    // The helper compares lines and status only, so the flag needs a check of its own.
    EXPECT_FALSE(cart->state().isSubmitting);
    unchanged();
    EXPECT_THROW(cart->clearCart(), CutoffMaintenanceActiveException);
    unchanged();

    // A change that leaves lines is no write of the cart's life cycle.
    cart->deleteFromCart(piece("a", 2));
    EXPECT_EQ(cart->state().cartQuantities.size(), 1);
    // Quantity 0 would remove the last line and so empty the cart, which changes its status; this
    // is refused before the line is taken out.
    EXPECT_THROW(cart->updateQuantity(piece("b", 3), 0), CutoffMaintenanceActiveException);
    EXPECT_EQ(cart->state().cartQuantities.size(), 1);
    // Choosing a customer in paymentPending leaves the status where it is, and the lock lets it
    // through.
    cart->selectCustomer(someone());
    EXPECT_TRUE(cart->state().selectedCustomer);
}

} // namespace
} // namespace korvane::test
