/*
 * Drives the sign-in state holder inside a provider container and compares the states it
 * publishes, written as short texts, with an expected list. A test prepares the fixture's service,
 * calls start() to build the container and let the holder settle, then acts through the holder,
 * the service or scripted server answers. The derived providers are read from the same container,
 * so they have to follow the holder without being told. The list of states is filled by a slot
 * while the test waits, which is why it is cleared before a step whose sequence is checked.
 */
#include "infrastructure/services/auth_test_fixture.h"

#include "infrastructure/network/api_exception.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "support/settled_holder.h"

namespace korvane {
namespace {

using test::awaitTask;

// The state holder and the providers derived from it, over the service of the fixture.
class AppAuthNotifierTest : public test::AuthServiceFixture
{
protected:
    // A container as the start-up builds it: the initialised service installed in place of the
    // provider's own. Records every state of the holder as "loading", "success:<role>" or
    // "error:<message>".
    std::shared_ptr<AppAuthNotifier> start()
    {
        // The overrides make the holder, the derived providers and the test body work on the same
        // service and API client. A test that replaces the service has to do it before this point,
        // because the container keeps the one it is given here.
        box = std::make_unique<Container>(std::vector {
                ownDatabase(),
                authServiceProvider.overrideWithValue(service),
                apiClientProvider.overrideWithValue(api),
        });
        auto notifier = box->read(authNotifierProvider);
        states.clear();
        // The slot captures a plain pointer, since a shared one stored in the holder's own
        // connection would keep the holder alive. With the holder as context object the connection
        // ends together with it.
        QObject::connect(notifier.get(),
                         &StateNotifierBase::changed,
                         notifier.get(),
                         [this, n = notifier.get()] { states << describe(n->state()); });
        // The holder must still be loading here: the "loading" and the outcome that the tests
        // expect after start() are both published while the wait below runs, after the recorder
        // was connected.
        EXPECT_TRUE(notifier->state().isLoading());
        EXPECT_TRUE(test::waitUntilSettled(*notifier));
        return notifier;
    }

    static QString describe(const AppState<AuthUser> &state)
    {
        // Exactly one of the three handlers is expected to run before when() returns, so the text
        // is filled in by the time it is handed back.
        QString text;
        state.when(
                [&](const AuthUser &u) {
                    text = QStringLiteral("success:") + userRoleName(u.role());
                },
                [&] { text = QStringLiteral("loading"); },
                [&](const AppException &e) { text = QStringLiteral("error:") + e.message(); });
        return text;
    }

    // Returns a copy, so a user read before a state change can still be used after it.
    std::optional<AuthUser> currentUser() { return *box->read(currentUserProvider); }

    std::unique_ptr<Container> box;
    QStringList states;
};

TEST_F(AppAuthNotifierTest, SignInAndSignOutDriveTheDerivedProviders)
{
    auto notifier = start();
    // Having no stored user is an error state with a message, not a state of its own, so "signed
    // out" shows up as an error throughout these tests.
    EXPECT_EQ(states, QStringList({ "loading", "error:No stored user found" }));
    EXPECT_EQ(currentUser(), std::nullopt);
    EXPECT_FALSE(*box->read(isAuthenticatedProvider));
    EXPECT_EQ(box->read(authProvider)->token, std::nullopt);

    // A refused sign-in: the server's message, nothing remembered, the last sign-out kept.
    service->recordLogoutReason(QStringLiteral("Zorla"), AuthService::kApiSessionExpired);
    states.clear();
    awaitTask(notifier->login(QString::fromLatin1(kEmail), QStringLiteral("yanlış-şifre")));
    EXPECT_EQ(states, QStringList({ "loading", "error:E-posta veya şifre hatalı." }));
    // The text alone would not tell which class of exception the state carries, so the type is
    // checked as well.
    EXPECT_TRUE(dynamic_cast<const AuthException *>(notifier->state().errorOrNull().get()));
    EXPECT_EQ(notifier->getRememberedUsername(), std::nullopt);
    EXPECT_EQ(notifier->getLastLogoutCode(), AuthService::kApiSessionExpired);

    states.clear();
    // The address is typed with blanks around it, yet both the signed-in user and the remembered
    // name must come out without them.
    awaitTask(
            notifier->login(QStringLiteral(" ayse@example.com "), QString::fromLatin1(kPassword)));
    EXPECT_EQ(states, QStringList({ "loading", "success:owner" }));
    EXPECT_EQ(currentUser()->email(), QString::fromLatin1(kEmail));
    EXPECT_TRUE(*box->read(isAuthenticatedProvider));
    EXPECT_EQ(box->read(authProvider)->token, api->jwtToken());
    EXPECT_EQ(notifier->getRememberedUsername(), QString::fromLatin1(kEmail));
    EXPECT_EQ(notifier->getRememberedPassword(), std::nullopt) << "no password is kept";
    // The sign-out code recorded before the refused attempt survived that attempt; a successful
    // sign-in is what clears it.
    EXPECT_EQ(notifier->getLastLogoutCode(), std::nullopt);

    // Both audit records name whoever is signed in at the moment of the write.
    box->read(auditLogServiceProvider)->log(QStringLiteral("user_created"), QStringLiteral("{}"));
    // The same service object is kept across the sign-out below. It must then report no user name,
    // which shows that the name is looked up for each action and not fixed when the service is
    // created.
    const auto audit = box->read(auditServiceProvider);
    EXPECT_EQ(audit->logSystemAction(QStringLiteral("yedek"), QStringLiteral("alındı")).userName(),
              QStringLiteral("Ayşe Demir"));

    states.clear();
    awaitTask(notifier->logout());
    // Signing out publishes its end state directly, with no "loading" before it.
    EXPECT_EQ(states, QStringList({ "error:Kullanıcı isteğiyle çıkış yapıldı." }));
    EXPECT_EQ(notifier->getLastLogoutCode(), AuthService::kManualLogout);
    EXPECT_EQ(currentUser(), std::nullopt);
    EXPECT_FALSE(*box->read(isAuthenticatedProvider));
    box->read(auditLogServiceProvider)->log(QStringLiteral("user_deleted"), QStringLiteral("{}"));
    EXPECT_EQ(audit->logSystemAction(QStringLiteral("yedek"), QStringLiteral("alındı")).userName(),
              std::nullopt);
    EXPECT_TRUE(box->read(auditControllerProvider)->verifyIntegrity());
    EXPECT_EQ(count(QStringLiteral("client_telemetry_logs")), 2) << "one metric per audit event";

    // Two rows written within the same time stamp would have no order of their own; the action
    // breaks the tie, as "user_created" sorts before "user_deleted".
    const Rows rows = gateway.rawQuery(
            QStringLiteral("SELECT user_name, action FROM audit_logs ORDER BY created_at, action"));
    // Four calls logged something, but the table holds two rows, one from the signed-in time and
    // one from after it. Without a user the stored name is "System", while the record from
    // logSystemAction carries no name at all.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["user_name"], "Ayşe Demir");
    EXPECT_EQ(rows[1]["user_name"], "System");
}

TEST_F(AppAuthNotifierTest, AStoredUserIsRestoredAndTheServiceHooksMoveTheState)
{
    signInOnline();
    service = makeService(api); // a new start over the same store
    auto notifier = start();
    EXPECT_EQ(states, QStringList({ "loading", "success:owner" }));
    EXPECT_TRUE(currentUser().has_value());

    // A changed role found by the online check.
    Json role = Json::object();
    role["email"] = kEmail;
    role["role"] = "cashier";
    controlCall("users/role", role);
    states.clear();
    awaitTask(service->checkCurrentUserSessionOnline());
    // The role changes within the running session: one new success state, with no "loading" and no
    // sign-out in between.
    EXPECT_EQ(states, QStringList({ "success:cashier" }));
    EXPECT_EQ(currentUser()->role(), UserRole::cashier);

    // A new name, on the server and here.
    states.clear();
    // The blanks around the name must be gone in all three places checked below: the current user,
    // the server's answer and the local user table.
    awaitTask(notifier->updateProfileName(QStringLiteral("  Ayşe Yılmaz ")));
    EXPECT_EQ(currentUser()->name(), QStringLiteral("Ayşe Yılmaz"));
    // Only the last state is compared, which leaves open how many states the update publishes on
    // its way. The role found by the online check must survive the rename.
    EXPECT_EQ(states.last(), QStringLiteral("success:cashier"));
    EXPECT_EQ(awaitTask(api->get(QStringLiteral("/users/me"))).json()["name"], "Ayşe Yılmaz");
    EXPECT_EQ(users->findByUsername(QString::fromLatin1(kEmail))->name(),
              QStringLiteral("Ayşe Yılmaz"));

    // A session the API client gives up ends in the error state with the client's message.
    controlCall("expire-access-tokens");
    // With the access tokens expired, the next request depends on a renewal, and the scripted 401
    // refuses it. The client then gives the session up, so the request below throws, and the state
    // shows the client's own message instead of the scripted "spent".
    script("/api/v1/auth/refresh", 401, Json::parse(R"({"message":"spent"})"));
    states.clear();
    EXPECT_THROW(awaitTask(api->get(QStringLiteral("/company"))), ApiException);
    // The exception reaches the caller on its own path, so the state change may come later and has
    // to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states,
              QStringList({ "error:Oturum yenilenemedi: Sunucudaki oturum süresi doldu veya "
                            "oturum kapatıldı." }));
    EXPECT_EQ(notifier->getLastLogoutCode(), AuthService::kApiSessionExpired);
    EXPECT_EQ(currentUser(), std::nullopt);
}

} // namespace
} // namespace korvane
