#include "infrastructure/security/sms_api_key_vault.h"

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"

#include <QFile>

namespace korvane::test {
namespace {

const QString kKey = QStringLiteral("sk_live_4f9a2c7e1b");

// The settings row of a real database file and the credential store the tokens use, as a double.
class SmsApiKeyVaultTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        settings.getSettings(); // the default row
    }

    void leaveInTheClear(const QString &key)
    {
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET sms_api_key = ?"), { Json(key) });
    }
    std::optional<QString> column()
    {
        const auto rows = gateway.rawQuery(QStringLiteral("SELECT sms_api_key FROM settings"));
        return rows.at(0)["sms_api_key"].is_string()
                ? std::optional(rows.at(0)["sms_api_key"].get<QString>())
                : std::nullopt;
    }
    std::optional<QString> read() { return awaitTask(vault.read()); }
    // Whether a copy of the database as a backup makes it (VACUUM INTO) holds the key.
    bool copyHoldsKey()
    {
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        QFile::remove(copy);
        gateway.execute(QStringLiteral("VACUUM INTO '%1'").arg(copy));
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(kKey.toUtf8());
    }

    TempDir dir;
    std::shared_ptr<DbGatewayImpl> shared = std::make_shared<DbGatewayImpl>(database);
    SqliteSettingsRepository settings { shared };
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    SmsApiKeyVault vault { shared, secrets };
};

// A key an older version left in the clear moves into the credential store at the first read; the
// row keeps only the reference from then on, and later reads come from the credential store.
TEST_F(SmsApiKeyVaultTest, AKeyInTheClearMovesToTheCredentialStoreOnce)
{
    leaveInTheClear(kKey);
    EXPECT_TRUE(copyHoldsKey());
    EXPECT_EQ(read(), kKey);
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);
    EXPECT_EQ(secrets->secrets.at(SmsApiKeyVault::kSecretName), kKey.toUtf8());
    EXPECT_FALSE(copyHoldsKey());

    secrets->secrets[SmsApiKeyVault::kSecretName] = QByteArrayLiteral("sk_rotated");
    EXPECT_EQ(read(), QStringLiteral("sk_rotated")) << "read from the credential store";
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);

    // A settings record read before the move, written back whole, does not bring the key back.
    leaveInTheClear(kKey);
    const Settings stale = settings.getSettings();
    EXPECT_EQ(read(), kKey);
    settings.updateSettings(stale.copyWith({ .businessName = QStringLiteral("Yeni Ad") }));
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);
    EXPECT_EQ(settings.getSettings().businessName, QStringLiteral("Yeni Ad"));
}

// Without a credential store the key stays where it is, since moving it would lose it, and moves
// at the first read once one answers; with nothing stored there is nothing to read.
TEST_F(SmsApiKeyVaultTest, WithoutACredentialStoreTheKeyWaitsInPlace)
{
    EXPECT_EQ(read(), std::nullopt);
    leaveInTheClear(kKey);
    secrets->available = false;
    EXPECT_EQ(read(), kKey);
    EXPECT_EQ(column(), kKey);
    EXPECT_EQ(awaitTask(SmsApiKeyVault(shared, nullptr).read()), kKey);
    EXPECT_EQ(column(), kKey);

    secrets->available = true;
    EXPECT_EQ(read(), kKey);
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);
    secrets->available = false;
    EXPECT_EQ(read(), std::nullopt) << "the reference cannot be followed";
}

// Start-up moves a key left in the clear but never reads the credential store for a row that
// holds nothing or the reference already.
TEST_F(SmsApiKeyVaultTest, StartUpMovesAKeyInTheClearWithoutReadingTheStore)
{
    awaitTask(vault.moveKeyInTheClear());
    leaveInTheClear(kKey);
    awaitTask(vault.moveKeyInTheClear());
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);
    EXPECT_EQ(secrets->secrets.at(SmsApiKeyVault::kSecretName), kKey.toUtf8());
    awaitTask(vault.moveKeyInTheClear());
    EXPECT_EQ(column(), SmsApiKeyVault::kReference);
    EXPECT_EQ(secrets->reads, 0);
}

} // namespace
} // namespace korvane::test
