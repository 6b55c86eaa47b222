#pragma once

#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/auth/auth_service.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <memory>

namespace korvane::test {

// The sign-in service against the loopback cloud, on a fresh legacy database and an in-memory
// preference store, with a clock that moves only when told to. One company with its owner
// (kEmail, kPassword) exists on the cloud.
class AuthServiceFixture : public LegacyDatabaseTest
{
protected:
    static constexpr const char *kEmail = "ayse@example.com";
    static constexpr const char *kPassword = "Gizli-Parola-1";

    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        const Json body = ownerRegistration(kEmail, kPassword, "Çınar Market", "1111111111");
        awaitTask(control->post(QStringLiteral("/api/v1/auth/register"), body));
        service = makeService(api);
    }

    // What a sign-in left running (the company's record is fetched after it) ends here, as the
    // program's shutdown ends it, while the fixture it reports to still stands.
    void TearDown() override
    {
        api->dispose();
        LegacyDatabaseTest::TearDown();
    }

    // A started service over the shared store and database; `client` decides what it reaches.
    std::shared_ptr<AuthService> makeService(std::shared_ptr<ApiClient> client)
    {
        auto made = std::make_shared<AuthService>(users, hashes, std::move(client));
        awaitTask(made->initialize());
        return made;
    }

    // A client whose every connection is refused.
    static std::shared_ptr<ApiClient> unreachableClient()
    {
        return std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
    }

    Json controlCall(const char *name, Json args = Json::object())
    {
        return awaitTask(control->post(QStringLiteral("/__control/") + QString::fromLatin1(name),
                                       std::move(args)))
                .json();
    }

    // The next call of `path` answers `status` with `body` (JSON, or raw text for a string).
    void script(const char *path, int status, Json body)
    {
        Json args = Json::object();
        args["path"] = path;
        args["status"] = status;
        args["body"] = std::move(body);
        controlCall("script", args);
    }

    // The requests of `path` the cloud received since the last reset.
    Json received(const char *path)
    {
        Json args = Json::object();
        args["path"] = path;
        return controlCall("received", args)["requests"];
    }

    void resetRecordings() { controlCall("reset"); }

    AuthUser signInOnline() { return awaitTask(service->login(kEmail, kPassword)); }

    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    ScopedClock scopedClock { clock };
    std::shared_ptr<SqliteUserRepository> users = std::make_shared<SqliteUserRepository>(
            std::make_shared<DbGatewayImpl>(database));
    std::shared_ptr<IHashService> hashes = std::make_shared<PasswordHashServiceImpl>();
    std::shared_ptr<AuthService> service;
};

} // namespace korvane::test
