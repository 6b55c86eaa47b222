#pragma once

#include "domain/models/gib_credentials.h"
#include "platform/container/state_notifier.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

class Preferences;
class SecretStore;

// The portal account as the screens see it. The user code and options live in the preference
// file; the password only in the credential store, under kSecretKey. Without a credential store
// (none installed, or it does not answer) a saved password is kept for this run only, never
// written to the preference file.
class GibCredentialsNotifier : public StateNotifier<GibCredentials>
{
public:
    static const QString kUsernameKey; // "gib_portal_username"
    static const QString kTestModeKey; // "gib_portal_test_mode"
    static const QString kDefaultVatRateKey; // "gib_default_vat_rate"
    // Where earlier versions kept the password in the clear; moved out once.
    static const QString kLegacyPasswordKey; // "gib_portal_password"
    static const QString kSecretKey;

    // Publishes the preferences at once and the password when the store has answered (load()).
    GibCredentialsNotifier(std::shared_ptr<Preferences> prefs,
                           std::shared_ptr<SecretStore> secrets);

    // Reads the preferences, then the password. Never throws; whatever fails keeps what was
    // published before.
    QCoro::Task<void> load();
    // Stores the trimmed user code, the password, the test mode and the VAT rate and publishes
    // them. A preference that cannot be written throws; a credential store that refuses leaves
    // the password in memory for this run (passwordKept() turns false).
    QCoro::Task<void>
    save(bool testMode, QString password, QString username, double defaultVatRate);

    // Whether the current password is in the credential store, so it survives a restart.
    bool passwordKept() const { return m_passwordKept; }

private:
    std::shared_ptr<Preferences> m_prefs;
    std::shared_ptr<SecretStore> m_secrets;
    bool m_passwordKept = true;
};

} // namespace korvane
