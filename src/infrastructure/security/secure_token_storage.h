#pragma once

#include "infrastructure/security/secret_store.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace korvane {

class Preferences;

// A token could not be written to the preference store.
class TokenStorageError : public AppError
{
public:
    using AppError::AppError;
};

// Keeps the cloud sign-in's access and refresh tokens encrypted in the preference store and
// serves them from memory.
//
// Where the operating system offers a credential store, values are sealed with AES-256-GCM
// under a random key that only the credential store holds ("v2:" + Base64 of nonce, ciphertext
// and tag), bound to their preference key. Without one (or while it does not answer) values are
// written in the older file form: Base64 of AES-256-CBC with the key SHA-256(salt prefix + device
// id) and its first 16 bytes as the IV. That form protects little, since the device id sits in
// the same file; it is read everywhere and rewritten sealed as soon as a credential store is
// available. Plain values of older versions are moved into encrypted form on first read.
//
// The sign-in password is never kept: a remembered password would sit, pre-filled, on a shared
// counter for the next person. Saving it stores nothing and reading it removes whatever an older
// version left behind.
//
// Reading never fails towards its caller: unreadable values read as none. A token that cannot be
// written fails its save with TokenStorageError (it stays in memory for the run): a rotated
// refresh token that never reached the disk would be presented spent at the next start, and the
// cloud ends the whole session for that, so the caller must know.
class SecureTokenStorage
{
public:
    static const QString kJwtToken; // "auth_jwt_token"
    static const QString kRefreshToken; // "auth_refresh_token"
    static const QString kRememberedPassword; // "auth_remembered_password"

    struct Options
    {
        // The build setting KORVANE_TOKEN_SALT_PREFIX, or the environment variable of the same
        // name when it is set.
        QString saltPrefix = defaultSaltPrefix();
        // None: the file form alone.
        std::shared_ptr<SecretStore> secretStore;
    };

    // "sec_" followed by the logical key.
    static QString encryptedKey(const QString &logicalKey);
    static QString defaultSaltPrefix();
    // The name of the sealing key in the credential store; one per installation.
    static QString secretName(const QString &deviceId);

    // Derives the file key from the salt prefix and the installation's device id (created in
    // `prefs` when there is none). The store must outlive the storage.
    SecureTokenStorage(Preferences &prefs, Options options);
    explicit SecureTokenStorage(Preferences &prefs);
    // Keeps the store alive for as long as the storage lives, whatever store is installed later.
    SecureTokenStorage(std::shared_ptr<Preferences> prefs, Options options);

    // Fetches (or creates) the sealing key from the credential store, then loads and migrates
    // both tokens. Values saved before it has finished stay in memory only. The storage must
    // outlive the task.
    QCoro::Task<void> initialize();

    std::optional<QString> getJwtToken() const { return cached(kJwtToken); }
    std::optional<QString> getRefreshToken() const { return cached(kRefreshToken); }

    // Into memory at once, then encrypted into the store, removing the plain key. Throws
    // TokenStorageError when the store does not take it.
    void saveToken(const QString &key, const QString &value);
    // Reads a key that initialize does not load.
    std::optional<QString> loadToken(const QString &key);
    // Forgets the value and removes both its encrypted and its plain key.
    void deleteToken(const QString &key);
    // Both tokens.
    void clearAll();

    // Whether values are sealed under the credential store's key.
    bool usesSecretStore() const { return m_sealingKey.has_value(); }

private:
    std::optional<QString> cached(const QString &key) const;
    std::optional<QString> loadAndMigrate(const QString &key);
    void write(const QString &key, const QString &value);
    // A rewrite while loading (a move out of the plain or the file form), which may fail: the
    // value read stays good.
    void tryRewrite(const QString &key, const QString &value);
    void forgetStored(const QString &key);
    QString encrypt(const QString &key, const QString &value) const;
    // The value, and whether it is in the older file form.
    std::optional<std::pair<QString, bool>> decrypt(const QString &key,
                                                    const QString &stored) const;
    void setSealingKey(const QByteArray &key);

    std::shared_ptr<Preferences> m_ownedPrefs;
    Preferences &m_prefs;
    QString m_deviceId;
    QByteArray m_fileKey;
    QByteArray m_fileIv;
    std::shared_ptr<SecretStore> m_secretStore;
    std::optional<QByteArray> m_sealingKey;
    bool m_ready;
    std::map<QString, std::optional<QString>> m_cache;
};

} // namespace korvane
