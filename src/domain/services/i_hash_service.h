#pragma once

#include <QString>

namespace korvane {

// The hashing the authentication service and the account operations use for passwords and PINs.
class IHashService
{
public:
    virtual ~IHashService() = default;

    virtual QString hashPassword(const QString &password) const = 0;
    virtual bool verifyPassword(const QString &password, const QString &storedHash) const = 0;
    virtual bool isLegacyHash(const QString &storedHash) const = 0;
};

} // namespace korvane
