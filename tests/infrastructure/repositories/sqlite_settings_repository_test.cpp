#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"

namespace korvane {
namespace {

class SqliteSettingsRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    std::shared_ptr<DbGateway> shared
            = std::make_shared<DbGatewayImpl>(database);
    SqliteSettingsRepository repo { shared };
};

TEST_F(SqliteSettingsRepositoryTest, EmptyTableGetsOneDefaultRowThatLaterReadsReturn)
{
    gateway.delete_(QStringLiteral("settings"));
    const Settings first = repo.getSettings();
    ASSERT_TRUE(first.id.has_value());
    EXPECT_EQ(count(QStringLiteral("settings")), 1);
    EXPECT_EQ(first.businessName, QStringLiteral("Korvane OS"));
    EXPECT_EQ(first.businessPhone, QStringLiteral("+90-555-xxx-xxxx"));
    EXPECT_EQ(first.businessAddress, QStringLiteral("Istanbul, Turkiye"));
    EXPECT_FALSE(first.printQRCode);
    EXPECT_FALSE(first.printBarcode);
    EXPECT_FALSE(first.qrEnabled);
    EXPECT_TRUE(first.printReceipt);
    EXPECT_EQ(first.vatCategories, QStringLiteral("[]"));

    const Settings second = repo.getSettings();
    EXPECT_EQ(count(QStringLiteral("settings")), 1);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, first.createdAt);
}

TEST_F(SqliteSettingsRepositoryTest, UpdateKeepsTheRowIdAndStampsUtcTime)
{
    const Settings stored = repo.getSettings();
    const QDateTime before = Clock::instance().nowUtc().addMSecs(-1);
    repo.updateSettings(stored.copyWith({ .receiptFooterText = QStringLiteral("Yine bekleriz") }));

    const Settings read = repo.getSettings();
    EXPECT_EQ(read.id, stored.id);
    EXPECT_EQ(count(QStringLiteral("settings")), 1);
    EXPECT_EQ(read.receiptFooterText, QStringLiteral("Yine bekleriz"));
    ASSERT_TRUE(read.updatedAt.has_value());
    EXPECT_GE(*read.updatedAt, before);
    const auto raw = gateway.rawQuery(QStringLiteral("SELECT updated_at FROM settings"));
    EXPECT_TRUE(raw.at(0)["updated_at"].get<QString>().endsWith(QLatin1Char('Z')));
}

TEST_F(SqliteSettingsRepositoryTest, UpdateOnAnEmptyTableInserts)
{
    gateway.delete_(QStringLiteral("settings"));
    repo.updateSettings(SqliteSettingsRepository::defaultSettings().copyWith(
            { .businessName = QStringLiteral("Çınar Market") }));
    EXPECT_EQ(count(QStringLiteral("settings")), 1);
    EXPECT_EQ(repo.getSettings().businessName, QStringLiteral("Çınar Market"));
}

TEST_F(SqliteSettingsRepositoryTest, AnUnreadableRowFails)
{
    repo.getSettings();
    ASSERT_EQ(gateway.rawUpdate(QStringLiteral("UPDATE settings SET created_at = 'dün'")), 1);
    EXPECT_ANY_THROW(repo.getSettings());
}

} // namespace
} // namespace korvane
