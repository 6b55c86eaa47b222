#pragma once

#include "infrastructure/security/secret_store.h"

#include <map>

namespace korvane::test {

// The credential store in memory; `available` false makes it refuse like a headless machine.
class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        ++reads;
        if (!available)
            throw SecretStoreUnavailable(QStringLiteral("no store"));
        const auto it = secrets.find(key);
        co_return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    QCoro::Task<void> write(QString key, QByteArray secret) override
    {
        if (!available)
            throw SecretStoreUnavailable(QStringLiteral("no store"));
        secrets[key] = secret;
        co_return;
    }

    bool available = true;
    // Each trip to the store costs a prompt or a wait on a real machine, so tests count them.
    int reads = 0;
    std::map<QString, QByteArray> secrets;
};

} // namespace korvane::test
