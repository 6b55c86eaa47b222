#include "domain/services/route_guards.h"

#include "config/app_routes.h"
#include "domain/models/auth_user.h"
#include "domain/services/permission_guard.h"

namespace korvane {
namespace {

// The guards' rule is PermissionGuard's; it takes a user, so the access is given one.
AuthUser userOf(const RouteAccess &access)
{
    AuthUser::Fields fields;
    fields.role = access.role;
    fields.permissions = access.permissions;
    return AuthUser(std::move(fields));
}

} // namespace

RouteAccess RouteAccess::of(const AuthUser *user)
{
    if (!user)
        return {};
    return { true, user->role(), user->permissions() };
}

bool RouteGuards::isSignInLocation(const QString &path)
{
    return path == AppRoutes::login || path == AppRoutes::loginForm
            || path == AppRoutes::forgotPassword || path.startsWith(AppRoutes::registerAccount);
}

bool RouteGuards::isOnboardingLocation(const QString &path)
{
    return path.startsWith(AppRoutes::onboarding);
}

std::optional<QString> RouteGuards::globalRedirect(const RouteAccess &access, const QString &path)
{
    const bool open = isSignInLocation(path) || isOnboardingLocation(path);
    if (!access.signedIn)
        return open ? std::nullopt : std::optional<QString>(AppRoutes::login);
    // The registration and the onboarding's admin step sign the new administrator in and go on
    // from there; once no such run is under way a signed-in user cannot register again.
    if (access.onboardingRunning
        && (path.startsWith(AppRoutes::registerAccount) || path == AppRoutes::onboardingAdmin
            || path == AppRoutes::onboardingSuccess || path == AppRoutes::onboardingBootstrap))
        return std::nullopt;
    return open ? std::optional<QString>(AppRoutes::home) : std::nullopt;
}

std::optional<QString> RouteGuards::roleOrPermissionRedirect(const RouteAccess &access,
                                                             Permission permission)
{
    if (!access.signedIn)
        return AppRoutes::login;
    const AuthUser user = userOf(access);
    if (PermissionGuard::allowsPermission(&user, permission))
        return std::nullopt;
    return AppRoutes::home;
}

std::optional<QString> RouteGuards::adminOnlyRedirect(const RouteAccess &access)
{
    if (!access.signedIn)
        return AppRoutes::home;
    const AuthUser user = userOf(access);
    return PermissionGuard::allowsAdmin(&user) ? std::nullopt
                                               : std::optional<QString>(AppRoutes::home);
}

} // namespace korvane
