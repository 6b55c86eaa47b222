/*
 * Exercises SecureTokenStorage through its public calls and then looks at the raw preferences
 * underneath, so both the answer and the stored form are checked. Without a credential store a
 * token is kept in an encrypted file form tied to the device id; with one it becomes a sealed
 * value starting with "v2:", whose key lives in the store. Tests usually seed the preferences,
 * open a storage, read or save, and open a second storage on the same preferences to stand for a
 * restart. That second step matters because a storage also answers from its own memory.
 */
#include "infrastructure/security/secure_token_storage.h"

#include "config/device_manager.h"
#include "infrastructure/security/keychain_secret_store.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"
#include "support/failing_preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <map>

namespace korvane {
namespace {

const QString kDevice = QStringLiteral("dev-1234");
// Both file form constants below depend on this prefix and on kDevice, so changing either one
// means computing them again.
const QString kSalt = QStringLiteral("dombix_qarel_wum_plot_z9_");
// The keys as stored data and older versions know them.
const QString kJwt = QStringLiteral("auth_jwt_token");
const QString kRefresh = QStringLiteral("auth_refresh_token");
const QString kPassword = QStringLiteral("auth_remembered_password");
// An encrypted key is the plain key with "sec_" in front, so auth_jwt_token becomes
// sec_auth_jwt_token.
const QString kEncJwt = QStringLiteral("sec_auth_jwt_token");
const QString kEncRefresh = QStringLiteral("sec_auth_refresh_token");

// The file form of these tokens under the salt prefix and "dev-1234", computed independently
// with `openssl enc -aes-256-cbc -K sha256(prefix+id) -iv <its first 16 bytes> -base64`.
const QString kRefreshFileForm = QStringLiteral("5RavwgOI2YLS/QSYG/zpXQfYiwSj9CMMtolYe9O2dos=");
// The last letter is outside Latin-1, so a lossy text conversion while encrypting or decrypting
// would show up as a mismatch.
const QString kRefreshValue = QStringLiteral("eyJhbGciOi.refresh.Ş");
const QString kAccessFileForm = QStringLiteral("4XoHbrcHD1El8q8Hd4HorRRqzglVSJNybL+mnRJ0T+Q=");

// A credential store in memory; `available` false makes it refuse like a headless machine.
class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        // Thrown inside a coroutine, so the exception is held by the task and reaches the caller
        // when the task is awaited.
        if (!available)
            throw SecretStoreUnavailable(QString::fromLatin1("no store"));
        const auto it = secrets.find(key);
        // A missing key gives nullopt and not an exception, which keeps "no secret yet" apart from
        // "no store here".
        co_return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    QCoro::Task<void> write(QString key, QByteArray secret) override
    {
        if (!available)
            throw SecretStoreUnavailable(QString::fromLatin1("no store"));
        secrets[key] = secret;
        // Makes this function a coroutine; without it the body has no co_ keyword and returns no
        // task.
        co_return;
    }

    bool available = true;
    // Storages opened with the same store share these secrets, and clearing the map plays the part
    // of a lost key.
    std::map<QString, QByteArray> secrets;
};

using test::FailingPreferences;

class SecureTokenStorageTest : public ::testing::Test
{
protected:
    // The id must be in place before a storage opens, because the file form constants match only
    // under it.
    void SetUp() override { prefs.setString(DeviceManager::deviceIdKey(), kDevice); }

    // Each call builds a new storage over the same preferences, with nothing remembered from an
    // earlier one. Leaving out the store selects the file form.
    std::unique_ptr<SecureTokenStorage> open(std::shared_ptr<SecretStore> store = nullptr)
    {
        auto storage = std::make_unique<SecureTokenStorage>(
                prefs, SecureTokenStorage::Options { .saltPrefix = kSalt, .secretStore = store });
        // Initialisation is asynchronous; waiting here lets tests read at once.
        test::awaitTask(storage->initialize());
        return storage;
    }

    // Reads the preferences directly, past the storage, to show what was really written.
    std::optional<QString> stored(const QString &key) const { return prefs.getString(key); }

    InMemoryPreferences prefs;
};

TEST_F(SecureTokenStorageTest, FileFormIsTheOneOlderVersionsRead)
{
    // The expected text was computed outside the program, so this catches a change of format that
    // a plain round trip would miss. The final read uses a new storage and so has to decrypt the
    // stored value.
    auto storage = open();
    EXPECT_FALSE(storage->usesSecretStore());
    storage->saveToken(kRefresh, kRefreshValue);
    EXPECT_EQ(storage->getRefreshToken(), kRefreshValue);
    EXPECT_EQ(stored(kEncRefresh), kRefreshFileForm);
    EXPECT_EQ(open()->getRefreshToken(), kRefreshValue);
}

// Older values: plain keys move into encrypted form; unreadable encrypted values fall back to the
// plain key and then to none.
TEST_F(SecureTokenStorageTest, MigrationTable)
{
    struct Case
    {
        const char *name;
        QString deviceId;
        // In this field and the next, nullopt leaves the key absent while QString() stores an
        // empty value; the two are different cases.
        std::optional<QString> encrypted;
        std::optional<QString> plain;
        std::optional<QString> expected;
        // An asterisk means the text is not compared; a second storage must be able to read the
        // token back instead.
        std::optional<QString> encryptedAfter; // nullopt: the key is absent
    };
    QString tampered = kRefreshFileForm;
    // Character 30 begins at bit 180 of the decoded data, so the change falls in the second
    // 16-byte block. The text stays valid Base64, which makes decryption and not decoding the step
    // that fails. The choice between two letters guarantees a real difference.
    tampered[30] = QLatin1Char(tampered[30] == QLatin1Char('A') ? 'B' : 'A');
    const Case cases[] = {
        { "plain only",
          kDevice,
          {},
          QStringLiteral("plain-token"),
          QStringLiteral("plain-token"),
          QStringLiteral("*") },
        { "encrypted and plain",
          kDevice,
          kRefreshFileForm,
          QStringLiteral("stale"),
          kRefreshValue,
          kRefreshFileForm },
        { "encrypted only", kDevice, kRefreshFileForm, {}, kRefreshValue, kRefreshFileForm },
        { "other device id",
          QStringLiteral("dev-9999"),
          kRefreshFileForm,
          {},
          {},
          kRefreshFileForm },
        { "other device id with plain",
          QStringLiteral("dev-9999"),
          kRefreshFileForm,
          QStringLiteral("plain-token"),
          QStringLiteral("plain-token"),
          QStringLiteral("*") },
        { "tampered", kDevice, tampered, {}, {}, tampered },
        { "not Base64", kDevice, QStringLiteral("!!!"), {}, {}, QStringLiteral("!!!") },
        { "empty values", kDevice, QString(), QString(), {}, QString() },
        { "sealed, no credential store",
          kDevice,
          QStringLiteral("v2:AAAA"),
          {},
          {},
          QStringLiteral("v2:AAAA") },
        { "nothing", kDevice, {}, {}, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stops one case from leaking into the next. It also removes the device id set in SetUp,
        // so the id is written again right after.
        prefs.clear();
        prefs.setString(DeviceManager::deviceIdKey(), c.deviceId);
        if (c.encrypted)
            prefs.setString(kEncRefresh, *c.encrypted);
        if (c.plain)
            prefs.setString(kRefresh, *c.plain);

        auto storage = open();
        EXPECT_EQ(storage->getRefreshToken(), c.expected);
        if (c.expected) {
            EXPECT_FALSE(prefs.containsKey(kRefresh)) << "the plain key is removed";
        }
        if (c.encryptedAfter == QStringLiteral("*")) {
            // The plain key has been checked as gone, so a new storage can only get this token
            // from the encrypted key.
            EXPECT_EQ(open()->getRefreshToken(), c.expected) << "written encrypted";
        } else {
            // An unreadable value must stay untouched: under "dev-9999" the token reads as none,
            // yet the original ciphertext is still there.
            EXPECT_EQ(stored(kEncRefresh), c.encryptedAfter);
        }
    }
}

TEST_F(SecureTokenStorageTest, CredentialStoreSealsValuesAndUpgradesTheFileForm)
{
    // Starts with one token in file form and one in plain text, so both upgrade paths run in the
    // same storage.
    prefs.setString(kEncJwt, kAccessFileForm);
    prefs.setString(kRefresh, QStringLiteral("plain-refresh"));
    auto keychain = std::make_shared<MemorySecretStore>();
    auto storage = open(keychain);
    ASSERT_TRUE(storage->usesSecretStore());
    // The secret is filed under a name made from the device id, and at() fails the test if no such
    // entry was created.
    EXPECT_EQ(keychain->secrets.at(SecureTokenStorage::secretName(kDevice)).size(), 32);

    EXPECT_EQ(storage->getJwtToken(), QStringLiteral("eyJhbGciOi.access"));
    EXPECT_EQ(storage->getRefreshToken(), QStringLiteral("plain-refresh"));
    EXPECT_TRUE(stored(kEncJwt)->startsWith(QLatin1String("v2:"))) << "the file form is resealed";
    EXPECT_TRUE(stored(kEncRefresh)->startsWith(QLatin1String("v2:")));
    EXPECT_FALSE(prefs.containsKey(kRefresh));
    EXPECT_FALSE(stored(kEncJwt)->contains(QStringLiteral("access")));

    auto again = open(keychain);
    EXPECT_EQ(again->getJwtToken(), QStringLiteral("eyJhbGciOi.access"));
    // Without the credential store's key the sealed values are unreadable, not wrong.
    EXPECT_EQ(open()->getJwtToken(), std::nullopt);
    // Here the store answers but has lost its secret, unlike the line above where there is no
    // store at all. The old value must read as none in both cases.
    keychain->secrets.clear();
    EXPECT_EQ(open(keychain)->getJwtToken(), std::nullopt);
}

TEST_F(SecureTokenStorageTest, SealedValuesDetectTamperingAndSwapping)
{
    auto keychain = std::make_shared<MemorySecretStore>();
    auto storage = open(keychain);
    storage->saveToken(kJwt, QStringLiteral("access"));
    storage->saveToken(kRefresh, QStringLiteral("refresh"));
    // Copied before the damage below, so the swap uses an intact value. It can be refused only if
    // sealing ties a value to the key it is stored under.
    const QString sealedAccess = *stored(kEncJwt);

    // One ciphertext byte changed.
    QByteArray bytes = QByteArray::fromBase64(sealedAccess.mid(3).toLatin1());
    // Flipping the lowest bit always changes the byte and keeps the length.
    bytes[14] = char(bytes[14] ^ 1);
    prefs.setString(kEncJwt, QStringLiteral("v2:") + QString::fromLatin1(bytes.toBase64()));
    // The access token's sealed value put where the refresh token belongs.
    prefs.setString(kEncRefresh, sealedAccess);
    // The first storage still holds both tokens in memory, so only a new one has to open the
    // altered values.
    auto reopened = open(keychain);
    EXPECT_EQ(reopened->getJwtToken(), std::nullopt);
    EXPECT_EQ(reopened->getRefreshToken(), std::nullopt);
}

TEST_F(SecureTokenStorageTest, UnavailableCredentialStoreFallsBackToTheFileForm)
{
    auto keychain = std::make_shared<MemorySecretStore>();
    // Must be set before opening, since the choice between store and file form is already visible
    // once initialisation ends.
    keychain->available = false;
    auto storage = open(keychain);
    EXPECT_FALSE(storage->usesSecretStore());
    storage->saveToken(kRefresh, kRefreshValue);
    EXPECT_EQ(stored(kEncRefresh), kRefreshFileForm);

    // The platform's own store on this machine: whatever it answers, the storage works.
    auto platform = std::make_shared<KeychainSecretStore>(QStringLiteral("Korvane OS tests"));
    QElapsedTimer timer;
    timer.start();
    auto real = open(platform);
    // The extra second leaves room for the rest of the opening; a store that never answers must
    // not hold up start-up beyond its time limit.
    EXPECT_LT(timer.elapsed(), KeychainSecretStore::kTimeoutMs + 1000);
    real->saveToken(kJwt, QStringLiteral("t"));
    EXPECT_EQ(open(platform)->getJwtToken(), QStringLiteral("t"));
}

// The sign-in password is never kept, and what older versions kept is removed.
TEST_F(SecureTokenStorageTest, RememberedPasswordIsNeverStored)
{
    const QString encoded = QString::fromLatin1(QStringLiteral("Güçlü Şifre").toUtf8().toBase64());
    prefs.setString(kPassword, encoded);
    // Any non-empty value would do, as the check is that the key disappears and not what it
    // decrypts to.
    prefs.setString(QStringLiteral("sec_auth_remembered_password"), kAccessFileForm);
    auto storage = open();
    EXPECT_EQ(storage->loadToken(kPassword), std::nullopt);
    EXPECT_FALSE(prefs.containsKey(kPassword));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("sec_auth_remembered_password")));

    storage->saveToken(kPassword, QStringLiteral("Güçlü Şifre"));
    // Comparing the whole key list also catches a password written under some unexpected key. The
    // save itself is ignored without an exception.
    EXPECT_EQ(prefs.keys(), QStringList { DeviceManager::deviceIdKey() });
    EXPECT_EQ(storage->loadToken(kPassword), std::nullopt);
}

TEST_F(SecureTokenStorageTest, MemoryFirstWritesThatFailAndClearing)
{
    FailingPreferences failing;
    failing.setString(DeviceManager::deviceIdKey(), kDevice);
    failing.setString(kJwt, QStringLiteral("old-plain"));
    // Built by hand because open() always uses the fixture's own preferences.
    SecureTokenStorage storage(failing, { .saltPrefix = kSalt });
    test::awaitTask(storage.initialize());
    EXPECT_EQ(storage.getJwtToken(), QStringLiteral("old-plain"));

    const std::optional<QString> before = failing.getString(kEncJwt);
    // Has to hold before going on: if both sides were nullopt, the later comparison with `before`
    // would prove nothing.
    ASSERT_TRUE(before);
    EXPECT_FALSE(failing.containsKey(kJwt));

    // A save that does not reach the disk says so: a rotated token lost there ends the session.
    failing.failing = true;
    EXPECT_THROW(storage.saveToken(kJwt, QStringLiteral("new")), TokenStorageError);
    EXPECT_EQ(storage.getJwtToken(), QStringLiteral("new")) << "kept in memory for the run";
    EXPECT_EQ(failing.getString(kEncJwt), before) << "the store is left as it was";

    // Moving an older plain value on load may fail without failing the read.
    failing.failing = false;
    // The switch is off just long enough to plant the plain value, then on again so that moving it
    // fails.
    failing.setString(kRefresh, QStringLiteral("plain-refresh"));
    failing.failing = true;
    SecureTokenStorage reopened(failing, { .saltPrefix = kSalt });
    test::awaitTask(reopened.initialize());
    EXPECT_EQ(reopened.getRefreshToken(), QStringLiteral("plain-refresh"));
    failing.failing = false;

    // Before initialisation with a credential store nothing reaches the file.
    auto keychain = std::make_shared<MemorySecretStore>();
    // initialize() is deliberately not called, so the token can live only in memory.
    SecureTokenStorage early(prefs, { .saltPrefix = kSalt, .secretStore = keychain });
    early.saveToken(kJwt, QStringLiteral("early"));
    EXPECT_EQ(early.getJwtToken(), QStringLiteral("early"));
    EXPECT_FALSE(prefs.containsKey(kEncJwt));

    auto storage2 = open();
    storage2->saveToken(kJwt, QStringLiteral("a"));
    storage2->saveToken(kRefresh, QStringLiteral("b"));
    // Planted after the saves, so clearAll() has to remove the plain key as well as the encrypted
    // ones.
    prefs.setString(kRefresh, QStringLiteral("plain"));
    storage2->clearAll();
    EXPECT_EQ(storage2->getJwtToken(), std::nullopt);
    EXPECT_EQ(storage2->getRefreshToken(), std::nullopt);
    EXPECT_EQ(prefs.keys(), QStringList { DeviceManager::deviceIdKey() });
}

} // namespace
} // namespace korvane
