#pragma once

#include "domain/models/auth_user.h"
#include "domain/services/offline_sign_in_policy.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The workstation's local users: accounts copied here at each online sign-in so they can sign in
// offline later, and the users made by user management. Failures of the store reach the caller.
class IUserRepository
{
public:
    // The optional values of updateUserFields; nullopt leaves the stored value as it is.
    struct UserFieldUpdates
    {
        std::optional<bool> isActive;
        std::optional<QString> passwordHash;
        std::optional<QString> username;
        std::optional<QString> pinHash;
        std::optional<QString> businessCode;
    };

    virtual ~IUserRepository() = default;

    // The one active user whose user name or e-mail address is the text, both folded the Turkish
    // way (trimmed, capitals and marks aside); none when no user or more than one matches, so a
    // sign-in never lands on an account the text does not name alone.
    virtual std::optional<AuthUser> findByUsername(const QString &text) = 0;
    // Every user ordered by name, inactive ones included.
    virtual std::vector<AuthUser> findAll() = 0;
    virtual std::optional<QString> getPasswordHash(const QString &userId) = 0;
    // Stores the user as a new row, or in place of the row with the same id. A row of another
    // user with the same e-mail address, or the same user name within the business code, is
    // never replaced: the insert fails instead.
    virtual void insertUser(const AuthUser &user,
                            const QString &passwordHash,
                            const std::optional<QString> &username = std::nullopt,
                            const std::optional<QString> &businessCode = std::nullopt,
                            const std::optional<QString> &pinHash = std::nullopt)
            = 0;
    // Keeps the local copy of an account the server has just signed in: inserts it when the id is
    // new, else writes only what the server vouches for (name, e-mail address, role, permissions,
    // the password hash, active) over its row, so the PIN, business code, last sign-in and failed
    // attempts kept here survive. A clash with another user's e-mail address or user name fails.
    virtual void saveOnlineUser(const AuthUser &user, const QString &passwordHash) = 0;
    // Writes the user's name, e-mail address, role and permissions (and the given values) over
    // the row with the user's id; no other row is touched.
    virtual void updateUserFields(const AuthUser &user, const UserFieldUpdates &updates = {}) = 0;
    virtual void updatePasswordHash(const QString &userId, const QString &passwordHash) = 0;
    virtual void updateLastLogin(const QString &userId) = 0;
    virtual int count() = 0;
    // The number of rows removed.
    virtual int delete_(const QString &userId) = 0;

    // The time of the user's last offline sign-in, nullopt when none was recorded.
    virtual std::optional<QDateTime> getLastLogin(const QString &userId) = 0;
    // Failed offline sign-ins of the user; an unknown user has none.
    virtual SignInLock getSignInLock(const QString &userId) = 0;
    virtual void saveSignInLock(const QString &userId, const SignInLock &lock) = 0;
};

} // namespace korvane
