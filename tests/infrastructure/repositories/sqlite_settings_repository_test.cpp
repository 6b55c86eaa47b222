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

// Every column toMap writes must exist in a fresh database's table, and every column there must
// be one the record writes, the row id aside (read, never written). The older identity columns
// fromMap falls back to (company_name, company_phone, company_address, company_tax_number) are
// deliberately absent: only rows of old versions hold them.
TEST_F(SqliteSettingsRepositoryTest, TheRecordWritesExactlyTheTablesColumns)
{
    const QStringList tableColumns = columnsOf(QStringLiteral("settings"));
    const QStringList written = sortedKeys(SqliteSettingsRepository::defaultSettings().toMap());

    for (const QString &column : written)
        EXPECT_TRUE(tableColumns.contains(column)) << column.toStdString();
    for (const QString &column : tableColumns) {
        if (column != QLatin1String("id"))
            EXPECT_TRUE(written.contains(column)) << column.toStdString();
    }
    EXPECT_TRUE(tableColumns.contains(QStringLiteral("id")));

    // Each value comes back from its column as written: no column's type converts it.
    gateway.delete_(QStringLiteral("settings"));
    const Json map = repo.getSettings().toMap();
    const Json row = gateway.rawQuery(QStringLiteral("SELECT * FROM settings")).at(0);
    for (const auto &[column, value] : map.items())
        EXPECT_EQ(row.at(column).dump(), value.dump()) << column;
}

} // namespace
} // namespace korvane
