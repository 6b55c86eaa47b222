#pragma once

#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/auth/auth_service.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QWidget>

#include <memory>

namespace korvane::test {

// The administrator's pages over a fresh legacy database: the real sign-in service (whose cloud
// cannot be reached), the real audit trail and plain log, and a signed-in user the test sets.
class AdminPageTest : public LegacyDatabaseTest
{
public:
    static AuthUser
    user(const QString &id, const QString &name, UserRole role, QStringList permissions = {})
    {
        return AuthUser({ .id = id,
                          .name = name,
                          .email = id + QStringLiteral("@example.com"),
                          .username = id,
                          .role = role,
                          .permissions = std::move(permissions),
                          .createdAt = QDateTime(QDate(2026, 11, 1), QTime(9, 0)) });
    }

protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        auth = std::make_shared<AuthService>(
                users,
                hashes,
                std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1")));
        awaitTask(auth->initialize());
        const auto actor = [this]() -> std::optional<AuditActor> {
            if (!signedIn)
                return std::nullopt;
            return AuditActor { signedIn->id(), signedIn->name() };
        };
        std::vector overrides {
                ownDatabase(),
                authServiceProvider.overrideWithValue(auth),
                currentUserProvider.overrideWithValue(
                        std::make_shared<std::optional<AuthUser>>(std::nullopt)),
                auditServiceProvider.overrideWithValue(std::make_shared<AuditService>(
                        auditRepository, actor, QStringLiteral("3f2a9c7e-51d0-4c1b-9d7e-device"))),
                auditLogServiceProvider.overrideWithValue(
                        std::make_shared<AuditLogService>(sharedGateway, actor)),
        };
        // A derived fixture's own, given before SetUp; a later override of the same wins.
        for (ProviderOverride &more : extraOverrides)
            overrides.push_back(std::move(more));
        box = std::make_unique<Container>(std::move(overrides));
        host.resize(1366, 768);
        notifications = std::make_unique<AppNotificationHost>();
    }

    // The text of the notification shown now, or empty.
    QString notice() const
    {
        return notifications->shown() ? notifications->shown()->text : QString();
    }

    void TearDown() override
    {
        box.reset();
        notifications.reset();
        LegacyDatabaseTest::TearDown();
    }

    void signIn(const std::optional<AuthUser> &who)
    {
        signedIn = who;
        box->set(currentUserProvider, std::make_shared<std::optional<AuthUser>>(who));
    }

    // Stores the user locally with a password of its id.
    void store(const AuthUser &who) { auth->createUser(who, who.id()); }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    std::shared_ptr<DbGatewayImpl> sharedGateway
            = std::make_shared<DbGatewayImpl>(database);
    std::shared_ptr<SqliteUserRepository> users
            = std::make_shared<SqliteUserRepository>(sharedGateway);
    std::shared_ptr<SqliteAuditRepository> auditRepository
            = std::make_shared<SqliteAuditRepository>(sharedGateway);
    std::shared_ptr<IHashService> hashes = std::make_shared<PasswordHashServiceImpl>();
    std::shared_ptr<AuthService> auth;
    std::optional<AuthUser> signedIn;
    std::vector<ProviderOverride> extraOverrides;
    std::unique_ptr<Container> box;
    QWidget host;
    // Mounted for each test, so what the pages show does not wait for a later test's host.
    std::unique_ptr<AppNotificationHost> notifications;
};

} // namespace korvane::test
