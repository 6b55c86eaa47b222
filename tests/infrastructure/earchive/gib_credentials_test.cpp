#include "infrastructure/earchive/portal_fixture.h"
#include "infrastructure/security/secret_store.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/earchive/gib_credentials_notifier.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

using CredentialsMemoryStore = test::MemorySecretStore;

class GibCredentialsTest : public ::testing::Test
{
protected:
    std::shared_ptr<GibCredentialsNotifier> loaded()
    {
        auto notifier = std::make_shared<GibCredentialsNotifier>(prefs, store);
        awaitTask(notifier->load());
        return notifier;
    }
    // What a reader of the preference file would find there.
    QByteArray fileText() const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    test::TempDir dir;
    QString path = dir.filePath(QStringLiteral("prefs.json"));
    std::shared_ptr<JsonFilePreferences> prefs = std::make_shared<JsonFilePreferences>(path);
    std::shared_ptr<CredentialsMemoryStore> store = std::make_shared<CredentialsMemoryStore>();
};

TEST_F(GibCredentialsTest, NothingStoredIsTheUnconfiguredDefault)
{
    EXPECT_EQ(loaded()->state(), (GibCredentials { "", "", false, 20 }));
    EXPECT_FALSE(loaded()->state().isConfigured());
    EXPECT_FALSE((GibCredentials { "   ", "x", false, 20 }).isConfigured());
    EXPECT_TRUE((GibCredentials { "kasa01", "x", false, 20 }).isConfigured());
}

TEST_F(GibCredentialsTest, SavedAccountComesBackWithThePasswordOnlyInTheCredentialStore)
{
    auto notifier = loaded();
    awaitTask(notifier->save(true, "  Gizli+1 ", "  kasa01 ", 10));
    const GibCredentials expected { "kasa01", "Gizli+1", true, 10 };
    EXPECT_EQ(notifier->state(), expected);
    EXPECT_TRUE(notifier->passwordKept());
    EXPECT_EQ(store->secrets.value(GibCredentialsNotifier::kSecretKey), "Gizli+1");

    const QByteArray saved = fileText();
    EXPECT_TRUE(saved.contains("kasa01"));
    EXPECT_FALSE(saved.contains("Gizli")) << saved.constData();
    prefs = std::make_shared<JsonFilePreferences>(path);
    EXPECT_EQ(loaded()->state(), expected);
}

TEST_F(GibCredentialsTest, AnOlderPlainPasswordMovesIntoTheCredentialStoreOnce)
{
    prefs->setString("gib_portal_username", "kasa01");
    prefs->setString("gib_portal_password", "Eski+Sifre");
    EXPECT_EQ(loaded()->state().password, "Eski+Sifre");
    EXPECT_EQ(store->secrets.value(GibCredentialsNotifier::kSecretKey), "Eski+Sifre");
    EXPECT_FALSE(prefs->containsKey("gib_portal_password"));
    EXPECT_FALSE(fileText().contains("Eski"));

    // Without a credential store it cannot move: it stays usable and where it was.
    store->secrets.clear();
    store->available = false;
    prefs->setString("gib_portal_password", "Eski+Sifre");
    EXPECT_EQ(loaded()->state().password, "Eski+Sifre");
    EXPECT_TRUE(prefs->containsKey("gib_portal_password"));
}

TEST_F(GibCredentialsTest, WithoutACredentialStoreThePasswordLastsOnlyThisRun)
{
    store->available = false;
    auto notifier = loaded();
    awaitTask(notifier->save(false, "Gizli+1", "kasa01", 20));
    EXPECT_EQ(notifier->state().password, "Gizli+1");
    EXPECT_FALSE(notifier->passwordKept());
    EXPECT_FALSE(fileText().contains("Gizli"));
    EXPECT_EQ(loaded()->state(), (GibCredentials { "kasa01", "", false, 20 }));
}

} // namespace
} // namespace korvane
