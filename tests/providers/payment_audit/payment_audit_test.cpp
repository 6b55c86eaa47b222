// A later payment's audit shares the payment's transaction under a savepoint: the audit lands
// with the payment, and an audit that fails undoes only itself.

#include "providers/sales/sales_controller_providers.h"

#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// Runs sales and payments through the sales controller in a container over the ledger test's
// database, then checks the stored rows with plain SQL, so the payment and its audit are counted
// separately.
class PaymentAuditTest : public LedgerDatabaseTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"));
    }

    Container container { { ownDatabase(),
                            sharedPreferencesProvider.overrideWithValue(
                                    std::make_shared<InMemoryPreferences>()),
                            syncTriggerProvider.overrideWithValue(
                                    std::make_shared<SyncTrigger>([] {})) } };

    // Sells 2 pieces at 10 as debt with nothing paid, so each call lowers the customer's balance
    // by 20, and returns the sale's id.
    QString sellOnCredit()
    {
        SaleItemInput line;
        line.productId = QStringLiteral("p1");
        line.quantity = 2;
        line.saleQuantity = 2;
        line.unitPrice = 10;
        return container.read(salesControllerProvider)
                ->createSale(QStringLiteral("c1"),
                             {},
                             { line },
                             QStringLiteral("debt"),
                             std::nullopt,
                             0,
                             0)
                ->id;
    }

    // The query must take one argument and name its result n, because the value is read by that
    // name.
    qint64 count(const QString &sql, const QString &arg)
    {
        return gateway.rawQuery(sql, { arg }).at(0)["n"].get<qint64>();
    }
    qint64 paymentAudits(const QString &saleId)
    {
        // An audit row is tied to its sale by the id inside the notes text, and the "Tahsilat"
        // prefix separates payment audits from others that mention the same sale.
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM audit_events WHERE notes LIKE '%' "
                                    "|| ? || '%' AND notes LIKE 'Tahsilat%'"),
                     saleId);
    }
    qint64 paymentRows(const QString &saleId)
    {
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM financial_transactions WHERE "
                                    "reference_id = ? AND type = 'payment'"),
                     saleId);
    }
};

TEST_F(PaymentAuditTest, TheAuditLandsWithThePaymentAndItsFailureCostsThePaymentNothing)
{
    const QString first = sellOnCredit();
    container.read(salesControllerProvider)
            ->recordPartialPayment(QStringLiteral("cash"), first, std::nullopt, 5);
    EXPECT_EQ(paymentRows(first), 1);
    EXPECT_EQ(paymentAudits(first), 1);
    // The sale puts 20 on the account and the payment takes 5 off: -20 + 5 = -15.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -15.0);

    const QString second = sellOnCredit();
    // Created after the second sale, so the sale itself is stored undisturbed and the payment is
    // the first write to meet the trigger, which aborts each insert into audit_events.
    gateway.execute(QStringLiteral("CREATE TRIGGER inject BEFORE INSERT ON audit_events BEGIN "
                                   "SELECT RAISE(ABORT, 'injected'); END"));
    container.read(salesControllerProvider)
            ->recordPartialPayment(QStringLiteral("cash"), second, std::nullopt, 5);
    EXPECT_EQ(paymentRows(second), 1);
    EXPECT_EQ(paymentAudits(second), 0);
    EXPECT_DOUBLE_EQ(sales.findById(second)->paidAmount, 5.0);
    // The second sale and its payment count in full although the audit failed: -15 - 20 + 5 = -30.
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -30.0);
    // Dropped before the refused payment; otherwise the zero audits below could come from the
    // trigger instead of from the refusal.
    gateway.execute(QStringLiteral("DROP TRIGGER inject"));

    // A refused payment takes nothing with it, the audit neither.
    EXPECT_ANY_THROW(container.read(salesControllerProvider)
                             ->recordPartialPayment(
                                     QStringLiteral("cash"), second, std::nullopt, 50));
    // 15 of the second sale is still open, so a payment of 50 is refused and the one row is still
    // the earlier payment of 5.
    EXPECT_EQ(paymentRows(second), 1);
    EXPECT_EQ(paymentAudits(second), 0);
}

} // namespace
} // namespace korvane::test
