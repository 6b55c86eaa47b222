#include "infrastructure/security/secure_token_storage.h"

#include "config/device_manager.h"
#include "platform/crypto/aes.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QStringDecoder>

#ifndef KORVANE_TOKEN_SALT_PREFIX
#define KORVANE_TOKEN_SALT_PREFIX "dombix_qarel_wum_plot_z9_"
#endif

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(lcTokens, "korvane.security.tokens")

const QString kSealedPrefix = QStringLiteral("v2:");

std::optional<QByteArray> strictBase64(QStringView text)
{
    auto decoded = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// UTF-8 that must be well formed: a wrong key can leave valid padding by chance, but then hardly
// ever well-formed text.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void debugLine(const QString &key, const QString &what)
{
    qCDebug(lcTokens).noquote() << "[SecureTokenStorage]" << key << what;
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QString unavailableText(const std::exception &e)
{
    return QStringLiteral("credential store unavailable, using the file form: ") + errorText(e);
}

} // namespace

const QString SecureTokenStorage::kJwtToken = QStringLiteral("auth_jwt_token");
const QString SecureTokenStorage::kRefreshToken = QStringLiteral("auth_refresh_token");
const QString SecureTokenStorage::kRememberedPassword = QStringLiteral("auth_remembered_password");

QString SecureTokenStorage::encryptedKey(const QString &logicalKey)
{
    return QStringLiteral("sec_") + logicalKey;
}

QString SecureTokenStorage::defaultSaltPrefix()
{
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("KORVANE_TOKEN_SALT_PREFIX"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(KORVANE_TOKEN_SALT_PREFIX);
}

QString SecureTokenStorage::secretName(const QString &deviceId)
{
    return QStringLiteral("token_key_") + deviceId;
}

SecureTokenStorage::SecureTokenStorage(Preferences &prefs, Options options)
    : m_prefs(prefs)
    , m_deviceId(DeviceManager::resolveDeviceId(prefs))
    , m_secretStore(std::move(options.secretStore))
    , m_ready(!m_secretStore)
{
    m_fileKey = crypto::sha256((options.saltPrefix + m_deviceId).toUtf8());
    m_fileIv = m_fileKey.left(crypto::AesBlockSize);
}

SecureTokenStorage::SecureTokenStorage(Preferences &prefs)
    : SecureTokenStorage(prefs, Options {})
{ }

SecureTokenStorage::SecureTokenStorage(std::shared_ptr<Preferences> prefs, Options options)
    : SecureTokenStorage(*prefs, std::move(options))
{
    m_ownedPrefs = std::move(prefs);
}

QCoro::Task<void> SecureTokenStorage::initialize()
{
    if (m_secretStore && !m_sealingKey) {
        const QString name = secretName(m_deviceId);
        try {
            QCoro::Task<std::optional<QByteArray>> reading = m_secretStore->read(name);
            std::optional<QByteArray> key = co_await reading;
            if (!key) {
                QByteArray fresh = crypto::randomBytes(crypto::Aes256KeySize);
                QCoro::Task<void> writing = m_secretStore->write(name, fresh);
                co_await writing;
                key = fresh;
            }
            setSealingKey(*key);
        } catch (const std::exception &e) {
            debugLine(name, unavailableText(e));
        }
    }
    m_ready = true;
    m_cache[kJwtToken] = loadAndMigrate(kJwtToken);
    m_cache[kRefreshToken] = loadAndMigrate(kRefreshToken);
}

void SecureTokenStorage::setSealingKey(const QByteArray &key)
{
    if (key.size() == crypto::Aes256KeySize)
        m_sealingKey = key;
    else
        debugLine(secretName(m_deviceId), QStringLiteral("credential store key has a wrong size"));
}

std::optional<QString> SecureTokenStorage::cached(const QString &key) const
{
    const auto it = m_cache.find(key);
    return it == m_cache.end() ? std::nullopt : it->second;
}

void SecureTokenStorage::saveToken(const QString &key, const QString &value)
{
    if (key == kRememberedPassword) {
        forgetStored(key);
        return;
    }
    m_cache[key] = value;
    if (!m_ready) {
        debugLine(key, QStringLiteral("not saved before initialisation; kept in memory"));
        return;
    }
    write(key, value);
}

void SecureTokenStorage::write(const QString &key, const QString &value)
{
    try {
        m_prefs.setString(encryptedKey(key), encrypt(key, value));
        if (m_prefs.containsKey(key))
            m_prefs.remove(key);
    } catch (const std::exception &e) {
        throw TokenStorageError(key + QStringLiteral(" could not be saved: ") + errorText(e));
    }
}

void SecureTokenStorage::tryRewrite(const QString &key, const QString &value)
{
    try {
        write(key, value);
    } catch (const TokenStorageError &e) {
        debugLine(key, e.message());
    }
}

std::optional<QString> SecureTokenStorage::loadToken(const QString &key)
{
    if (key == kRememberedPassword) {
        forgetStored(key);
        return std::nullopt;
    }
    return loadAndMigrate(key);
}

void SecureTokenStorage::deleteToken(const QString &key)
{
    m_cache[key] = std::nullopt;
    forgetStored(key);
}

void SecureTokenStorage::clearAll()
{
    deleteToken(kJwtToken);
    deleteToken(kRefreshToken);
}

void SecureTokenStorage::forgetStored(const QString &key)
{
    try {
        m_prefs.remove(encryptedKey(key));
        m_prefs.remove(key);
    } catch (const std::exception &e) {
        debugLine(key, QStringLiteral("could not be removed: ") + errorText(e));
    }
}

std::optional<QString> SecureTokenStorage::loadAndMigrate(const QString &key)
{
    const QString stored = m_prefs.getString(encryptedKey(key)).value_or(QString());
    if (!stored.isEmpty()) {
        if (const auto value = decrypt(key, stored)) {
            const auto &[text, fileForm] = *value;
            if (fileForm && m_sealingKey) {
                tryRewrite(key, text); // seal it under the credential store's key from now on
            } else if (m_prefs.containsKey(key)) {
                try {
                    m_prefs.remove(key);
                } catch (const std::exception &e) {
                    debugLine(key, QStringLiteral("could not be removed: ") + errorText(e));
                }
            }
            return text;
        }
    }
    const QString plain = m_prefs.getString(key).value_or(QString());
    if (plain.isEmpty())
        return std::nullopt;
    debugLine(key, QStringLiteral("is moved to encrypted storage"));
    m_cache[key] = plain;
    if (m_ready)
        tryRewrite(key, plain);
    return plain;
}

QString SecureTokenStorage::encrypt(const QString &key, const QString &value) const
{
    const QByteArray plaintext = value.toUtf8();
    if (m_sealingKey) {
        const QByteArray nonce = crypto::randomBytes(crypto::GcmNonceSize);
        const crypto::GcmSealed sealed = crypto::aes256GcmEncrypt(
                plaintext, *m_sealingKey, nonce, encryptedKey(key).toUtf8());
        return kSealedPrefix
                + QString::fromLatin1(
                        QByteArray(nonce + sealed.ciphertext + sealed.tag).toBase64());
    }
    return QString::fromLatin1(crypto::aes256CbcEncrypt(plaintext, m_fileKey, m_fileIv).toBase64());
}

std::optional<std::pair<QString, bool>> SecureTokenStorage::decrypt(const QString &key,
                                                                    const QString &stored) const
{
    try {
        if (stored.startsWith(kSealedPrefix)) {
            if (!m_sealingKey)
                throw crypto::CryptoError("sealed under the credential store's key, which is not "
                                          "available");
            const std::optional<QByteArray> bytes
                    = strictBase64(QStringView(stored).mid(kSealedPrefix.size()));
            if (!bytes || bytes->size() < crypto::GcmNonceSize + crypto::GcmTagSize)
                throw crypto::CryptoError("malformed sealed value");
            const QByteArrayView all(*bytes);
            const QByteArray plaintext = crypto::aes256GcmDecrypt(
                    all.sliced(crypto::GcmNonceSize,
                               all.size() - crypto::GcmNonceSize - crypto::GcmTagSize),
                    all.last(crypto::GcmTagSize),
                    *m_sealingKey,
                    all.first(crypto::GcmNonceSize),
                    encryptedKey(key).toUtf8());
            if (const auto text = strictUtf8(plaintext))
                return std::pair(*text, false);
            throw crypto::CryptoError("not UTF-8");
        }
        const std::optional<QByteArray> bytes = strictBase64(stored);
        if (!bytes)
            throw crypto::CryptoError("not Base64");
        if (const auto text = strictUtf8(crypto::aes256CbcDecrypt(*bytes, m_fileKey, m_fileIv)))
            return std::pair(*text, true);
        throw crypto::CryptoError("not UTF-8");
    } catch (const std::exception &e) {
        debugLine(key, QStringLiteral("could not be decrypted: ") + errorText(e));
        return std::nullopt;
    }
}

} // namespace korvane
