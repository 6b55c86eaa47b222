#pragma once

#include "infrastructure/security/secret_store.h"

#include <memory>

namespace korvane {

// The credential store through QtKeychain. Where the platform has none (a headless machine
// without a Secret Service) every call throws SecretStoreUnavailable quickly; nothing is ever
// stored in plain text in its place.
class KeychainSecretStore final : public SecretStore
{
public:
    static constexpr int kTimeoutMs = 5000;

    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<void> write(QString key, QByteArray secret) override;

    // The store for this build: the keychain when the program was built with QtKeychain,
    // otherwise none.
    static std::shared_ptr<SecretStore> createDefault();

private:
    QString m_service;
};

} // namespace korvane
