#pragma once

#include "domain/repositories/i_user_repository.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <memory>

namespace korvane {

// The `users` table of the legacy database, reached only through the gateway.
//
// Rows are written by id alone: an online account whose e-mail address equals that of a local
// user never deletes or overwrites that user's row (the write fails with the table's unique
// constraint, and the caller decides). A row whose stored permission list cannot be read maps to
// a user without permissions, so one damaged row neither hides the others nor grants anything.
class SqliteUserRepository final : public IUserRepository
{
public:
    explicit SqliteUserRepository(std::shared_ptr<DbGateway> gateway);

    std::optional<AuthUser> findByUsername(const QString &text) override;
    std::vector<AuthUser> findAll() override;
    std::optional<QString> getPasswordHash(const QString &userId) override;
    void insertUser(const AuthUser &user,
                    const QString &passwordHash,
                    const std::optional<QString> &username = std::nullopt,
                    const std::optional<QString> &businessCode = std::nullopt,
                    const std::optional<QString> &pinHash = std::nullopt) override;
    void saveOnlineUser(const AuthUser &user, const QString &passwordHash) override;
    void updateUserFields(const AuthUser &user, const UserFieldUpdates &updates = {}) override;
    void updatePasswordHash(const QString &userId, const QString &passwordHash) override;
    void updateLastLogin(const QString &userId) override;
    int count() override;
    int delete_(const QString &userId) override;

    std::optional<QDateTime> getLastLogin(const QString &userId) override;
    SignInLock getSignInLock(const QString &userId) override;
    void saveSignInLock(const QString &userId, const SignInLock &lock) override;

    // Replaces every password or PIN still stored in the older plain form ("hashed_password_"
    // and the secret itself) by a real hash, so no secret stays readable in the file. Run at
    // start-up; returns the number of rows changed. The older form keeps verifying until then.
    int upgradeLegacyHashes();

    // A `users` row as the user it describes.
    static AuthUser mapRow(const Json &row);

private:
    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
