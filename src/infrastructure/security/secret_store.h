#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// The operating system's credential store (Windows Credential Manager, the macOS keychain, the
// Secret Service on Linux): a place for a key that the preference file must not hold.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored secret; nullopt when the store answers that it holds none under `key`.
    // Throws SecretStoreUnavailable when no store answers.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    // Throws SecretStoreUnavailable when the secret could not be stored.
    virtual QCoro::Task<void> write(QString key, QByteArray secret) = 0;
};

// No credential store answered, or it refused; the caller works without one.
class SecretStoreUnavailable : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
