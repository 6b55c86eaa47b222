#pragma once

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/security/secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The SMS provider's API key. The key itself lives in the credential store (the one that seals
// the sign-in tokens), the `sms_api_key` column of the settings row only names it (kReference),
// so neither the database file nor a backup of it carries the key. A key an older version left
// in the column in the clear is moved into the credential store the first time it is read, and
// the column then holds the reference; while no credential store answers it stays where it is,
// since moving it would lose it.
class SmsApiKeyVault
{
public:
    static const QString kReference; // "credential-store:sms_api_key"
    static const QString kSecretName; // "sms_api_key"

    SmsApiKeyVault(std::shared_ptr<DbGateway> gateway, std::shared_ptr<SecretStore> secrets);

    // The key, or none when none is set or the credential store does not give it. Never throws
    // for the credential store; database errors reach the caller.
    QCoro::Task<std::optional<QString>> read();
    // Moves a key left in the clear as read() would; a column that is empty or already holds the
    // reference costs no trip to the credential store, which start-up would otherwise pay each
    // time. Database errors reach the caller.
    QCoro::Task<> moveKeyInTheClear();

private:
    std::optional<QString> column();
    // Moves `key`, read from the column in the clear, into the credential store once one answers.
    QCoro::Task<> moveIntoStore(QString key);

    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace korvane
