#include "providers/sales/sales_service_providers.h"

#include "infrastructure/ledger/ledger_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A Core Next sale store that takes nothing: the legacy engine must never reach it.
class RefusingSales final : public ISaleRepository
{
    [[noreturn]] static void refuse() { throw StateError(QStringLiteral("core next")); }

public:
    qint64 count() override { refuse(); }
    qint64 create(const SaleEntity &) override { refuse(); }
    qint64 update(const SaleEntity &) override { refuse(); }
    bool exists(const QString &) override { refuse(); }
    std::optional<SaleEntity> findById(const QString &) override { refuse(); }
    QList<SaleEntity> findAll() override { refuse(); }
    std::optional<SaleEntity> findByIdempotencyKey(const QString &) override { refuse(); }
    double getTodayRevenue() override { refuse(); }
    QList<SaleEntity> getSalesByDateRange(const QDateTime &, const QDateTime &) override
    {
        refuse();
    }
    QList<SaleEntity> findFiltered(int,
                                   int,
                                   const std::optional<QString> &,
                                   const std::optional<QString> &,
                                   const std::optional<QString> &) override
    {
        refuse();
    }
};

class SalesServiceProvidersTest : public LedgerDatabaseTest
{
};

TEST_F(SalesServiceProvidersTest, TheLegacyEngineWritesTheLegacyFileEvenWithCoreNextInstalled)
{
    addProduct(QStringLiteral("p1"));
    Container c(
            { ownDatabase(),
              sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
              coreNextSaleRepositoryProvider.overrideWithValue(
                      std::make_shared<RefusingSales>()) });
    SaleItemInput line;
    line.productId = QStringLiteral("p1");
    line.quantity = 2;
    line.saleQuantity = 2;
    line.unitPrice = 10.0;
    const SaleEntity sale = c.read(salesServiceProvider)
                                    ->createSale(QStringLiteral("Kasiyer"),
                                                 {},
                                                 QStringLiteral("k"),
                                                 { line },
                                                 QStringLiteral("cash"),
                                                 0,
                                                 20.0);
    EXPECT_TRUE(sales.exists(sale.id));
    EXPECT_EQ(count(QStringLiteral("financial_transactions")), 1);
}

} // namespace
} // namespace korvane::test
