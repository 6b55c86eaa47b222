#include "providers/repository_providers.h"

#include "infrastructure/database/database_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class RepositoryProvidersTest : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::instance().setDatabasesPathOverride(m_dir.path()); }
    void TearDown() override { DatabaseManager::instance().setDatabasesPathOverride(QString()); }

    test::TempDir m_dir;
};

TEST_F(RepositoryProvidersTest, TheLegacyCatalogueServesUnlessCoreNextIsRegistered)
{
    {
        Container container;
        const auto repository = container.read(productRepositoryProvider);
        EXPECT_NE(dynamic_cast<SqliteProductRepository *>(repository.get()), nullptr);
        EXPECT_TRUE(container.exists(dbGatewayProvider));

        // The derived lists read through it.
        auto gateway = container.read(dbGatewayProvider);
        gateway->transaction([&] {
            for (const auto &[id, quantity, active] : { std::tuple { "p1", 5, 1 },
                                                        std::tuple { "p2", 6, 1 },
                                                        std::tuple { "p3", 0, 0 } }) {
                Json row = Json::object();
                row["id"] = id;
                row["name"] = id;
                row["price"] = 1.0;
                row["quantity"] = quantity;
                row["is_active"] = active;
                row["created_at"] = "n";
                row["updated_at"] = "n";
                gateway->insert(QStringLiteral("products"), row);
            }
        });
        const auto low = container.read(lowStockProductsProvider);
        ASSERT_EQ(low->size(), 1);
        EXPECT_EQ(low->front().id, QStringLiteral("p1"));
        EXPECT_EQ(container.read(allProductsProvider)->size(), 2);
    }
    {
        // Any stand-in will do to show that the override's object is handed out as it is.
        Container legacy;
        const auto coreNext = legacy.read(productRepositoryProvider);
        Container container({ coreNextProductRepositoryProvider.overrideWithValue(coreNext) });
        EXPECT_EQ(container.read(productRepositoryProvider).get(), coreNext.get());
        EXPECT_FALSE(container.exists(dbGatewayProvider)); // the legacy one was never built
    }
    Container container;
    EXPECT_EQ(container.read(eventPublisherProvider).get(), &EventPublisher::instance());
}

} // namespace
} // namespace korvane
