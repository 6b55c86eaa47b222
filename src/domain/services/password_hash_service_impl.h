/*
 * Lets code that holds an IHashService reach the static PasswordHashService functions; it keeps no
 * state and forwards each call unchanged, so the hash format and its limits are decided there, not
 * here.
 */
#pragma once

#include "domain/services/i_hash_service.h"
#include "domain/services/password_hash_service.h"

namespace korvane {

class PasswordHashServiceImpl final : public IHashService
{
public:
    QString hashPassword(const QString &password) const override
    {
        return PasswordHashService::hashPassword(password);
    }
    bool verifyPassword(const QString &password, const QString &storedHash) const override
    {
        return PasswordHashService::verifyPassword(password, storedHash);
    }
    bool isLegacyHash(const QString &storedHash) const override
    {
        return PasswordHashService::isLegacyHash(storedHash);
    }
};

} // namespace korvane
