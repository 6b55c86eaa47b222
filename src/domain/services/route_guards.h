#pragma once

#include "domain/models/permission.h"
#include "domain/models/user_role.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

class AuthUser;

// What the router's guards know of whoever uses the window.
struct RouteAccess
{
    bool signedIn = false;
    UserRole role = UserRole::cashier;
    QStringList permissions;
    // A registration or onboarding runs in this run of the program: it signs its administrator
    // in midway and goes on from there.
    bool onboardingRunning = false;

    static RouteAccess of(const AuthUser *user);

    bool operator==(const RouteAccess &) const = default;
};

// The navigation rules. Sign-in locations are "/login", "/login/form", "/forgot-password" and
// everything under "/register"; onboarding locations everything under "/onboarding". A signed-out
// user reaches only those; a signed-in user is sent home from them, except, while a registration
// or onboarding runs, from the registration and the onboarding steps that follow the
// administrator's own sign-in. Guarded routes follow the permission rule
// of PermissionGuard. Each rule answers the location to go to instead, or nothing.
class RouteGuards
{
public:
    static bool isSignInLocation(const QString &path);
    static bool isOnboardingLocation(const QString &path);

    // Runs first for every navigation, on the path of the matched location.
    static std::optional<QString> globalRedirect(const RouteAccess &access, const QString &path);
    // "/login" with nobody signed in, "/" without the permission.
    static std::optional<QString> roleOrPermissionRedirect(const RouteAccess &access,
                                                           Permission permission);
    // "/" for anyone but a signed-in admin, owner or system administrator.
    static std::optional<QString> adminOnlyRedirect(const RouteAccess &access);
};

} // namespace korvane
