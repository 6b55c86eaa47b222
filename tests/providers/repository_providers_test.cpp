#include "providers/app/repository_providers.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/repositories/sqlite_business_profile_repository.h"
#include "infrastructure/repositories/sqlite_database_health_repository.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>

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

// The business profile is read and written through the container's gateway; the health store
// takes nothing from the gateway but is rebuilt with it.
TEST_F(RepositoryProvidersTest, TheBusinessProfileAndHealthStoresFollowTheGateway)
{
    Container container;
    const auto profiles = container.read(businessProfileRepositoryProvider);
    EXPECT_NE(dynamic_cast<SqliteBusinessProfileRepository *>(profiles.get()), nullptr);
    BusinessProfile profile;
    profile.name = QStringLiteral("Çınar Market");
    container.read(dbGatewayProvider)->delete_(QStringLiteral("business_profile"));
    profiles->saveProfile(profile);
    const Rows stored
            = container.read(dbGatewayProvider)->query(QStringLiteral("business_profile"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "Çınar Market");
    EXPECT_EQ(profiles->getProfile()->name, QStringLiteral("Çınar Market"));

    const auto health = container.read(databaseHealthRepositoryProvider);
    EXPECT_NE(dynamic_cast<SqliteDatabaseHealthRepository *>(health.get()), nullptr);
    EXPECT_EQ(container.read(databaseHealthRepositoryProvider), health);
    container.invalidate(dbGatewayProvider);
    EXPECT_FALSE(container.exists(databaseHealthRepositoryProvider));
    EXPECT_FALSE(container.exists(businessProfileRepositoryProvider));
    EXPECT_NE(container.read(databaseHealthRepositoryProvider), health);
}

TEST_F(RepositoryProvidersTest, AMountedDatasetServesTheLegacyCatalogue)
{
    const QString folder = m_dir.filePath(QStringLiteral("datasets"));
    QDir().mkpath(folder + QStringLiteral("/2026-12"));
    {
        SQLite::Database db(
                QString(folder + QStringLiteral("/2026-12/products.sqlite")).toStdString(),
                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE products (barcode TEXT, name TEXT, brand TEXT, category TEXT, "
                "vat_rate REAL)");
        db.exec("CREATE TABLE prices (barcode TEXT, market_name TEXT, price REAL)");
        db.exec("INSERT INTO products VALUES ('8690000000059', 'Çay 500 g', NULL, 'İçecek', 20)");
        db.exec("INSERT INTO prices VALUES ('8690000000059', 'Migros', 95.0), "
                "('8690000000059', 'A101', 89.5)");
    }
    InMemoryPreferences prefs;
    prefs.setString(DatasetLoaderService::kActiveVersionKey, QStringLiteral("2026-12"));
    prefs.setString(DatasetLoaderService::kSelectedMarketKey, QStringLiteral("A101"));
    auto dataset = std::make_shared<DatasetLoaderService>(prefs, folder);
    dataset->init();

    Container container({ datasetLoaderServiceProvider.overrideWithValue(dataset) });
    const auto repository = container.read(productRepositoryProvider);
    const auto tea = repository->findById(QStringLiteral("8690000000059"));
    ASSERT_TRUE(tea);
    EXPECT_EQ(tea->price, 89.5);
    EXPECT_EQ(tea->name, QStringLiteral("Çay 500 g"));

    // Unmounted, the same repository reads the shop's own table again.
    dataset->unmountActiveVersion();
    EXPECT_FALSE(repository->findById(QStringLiteral("8690000000059")));
}

} // namespace
} // namespace korvane
