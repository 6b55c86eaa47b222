/*
 * Submits whole orders from the wizard and follows them into the order table, the sale ledger, the
 * stock and the terminal. A submission that succeeds returns the order's id and asks once for the
 * wizard to close; one that fails returns nothing, asks for no closing and leaves the state ready
 * for another try. The failures are produced by a scripted terminal reply and by a database
 * trigger.
 */
#include "order_wizard_payment_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using OrderWizardSubmissionTest = OrderWizardPaymentTest;

TEST_F(OrderWizardSubmissionTest, StoresTheOrderWithWhatTheMethodPays)
{
    const struct
    {
        const char *method;
        const char *cashReceived;
        double paid;
        const char *metadataHas;
    } cases[] = {
        // Cash tendered beyond the total is change, not payment.
        { "cash", "500", 420, nullptr },
        { "debt", "", 0, nullptr },
        // No terminal configured: the card was taken on a stand-alone device.
        { "card", "", 420, "order_creation" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        auto state = wizard(QString::fromLatin1(c.method));
        state->setCashReceivedController(QString::fromLatin1(c.cashReceived));
        // The spy must be attached before submit(), since the signal is emitted while that runs.
        QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
        const std::optional<QString> id = submit(*state);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, state->_orderId());
        // Sales of earlier rows stay in the ledger, so the row is picked by its order id.
        const Rows sale = ledgerRows(QStringLiteral("type = 'sale' AND reference_id = ?"), { *id });
        ASSERT_EQ(sale.size(), 1u);
        EXPECT_DOUBLE_EQ(sale[0]["amount"].get<double>(), 420);
        EXPECT_DOUBLE_EQ(sale[0]["paid_amount"].get<double>(), c.paid);
        if (c.metadataHas) {
            EXPECT_TRUE(json::text(sale[0], "metadata").contains(QLatin1String(c.metadataHas)))
                    << json::text(sale[0], "metadata").toStdString();
        }
        ASSERT_EQ(closing.count(), 1);
        EXPECT_EQ(closing.at(0).at(0).toString(), *id);
    }
    // The three rows share one database, so their orders add up.
    EXPECT_EQ(storedOrders(), 3);
}

TEST_F(OrderWizardSubmissionTest, ADeclinedCardStoresNothingAndKeepsTheWizardOpen)
{
    Json script = Json::object();
    script["sale"] = Json::array();
    script["sale"].push_back(*json::parse(
            R"({"reply":{"decision":"Declined","authorizationCode":null,)"
            R"("errorCode":"05","errorMessage":"Yetersiz bakiye"}})"));
    // Without a terminal the card would count as paid on a separate device and the order would be
    // stored.
    useTerminal(script);
    auto state = wizard(QStringLiteral("card"));
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    EXPECT_FALSE(submit(*state).has_value());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(storedOrders(), 0);
    EXPECT_TRUE(saleRows().empty());
    // The 10 pieces in the cart have not been taken from the stock of 100.
    EXPECT_EQ(stock(QStringLiteral("p1")), 100);
    EXPECT_FALSE(state->_isSubmitting());
    EXPECT_EQ(state->_cart().size(), 1);
}

// The order was stored and the card approved, then recording the approval failed: the retry
// finishes under the same id and key, without a second order or a second charge.
TEST_F(OrderWizardSubmissionTest, ARetryAfterAFailurePastTheStoreStoresOneOrder)
{
    useTerminal();
    // The trigger rejects only the change to 'committed'; earlier changes of the intent pass, so
    // the failure strikes after the order and the charge.
    gateway.rawUpdate(QStringLiteral(
            "CREATE TRIGGER refuse_commit BEFORE UPDATE ON terminal_payment_intents "
            "WHEN NEW.state = 'committed' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"), {});
    auto state = wizard(QStringLiteral("card"));
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    EXPECT_FALSE(submit(*state).has_value());
    ASSERT_EQ(storedOrders(), 1);
    EXPECT_EQ(closing.count(), 0);

    // With the trigger gone, the same state is submitted again, which is what carries the order id
    // over.
    gateway.rawUpdate(QStringLiteral("DROP TRIGGER refuse_commit"), {});
    const std::optional<QString> id = submit(*state);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, state->_orderId());
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(saleRows().size(), 1u);
    // 100 − 10 = 90: two attempts took the stock once.
    EXPECT_EQ(stock(QStringLiteral("p1")), 90);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    // The simulator's lines cover both attempts, and just one sale of 420 is among them.
    EXPECT_EQ(terminalSales(), QList<double> { 420 });
    EXPECT_EQ(closing.count(), 1);
}

} // namespace
} // namespace korvane::test
