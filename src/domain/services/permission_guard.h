#pragma once

#include "domain/models/auth_user.h"
#include "domain/models/permission.h"
#include "platform/errors/app_error.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// A guarded write refused before anything was written: the signed-in user (or nobody) lacks the
// permission. Its message is the denial dialog's text; the screens open that dialog for it.
class PermissionDeniedError : public AppError
{
public:
    explicit PermissionDeniedError(QString actionLabel);
    const QString &actionLabel() const noexcept { return m_actionLabel; }

private:
    QString m_actionLabel;
};

// The rule in front of every sensitive action and guarded screen: owners and system
// administrators pass every permission check, everyone else needs the permission's key in their
// own list; an explicit list of allowed roles applies to every role, owners included. Nobody
// signed in passes nothing. The screens show the denial with the texts below.
class PermissionGuard
{
public:
    static bool allowsPermission(const AuthUser *user,
                                 Permission permission,
                                 const std::optional<std::vector<UserRole>> &allowedRoles = {});
    // Admins, owners and system administrators; the key list plays no part.
    static bool allowsAdmin(const AuthUser *user);
    // The same rule where the write itself is made, so no screen can skip it: throws
    // PermissionDeniedError naming the action when the user may not.
    static void require(const AuthUser *user, Permission permission, const QString &actionLabel);

    static QString denialTitle();
    // "Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: " + label + ")".
    static QString denialMessage(const QString &actionLabel);
};

} // namespace korvane
