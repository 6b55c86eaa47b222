/*
 * Puts every account change through the same steps: read the stored users, ask the rank rules,
 * write the change, then record it. The order matters, since a refusal must come before the write
 * and the old values must be taken before they are overwritten. Services and the acting user are
 * fetched through the container reference on each call. Recording comes last and swallows its own
 * failures, so a change that was made is not reported as failed.
 */
#include "providers/auth/user_management_controller.h"

#include "domain/services/user_rank_policy.h"
#include "infrastructure/auth/auth_exception.h"
#include "platform/json/json.h"
#include "platform/logging/log_categories.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"

namespace korvane {

namespace {

// The rules answer with a message when they refuse and with an empty optional when they allow, so
// returning normally means the change may go ahead.
void refuseIf(const std::optional<QString> &refusal)
{
    if (refusal)
        throw auth::AuthException(*refusal);
}

} // namespace

UserManagementController::UserManagementController(Ref ref)
    : m_ref(std::move(ref))
{ }

std::vector<AuthUser> UserManagementController::getUsers()
{
    return m_ref.read(authServiceProvider)->getUsers();
}

std::optional<AuthUser> UserManagementController::actor() const
{
    return *m_ref.read(currentUserProvider);
}

void UserManagementController::createUser(const AuthUser &user,
                                          const QString &password,
                                          const std::optional<QString> &pin)
{
    const std::shared_ptr<AuthService> auth = m_ref.read(authServiceProvider);
    // A local copy, so the pointer handed to the rules stays valid while they run; it is null when
    // nobody is signed in.
    const std::optional<AuthUser> acting = actor();
    refuseIf(UserRankPolicy::createRefusal(acting ? &*acting : nullptr, user, auth->getUsers()));
    auth->createUser(user, password, pin);
    record(QStringLiteral("user_created"), user.id(), userDetails(user), std::nullopt);
}

void UserManagementController::updateUser(const AuthUser &user,
                                          const std::optional<QString> &newPassword,
                                          const std::optional<QString> &newPin)
{
    const std::shared_ptr<AuthService> auth = m_ref.read(authServiceProvider);
    const std::vector<AuthUser> users = auth->getUsers();
    // Taken before the write because it serves twice: the rules compare it with the requested
    // user, and the trail keeps it as the old value. An unknown id throws here, before anything is
    // written.
    const AuthUser before = storedUser(users, user.id());
    const std::optional<AuthUser> acting = actor();
    refuseIf(UserRankPolicy::updateRefusal(acting ? &*acting : nullptr, before, user, users));
    auth->updateUser(user, newPassword, newPin);
    record(QStringLiteral("user_updated"), user.id(), userDetails(user), userDetails(before));
}

void UserManagementController::deleteUser(const QString &userId)
{
    const std::shared_ptr<AuthService> auth = m_ref.read(authServiceProvider);
    const std::vector<AuthUser> users = auth->getUsers();
    const AuthUser target = storedUser(users, userId);
    const std::optional<AuthUser> acting = actor();
    refuseIf(UserRankPolicy::deleteRefusal(acting ? &*acting : nullptr, target, users));
    auth->deleteUser(userId);
    // The new value holds only the id, the old value the whole description. Deleting user "u7"
    // records {"id":"u7"} as new, and the id, name and role of "u7" as old.
    record(QStringLiteral("user_deleted"), userId, removalDetails(userId), userDetails(target));
}

// Only these three fields are recorded, never a password or PIN. An update that changes nothing
// but the password therefore shows equal old and new values in the trail.
QString UserManagementController::userDetails(const AuthUser &user)
{
    Json details = Json::object();
    details["id"] = user.id();
    details["name"] = user.name();
    details["role"] = userRoleName(user.role());
    return QString::fromStdString(json::dump(details));
}

QString UserManagementController::removalDetails(const QString &userId)
{
    Json details = Json::object();
    details["id"] = userId;
    return QString::fromStdString(json::dump(details));
}

AuthUser UserManagementController::storedUser(const std::vector<AuthUser> &users,
                                              const QString &id) const
{
    for (const AuthUser &user : users)
        if (user.id() == id)
            return user;
    // Also reached when reading the users failed, since getUsers then gives an empty list; an
    // update or removal stops here in that case.
    throw auth::AuthException(QStringLiteral("Kullanıcı bulunamadı."));
}

// The change is already written when this runs. Each record has its own try block, so a failure of
// the plain log does not keep the event out of the trail. As the method is noexcept, an exception
// escaping it would end the program, so anything added here needs the same protection.
void UserManagementController::record(const QString &action,
                                      const QString &userId,
                                      const QString &details,
                                      const std::optional<QString> &before) noexcept
{
    try {
        // The plain log receives only the new details; the old ones go to the trail alone.
        m_ref.read(auditLogServiceProvider)->log(action, details);
    } catch (...) {
        qCWarning(lcAudit).noquote()
                << "Audit log entry" << action << "not written:" << currentErrorText();
    }
    // The plain log can be edited unnoticed; the chained trail shows who changed whose access.
    try {
        m_ref.read(auditServiceProvider)
                ->logEvent(QStringLiteral("user"),
                           action,
                           { .entityId = userId, .oldValue = before, .newValue = details });
    } catch (...) {
        qCWarning(lcAudit).noquote()
                << "Audit event" << action << "not written:" << currentErrorText();
    }
}

const Provider<UserManagementController> userManagementControllerProvider {
    "userManagementControllerProvider",
    [](Ref &ref) {
        return std::make_shared<UserManagementController>(ref);
    }
};

} // namespace korvane
