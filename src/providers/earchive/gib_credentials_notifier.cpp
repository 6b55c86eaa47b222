#include "providers/earchive/gib_credentials_notifier.h"

#include "infrastructure/security/secret_store.h"
#include "platform/prefs/preferences.h"

#include <QDebug>
#include <QPointer>

namespace korvane {

const QString GibCredentialsNotifier::kUsernameKey = QStringLiteral("gib_portal_username");
const QString GibCredentialsNotifier::kTestModeKey = QStringLiteral("gib_portal_test_mode");
const QString GibCredentialsNotifier::kDefaultVatRateKey = QStringLiteral("gib_default_vat_rate");
const QString GibCredentialsNotifier::kLegacyPasswordKey = QStringLiteral("gib_portal_password");
const QString GibCredentialsNotifier::kSecretKey = QStringLiteral("korvane.gib_portal_password");

GibCredentialsNotifier::GibCredentialsNotifier(std::shared_ptr<Preferences> prefs,
                                               std::shared_ptr<SecretStore> secrets)
    : StateNotifier<GibCredentials>(GibCredentials {})
    , m_prefs(std::move(prefs))
    , m_secrets(std::move(secrets))
{ }

QCoro::Task<void> GibCredentialsNotifier::load()
{
    const QPointer<StateNotifierBase> alive(this);
    GibCredentials loaded = state();
    try {
        loaded.username = m_prefs->getString(kUsernameKey).value_or(QString());
        loaded.testMode = m_prefs->getBool(kTestModeKey).value_or(false);
        loaded.defaultVatRate = m_prefs->getDouble(kDefaultVatRateKey).value_or(20);
        setState(loaded);
    } catch (const std::exception &error) {
        qWarning().noquote() << QString(QStringLiteral("[GibCredentials] Ayarlar okunamadı: ")
                                        + QString::fromUtf8(error.what()));
        co_return;
    }

    std::optional<QString> password;
    bool kept = false;
    if (m_secrets) {
        try {
            auto reading = m_secrets->read(kSecretKey);
            const std::optional<QByteArray> stored = co_await reading;
            if (stored) {
                password = QString::fromUtf8(*stored);
                kept = true;
            }
        } catch (const std::exception &) {
            // No credential store answers; an older plain password below is still usable.
        }
    }
    if (!alive)
        co_return;
    if (!password) {
        if (const auto legacy = m_prefs->getString(kLegacyPasswordKey);
            legacy && !legacy->isEmpty()) {
            password = *legacy;
            if (m_secrets) {
                try {
                    auto writing = m_secrets->write(kSecretKey, legacy->toUtf8());
                    co_await writing;
                    kept = true;
                } catch (const std::exception &) {
                    // Stays where it was until a credential store takes it.
                }
            }
            if (!alive)
                co_return;
            if (kept) {
                try {
                    m_prefs->remove(kLegacyPasswordKey);
                } catch (const std::exception &) { }
            }
        }
    }
    m_passwordKept = kept || !password;
    if (password) {
        GibCredentials withPassword = state();
        withPassword.password = *password;
        setState(withPassword);
    }
}

QCoro::Task<void> GibCredentialsNotifier::save(bool testMode,
                                               QString password,
                                               QString username,
                                               double defaultVatRate)
{
    const QPointer<StateNotifierBase> alive(this);
    const QString user = username.trimmed();
    const QString secret = password.trimmed();
    m_prefs->setString(kUsernameKey, user);
    bool kept = false;
    if (m_secrets) {
        try {
            auto writing = m_secrets->write(kSecretKey, secret.toUtf8());
            co_await writing;
            kept = true;
        } catch (const SecretStoreUnavailable &) { }
    }
    if (!alive)
        co_return;
    if (m_prefs->containsKey(kLegacyPasswordKey))
        m_prefs->remove(kLegacyPasswordKey);
    m_prefs->setBool(kTestModeKey, testMode);
    m_prefs->setDouble(kDefaultVatRateKey, defaultVatRate);
    m_passwordKept = kept;
    setState(GibCredentials { user, secret, testMode, defaultVatRate });
}

} // namespace korvane
