/*
 * Takes a card collection through the collection page while a terminal simulator answers the
 * charge, once with the ledger refusing the row and once with the card declined. Each test calls
 * useTerminal before it opens the page, because that starts the simulator and signs in with the
 * card service pointed at its port. The tests then hold the notice on screen against the intents,
 * the collection rows and the balance.
 */
#include "presentation/pages/collections/collection_fixture.h"

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/payments/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"

#include <memory>

namespace korvane::test {
namespace {

// The real card payment service over the bridge terminal simulator, journaling in the shop's
// database.
class CollectionTerminalTest : public CollectionTest
{
protected:
    // The simulator with `script`, and the service over it.
    void useTerminal(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        // A simulator without a port ends the helper here, since the adapter below needs the
        // number.
        ASSERT_GT(sim->port(), 0);
        auto shared = std::make_shared<DbGatewayImpl>(database);
        signIn(UserRole::owner,
               { physicalCardPaymentServiceProvider.overrideWithValue(
                         std::make_shared<PhysicalCardPaymentService>(
                                 std::make_shared<TcpPaymentTerminalAdapter>(
                                         QStringLiteral("127.0.0.1"),
                                         sim->port(),
                                         QStringLiteral("generic"),
                                         QStringLiteral("vendor_sdk")),
                                 std::make_shared<TerminalPaymentJournal>(shared))),
                 realReceipts() });
    }

    // Intent states in rowid order; a second charge would show as a second element.
    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << QString::fromStdString(row["state"].get<std::string>());
        return states;
    }

    // Held by the fixture so that the simulator outlives the helper and still answers when the
    // page charges the card.
    std::unique_ptr<TerminalSimProcess> sim;
};

TEST_F(CollectionTerminalTest, AnApprovedCardThatTheLedgerRefusedIsRecordedOnceOnRetry)
{
    useTerminal();
    addPerson("c1", "Ayşe", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, QStringLiteral("2026-05-01T10:00:00.000"));
    auto *page = openCollection(QStringLiteral("c1"));
    // From here the terminal approves but the ledger turns the collection down: money taken,
    // nothing recorded.
    refuseCollections(true);
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("80"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }, 10000));
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    // The notice alone does not say that the submission is over, and the second press must not
    // land while it still runs.
    ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); }));

    refuseCollections(false);
    // Same page, method and amount, so the retry uses the approval already journaled.
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return collectionRows(QStringLiteral("c1")) == 1; }, 10000));
    ASSERT_TRUE(
            waitUntil([&] { return notified(QStringLiteral("Tahsilat başarıyla kaydedildi.")); }));
    // The one approval stands for the recorded collection: no second charge on the terminal.
    EXPECT_EQ(intents().size(), 1);
    const auto rows = gateway.rawQuery(QStringLiteral(
            "SELECT metadata FROM financial_transactions WHERE type = 'collection'"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(rows[0]["metadata"].get<std::string>())
                        .contains(QStringLiteral("A1B2C3")));
    // -80 from the debt plus 80 collected gives 0; a doubled collection would leave 80.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), 0, 1e-9);
}

TEST_F(CollectionTerminalTest, ADeclinedCardWritesNoCollection)
{
    Json script = Json::object();
    // The decline carries a message of its own, which has to come through to the notice below.
    script["sale"] = Json::array(
            { Json::parse(R"({"reply":{"decision":"Declined","authorizationCode":null,)"
                          R"("errorCode":"51","errorMessage":"Yetersiz bakiye"}})") });
    useTerminal(script);
    addPerson("c1", "Ayşe", "05321234567");
    debt(QStringLiteral("d"), QStringLiteral("c1"), 80, QStringLiteral("2026-05-01T10:00:00.000"));
    auto *page = openCollection(QStringLiteral("c1"));
    press(page, QStringLiteral("Kart"));
    typeAmount(page, QStringLiteral("80"));
    press(page, QStringLiteral("save"));
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(QStringLiteral("Hata: ")); }, 10000));
    EXPECT_TRUE(notice().contains(QStringLiteral("POS_NOT_APPROVED"))) << notice().toStdString();
    EXPECT_TRUE(notice().contains(QStringLiteral("Yetersiz bakiye"))) << notice().toStdString();
    EXPECT_EQ(collectionRows(QStringLiteral("c1")), 0);
    // A debt is stored as a negative balance, so an untouched 80 reads -80.
    EXPECT_NEAR(storedBalance(QStringLiteral("c1")), -80, 1e-9);
    EXPECT_EQ(child<QLineEdit>(page, QStringLiteral("amount"))->text(), QStringLiteral("80"));
}

} // namespace
} // namespace korvane::test
