/*
 * Checks how the dependency container wires the ledger, sale and card payment services. Each test
 * builds a container over the fixture's own database and an in-memory preferences object, reads
 * services from the providers and looks at their type, their identity or the rows they leave. One
 * test covers the choice between the legacy stores and registered replacements, the other a card
 * service with no terminal configured. The database and the preferences are shared between a
 * test's containers, so state written through one can be read back from outside it.
 */
#include "providers/customers/ledger_providers.h"
#include "providers/sales/card_payment_providers.h"

#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

namespace korvane::test {
namespace {

class LedgerProvidersTest : public LedgerDatabaseTest
{
protected:
    // Callers pass only the overrides their case needs; the database and the preferences are added
    // here, so a container never falls back to the application's own.
    Container container(std::vector<ProviderOverride> extra = {})
    {
        extra.push_back(ownDatabase());
        extra.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        return Container(std::move(extra));
    }

    // Kept as a member so that a test can ask a second DeviceManager over the same preferences for
    // the device id the container used.
    std::shared_ptr<Preferences> prefs = std::make_shared<InMemoryPreferences>();
};

TEST_F(LedgerProvidersTest,
       TheLegacyStoresServeWithThisInstallationsDeviceIdUnlessCoreNextIsRegistered)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
    {
        Container c = container();
        EXPECT_NE(dynamic_cast<SqliteSaleRepository *>(c.read(saleRepositoryProvider).get()),
                  nullptr);
        // Goes through the whole service rather than the repository, to see that the device id
        // from the preferences reaches the stored row.
        c.read(paymentServiceProvider)
                ->recordManualDebt(QStringLiteral("c1"), QStringLiteral("defter"), 10);
        EXPECT_EQ(ledgerRows().at(0)["device_id"].get<QString>(),
                  DeviceManager(*prefs).getDeviceId());
        // A debt lowers the balance, so owing 10 reads as -10.
        EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -10);
    }
    {
        // The legacy repositories serve here merely as recognisable objects: registered under the
        // core-next providers, they must come back from the general providers as the very same
        // pointers, not as new instances.
        Container legacy = container();
        const auto sales = legacy.read(saleRepositoryProvider);
        const auto ledger = legacy.read(financialTransactionRepositoryProvider);
        Container c = container(
                { coreNextSaleRepositoryProvider.overrideWithValue(sales),
                  coreNextFinancialTransactionRepositoryProvider.overrideWithValue(ledger) });
        EXPECT_EQ(c.read(saleRepositoryProvider).get(), sales.get());
        EXPECT_EQ(c.read(financialTransactionRepositoryProvider).get(), ledger.get());
    }
}

TEST_F(LedgerProvidersTest, WithoutATerminalACardPaymentFailsAfterTheAmountCheck)
{
    Container c = container();
    const auto cards = c.read(physicalCardPaymentServiceProvider);
    // NaN is in the list because each ordered comparison with it is false; a check written only as
    // "amount <= 0" would let it pass.
    for (const double amount : { 0.0, -5.0, std::nan("") }) {
        try {
            awaitTask(cards->authorize(QStringLiteral("collection-c1-1"), amount));
            // Reached only when no exception was thrown, so an accepted amount fails the test and
            // is named.
            ADD_FAILURE() << amount;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Kart tutarı sıfırdan büyük olmalıdır."));
        }
    }
    try {
        // A valid amount gets past the first check and must then stop at the missing terminal
        // settings, with a different exception type.
        awaitTask(cards->authorize(QStringLiteral("collection-c1-1"), 25));
        ADD_FAILURE() << "authorised without a terminal";
    } catch (const HardwareFailure &e) {
        // The code stands alone in code() and appears again as the prefix of message().
        EXPECT_EQ(e.code(), QStringLiteral("POS_NOT_CONFIGURED"));
        EXPECT_EQ(e.message(),
                  QStringLiteral("POS_NOT_CONFIGURED: Fiziksel POS köprüsü IP ve port ayarı "
                                 "yapılmamış."));
    }
    // No attempt reached the terminal, so there is no journal row a mark could move.
    cards->markLocalCommit(AuthorizedCardPayment {}, QStringLiteral("x"));
    EXPECT_EQ(count(QStringLiteral("terminal_payment_intents")), 0);
    EXPECT_EQ(IPhysicalCardPaymentService::manualLedgerMetadata(QStringLiteral("sale_checkout")),
              Json::object({ { "card_entry_mode", "manual" },
                             { "terminal_authorized", false },
                             { "entry_context", "sale_checkout" } }));
    // The approved decision itself is not part of the metadata; only the journal id, the
    // transaction id and the authorisation code are carried over.
    const AuthorizedCardPayment paid { .journalId = QStringLiteral("pos-1"),
                                       .result = { .decision = TerminalDecision::approved,
                                                   .terminalTransactionId = QStringLiteral("T9"),
                                                   .authorizationCode = QStringLiteral("A1") } };
    EXPECT_EQ(paid.ledgerMetadata(),
              Json::object({ { "terminal_journal_id", "pos-1" },
                             { "terminal_transaction_id", "T9" },
                             { "terminal_authorization_code", "A1" } }));
}

} // namespace
} // namespace korvane::test
