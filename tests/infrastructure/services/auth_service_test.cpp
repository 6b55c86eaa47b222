#include "infrastructure/services/auth_test_fixture.h"

#include "domain/models/permission.h"
#include "domain/services/offline_sign_in_policy.h"
#include "domain/services/password_hash_service.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/security/secret_store.h"
#include "infrastructure/security/secure_token_storage.h"
#include "platform/async/completer.h"
#include "support/coro_test_support.h"
#include "support/failing_preferences.h"

namespace korvane {
namespace {

using test::awaitTask;

const QString kUserJson = QStringLiteral("auth_user_json");

class AuthServiceTest : public test::AuthServiceFixture
{
protected:
    QString verifiedKey(const AuthUser &user) { return AuthService::kVerifiedAtPrefix + user.id(); }

    static Json bodyOf(const Json &request)
    {
        return json::parse(request["body"].get<std::string>()).value_or(Json());
    }

    // The refusal a sign-in ends with, as its message; empty when it signed in.
    static QString refusalOf(QCoro::Task<AuthUser> signingIn)
    {
        try {
            awaitTask(std::move(signingIn), 25000);
        } catch (const auth::AuthException &e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(AuthServiceTest, OnlineSignInStoresTokensTheUserCopyAndItsHash)
{
    const AuthUser user = awaitTask(
            service->login(QStringLiteral("  Ayse@Example.COM "), QString::fromLatin1(kPassword)));
    EXPECT_FALSE(user.companyId().isEmpty());
    EXPECT_EQ(user.role(), UserRole::owner);
    EXPECT_EQ(user.email(), QString::fromLatin1(kEmail));
    EXPECT_EQ(user.username(), std::nullopt) << "an e-mail address is no user name";
    EXPECT_EQ(user.permissions(), AuthService::getPermissionsForRole(UserRole::owner));
    EXPECT_EQ(bodyOf(received("/api/v1/auth/login").at(0))["email"], kEmail);

    // Tokens: in the service and the client, stored only encrypted.
    const std::optional<QString> jwt = service->getJwtToken();
    ASSERT_TRUE(jwt && service->getRefreshToken());
    EXPECT_EQ(api->jwtToken(), jwt);
    for (const QString &key :
         { SecureTokenStorage::kJwtToken, SecureTokenStorage::kRefreshToken }) {
        EXPECT_FALSE(prefs->containsKey(key));
        const QString sealed = prefs->getString(SecureTokenStorage::encryptedKey(key)).value();
        EXPECT_FALSE(sealed.contains(*jwt));
    }

    // The copy, the verification time and the local row with a hash of the password.
    EXPECT_EQ(AuthUser::fromJson(prefs->getString(kUserJson).value()), user);
    EXPECT_EQ(prefs->getString(verifiedKey(user)), json::toIso8601(clock->nowUtc()));
    const std::optional<AuthUser> local = users->findByUsername(QString::fromLatin1(kEmail));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->id(), user.id());
    const QString hash = users->getPasswordHash(user.id()).value();
    EXPECT_TRUE(hash.startsWith(QStringLiteral("pbkdf2$")));
    EXPECT_TRUE(PasswordHashService::verifyPassword(QString::fromLatin1(kPassword), hash));

    // A new start restores the session without asking anyone.
    auto restarted = makeService(unreachableClient());
    EXPECT_EQ(restarted->getCurrentUser(), user);
    EXPECT_EQ(restarted->getJwtToken(), jwt);
}

TEST_F(AuthServiceTest, TheSignInAnswerMakesTheUser)
{
    const auto answer = [](const char *user) {
        Json body = Json::object();
        body["access_token"] = "a1";
        body["refresh_token"] = "r1";
        body["user"] = Json::parse(user);
        return body;
    };
    struct Case
    {
        const char *typed;
        Json answer;
        UserRole role;
        QStringList permissions;
        std::optional<QString> username;
        QString refusal;
    };
    const QStringList cashierKeys = AuthService::getPermissionsForRole(UserRole::cashier);
    const std::vector<Case> cases = {
        { "ayse@example.com",
          answer(R"({"id":"u-1","name":"Kasa","company_id":"c-1","roles":["Manager"],
                     "role":"staff","username":"  kasa1 "})"),
          UserRole::manager,
          AuthService::getPermissionsForRole(UserRole::manager),
          QStringLiteral("kasa1"),
          {} },
        { " Kasiyer ",
          answer(R"({"id":"u-1","name":"Kasa","company_id":"c-1"})"),
          UserRole::cashier,
          cashierKeys,
          QStringLiteral("Kasiyer"),
          {} },
        { "ayse@example.com",
          answer(R"({"id":"u-1","name":"Kasa","company_id":"c-1","role":"STAFF",
                     "permissions":["sales:view",5]})"),
          UserRole::staff,
          { "sales:view", "5" },
          std::nullopt,
          {} },
        { "ayse@example.com",
          answer(R"({"id":"u-1","name":"Kasa","company_id":"  "})"),
          UserRole::cashier,
          {},
          std::nullopt,
          QStringLiteral("Sunucu oturumunda şirket kimliği eksik. Giriş reddedildi.") },
        // A malformed success answer counts as a failing server: offline, where nobody is known.
        { "nobody",
          Json::parse(R"({"user":{"id":"u-1","company_id":"c-1"}})"),
          UserRole::cashier,
          {},
          std::nullopt,
          QStringLiteral("Kullanıcı adı veya şifre hatalı.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.dump());
        script("/api/v1/auth/login", 200, c.answer);
        std::optional<AuthUser> user;
        QString refusal;
        try {
            user = awaitTask(service->login(QString::fromUtf8(c.typed), QStringLiteral("pw")));
        } catch (const auth::AuthException &e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
        if (!user) {
            EXPECT_EQ(service->getJwtToken(), std::nullopt) << "nothing stored";
            EXPECT_FALSE(prefs->containsKey(kUserJson));
            continue;
        }
        EXPECT_EQ(user->role(), c.role);
        EXPECT_EQ(user->permissions(), c.permissions);
        EXPECT_EQ(user->username(), c.username);
        EXPECT_EQ(user->companyId(), QStringLiteral("c-1"));
        EXPECT_EQ(service->getJwtToken(), QStringLiteral("a1"));
        awaitTask(service->logout(AuthService::kManualLogout, AuthService::kDefaultLogoutReason));
    }
}

// Which answers of the server let the workstation fall back on its local copy. The password is
// always the right one, so an offline attempt would succeed: a refusal proves none was made.
TEST_F(AuthServiceTest, OnlyAnUnreachableOrFailingServerFallsBackOffline)
{
    const AuthUser online = signInOnline();
    awaitTask(service->logout(AuthService::kManualLogout, AuthService::kDefaultLogoutReason));

    struct Case
    {
        const char *name;
        std::optional<int> status; // none: the connection is refused
        Json body;
        QString refusal; // empty: signed in offline
    };
    const std::vector<Case> cases = {
        { "refused connection", std::nullopt, nullptr, {} },
        { "500", 500, Json::parse(R"({"message":"boom"})"), {} },
        { "503 without body", 503, "", {} },
        { "401 with error.message",
          401,
          Json::parse(R"({"error":{"code":"INVALID_CREDENTIALS","message":"Şifre yanlış."}})"),
          QStringLiteral("Şifre yanlış.") },
        { "403 without body", 403, "", QStringLiteral("Giriş başarısız.") },
        { "400 with message",
          400,
          Json::parse(R"({"message":"Eksik alan."})"),
          QStringLiteral("Eksik alan.") },
        { "429 undecodable", 429, "<html>slow down</html>", QStringLiteral("Giriş başarısız.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString hashBefore = users->getPasswordHash(online.id()).value();
        std::shared_ptr<AuthService> attempt = service;
        if (c.status)
            script("/api/v1/auth/login", *c.status, c.body);
        else
            attempt = makeService(unreachableClient());
        const QString refusal = refusalOf(
                attempt->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(attempt->getCurrentUser().value().id(), online.id());
            EXPECT_EQ(attempt->getJwtToken(), std::nullopt) << "offline gets no tokens";
            awaitTask(
                    attempt->logout(AuthService::kManualLogout, AuthService::kDefaultLogoutReason));
        } else {
            EXPECT_EQ(attempt->getCurrentUser(), std::nullopt);
            const int status = *c.status;
            if (status == 401 || status == 403) {
                // The server refused what the local copy would accept: the copy is stale.
                EXPECT_EQ(users->getPasswordHash(online.id()), QString());
                const auto offline = makeService(unreachableClient());
                EXPECT_EQ(refusalOf(offline->login(QString::fromLatin1(kEmail),
                                                   QString::fromLatin1(kPassword))),
                          QStringLiteral("Kullanıcı adı veya şifre hatalı."));
                signInOnline(); // a good online sign-in stores a fresh copy
                awaitTask(service->logout(AuthService::kManualLogout,
                                          AuthService::kDefaultLogoutReason));
            } else {
                EXPECT_EQ(users->getPasswordHash(online.id()), hashBefore);
            }
        }
    }
}

TEST_F(AuthServiceTest, AWrongPasswordOnlineIsTheServersRefusalAndOfflineGuessesLockOut)
{
    signInOnline();
    EXPECT_EQ(refusalOf(service->login(QString::fromLatin1(kEmail), QStringLiteral("yanlış-1"))),
              QString::fromUtf8("E-posta veya şifre hatalı."));

    const auto offline = makeService(unreachableClient());
    for (int i = 0; i < OfflineSignInPolicy::kMaxFailedAttempts; ++i)
        EXPECT_EQ(refusalOf(offline->login(QString::fromLatin1(kEmail), QStringLiteral("x"))),
                  QStringLiteral("Kullanıcı adı veya şifre hatalı."));
    EXPECT_EQ(
            refusalOf(offline->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
            OfflineSignInPolicy::lockedMessage());
    clock->advanceMs(qint64(OfflineSignInPolicy::kLockoutMinutes) * 60 * 1000);
    EXPECT_EQ(
            refusalOf(offline->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
            QString());
}

// Days since the last online verification: an offline sign-in is refused from the 7th whole day
// on; a stored sign-in survives start-up while the whole days are at most the lease of 7.
TEST_F(AuthServiceTest, OfflineLimitsCountWholeDaysSinceTheLastOnlineVerification)
{
    const AuthUser user = signInOnline();
    const QDateTime verified = clock->now();
    const QString storedCopy = prefs->getString(kUserJson).value();
    const QString expired = OfflineSignInPolicy::expiredMessage();

    constexpr qint64 hour = 3600LL * 1000;
    constexpr qint64 day = 24 * hour;
    struct Case
    {
        const char *name;
        qint64 sinceVerification;
        QString offlineRefusal;
        bool restored;
    };
    const std::vector<Case> cases = {
        { "6 d 23 h", 6 * day + 23 * hour, {}, true },      { "7 d", 7 * day, expired, true },
        { "7 d 23 h", 7 * day + 23 * hour, expired, true }, { "8 d", 8 * day, expired, false },
        { "clock set back a day", -day, expired, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(verified.addMSecs(c.sinceVerification));
        prefs->setString(kUserJson, storedCopy);
        prefs->remove(AuthService::kLastLogoutCodeKey);

        const auto restarted = makeService(unreachableClient());
        EXPECT_EQ(restarted->getCurrentUser().has_value(), c.restored);
        if (!c.restored) {
            EXPECT_EQ(restarted->getLastLogoutCode(), AuthService::kOfflineLeaseExpired);
            EXPECT_FALSE(prefs->containsKey(kUserJson));
            const Json entry = restarted->getLogoutHistory().at(0);
            EXPECT_TRUE(entry["userId"].is_null()) << "nobody is signed in at start-up";
        }
        EXPECT_EQ(refusalOf(restarted->login(QString::fromLatin1(kEmail),
                                             QString::fromLatin1(kPassword))),
                  c.offlineRefusal);
    }

    const QString details = prefs->getString(AuthService::kLastLogoutDetailsKey).value();
    EXPECT_EQ(details,
              QStringLiteral("Son çevrimiçi doğrulama: ")
                      + verified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                      + QStringLiteral(", İzin verilen süre: 7 gün"));

    // Never verified online: neither way in.
    clock->set(verified);
    prefs->remove(verifiedKey(user));
    prefs->setString(kUserJson, storedCopy);
    const auto unverified = makeService(unreachableClient());
    EXPECT_EQ(unverified->getCurrentUser(), std::nullopt);
    EXPECT_EQ(refusalOf(unverified->login(QString::fromLatin1(kEmail),
                                          QString::fromLatin1(kPassword))),
              OfflineSignInPolicy::noVerificationMessage());
}

// An online sign-in refreshes what the server knows of the account and nothing else: the PIN and
// business code given here, and the last offline sign-in that no clock may go back behind, stay.
TEST_F(AuthServiceTest, AnOnlineSignInKeepsWhatOnlyThisWorkstationKnows)
{
    const AuthUser user = signInOnline();
    users->updateUserFields(
            user,
            { .pinHash = QStringLiteral("pin-hash"), .businessCode = QStringLiteral("SUBE-2") });
    constexpr qint64 day = 24LL * 3600 * 1000;
    clock->advanceMs(3 * day);
    const auto offline = makeService(unreachableClient());
    ASSERT_EQ(
            refusalOf(offline->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
            QString());
    const std::optional<QDateTime> lastLogin = users->getLastLogin(user.id());
    ASSERT_TRUE(lastLogin);

    // The clock is set back two days; the server signs the user in all the same.
    clock->advanceMs(-2 * day);
    signInOnline();
    const Json row
            = gateway.query(QStringLiteral("users"),
                            { .where = QStringLiteral("id = ?"), .whereArgs = { user.id() } })
                      .at(0);
    EXPECT_EQ(row["pin_hash"], "pin-hash");
    EXPECT_EQ(row["business_code"], "SUBE-2");
    EXPECT_EQ(users->getLastLogin(user.id()), lastLogin);
    EXPECT_TRUE(PasswordHashService::verifyPassword(QString::fromLatin1(kPassword),
                                                    row["password_hash"].get<QString>()));

    // Offline, the last local sign-in still bars the set-back clock.
    clock->advanceMs(3600 * 1000);
    const auto later = makeService(unreachableClient());
    EXPECT_EQ(refusalOf(later->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
              OfflineSignInPolicy::expiredMessage());
}

TEST_F(AuthServiceTest, ConcurrentRefreshesShareOnePostAndStoreTheNewTokens)
{
    signInOnline();
    const QString oldJwt = service->getJwtToken().value();
    const QString oldRefresh = service->getRefreshToken().value();

    // Two requests meeting 401 while the refresh runs (held back so both meet it): the client
    // asks the service once.
    controlCall("expire-access-tokens");
    resetRecordings();
    Json slow = Json::object();
    slow["path"] = "/api/v1/auth/refresh";
    slow["delay_ms"] = 300;
    controlCall("script", slow);
    const auto a = test::start(api->get(QStringLiteral("/users/me")));
    const auto b = test::start(api->get(QStringLiteral("/company")));
    ASSERT_TRUE(test::finish(a) && test::finish(b));
    EXPECT_FALSE(a->error || b->error);
    EXPECT_EQ(received("/api/v1/auth/refresh").size(), 1u);
    EXPECT_NE(service->getJwtToken(), oldJwt);
    EXPECT_NE(service->getRefreshToken(), oldRefresh);
    EXPECT_EQ(api->jwtToken(), service->getJwtToken());

    // Two direct callers share one, too.
    resetRecordings();
    const auto c = test::start(service->refreshToken());
    const auto d = test::start(service->refreshToken());
    ASSERT_TRUE(test::finish(c) && test::finish(d));
    EXPECT_TRUE(c->value.value_or(false) && d->value.value_or(false));
    EXPECT_EQ(received("/api/v1/auth/refresh").size(), 1u);

    // A refused refresh is false; an answer without tokens fails with 503.
    script("/api/v1/auth/refresh", 401, Json::parse(R"({"message":"spent"})"));
    EXPECT_FALSE(awaitTask(service->refreshToken()));
    script("/api/v1/auth/refresh", 200, Json::object());
    try {
        awaitTask(service->refreshToken());
        ADD_FAILURE() << "an answer without tokens must fail";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_EQ(e.message(), QStringLiteral("Oturum yenileme sunucusuna ulaşılamıyor."));
    }
}

TEST_F(AuthServiceTest, ALate401ForTheOldTokenRepeatsWithTheNewOneWithoutRefreshingAgain)
{
    signInOnline();
    controlCall("expire-access-tokens");
    resetRecordings();
    // The company call goes out with the old token and its 401 is held until the refresh that
    // the profile call starts has finished.
    Json held = Json::object();
    held["path"] = "/api/v1/company";
    held["hold"] = true;
    controlCall("script", held);
    const auto late = test::start(api->get(QStringLiteral("/company")));
    ASSERT_TRUE(test::waitUntil([&] { return received("/api/v1/company").size() == 1; }, 20000));
    const auto first = test::start(api->get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::finish(first, 20000));
    ASSERT_FALSE(first->error);
    EXPECT_FALSE(late->done);

    controlCall("release");
    ASSERT_TRUE(test::finish(late, 20000));
    EXPECT_FALSE(late->error);
    EXPECT_EQ(received("/api/v1/auth/refresh").size(), 1u) << "one rotation for one expiry";
    const Json company = received("/api/v1/company");
    ASSERT_EQ(company.size(), 2u);
    const auto bearerOf = [](const Json &request) {
        for (const Json &header : request["headers"]) {
            if (QString::fromStdString(header[0].get<std::string>())
                        .compare(QStringLiteral("Authorization"), Qt::CaseInsensitive)
                == 0)
                return QString::fromStdString(header[1].get<std::string>());
        }
        return QString();
    };
    EXPECT_EQ(bearerOf(company[1]), QStringLiteral("Bearer ") + service->getJwtToken().value());
    EXPECT_NE(bearerOf(company[0]), bearerOf(company[1]));
    EXPECT_FALSE(api->isSessionInvalidated());
}

TEST_F(AuthServiceTest, ARefreshThatCannotBeSavedGivesTheSessionUp)
{
    const auto disk = std::make_shared<test::FailingPreferences>();
    ScopedPreferences onDisk(disk);
    const std::shared_ptr<AuthService> signingIn = makeService(api);
    QStringList expired;
    signingIn->setSessionExpiredHook([&](const QString &message) { expired.append(message); });
    awaitTask(signingIn->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
    controlCall("expire-access-tokens");
    resetRecordings();

    // The refresh succeeds on the cloud but its tokens do not reach the disk, which still holds
    // the refresh token just spent: carrying on would lose the session at the next start.
    disk->failing = true;
    const auto call = test::start(api->get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::finish(call, 20000));
    if (const auto e = test::failureOf<ApiException>(call)) {
        EXPECT_EQ(e->message(), QStringLiteral("Session expired"));
    }
    EXPECT_EQ(received("/api/v1/auth/refresh").size(), 1u);
    EXPECT_TRUE(api->isSessionInvalidated());
    ASSERT_TRUE(test::waitUntil([&] { return !expired.isEmpty(); }, 20000)) << "signed out";
    EXPECT_EQ(received("/api/v1/users/me").size(), 1u) << "nothing repeated on a lost session";
}

TEST_F(AuthServiceTest, TheOnlineCheckFollowsTheAccount)
{
    const AuthUser user = signInOnline();
    std::vector<AuthUser> updates;
    QStringList expiries;
    service->setUserUpdatedHook([&](const AuthUser &u) { updates.push_back(u); });
    service->setSessionExpiredHook([&](const QString &m) { expiries << m; });

    // Same role and keys: only the verification time moves.
    clock->advanceMs(3600 * 1000);
    awaitTask(service->checkCurrentUserSessionOnline());
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(prefs->getString(verifiedKey(user)), json::toIso8601(clock->nowUtc()));

    // A new role arrives with its default keys, everywhere.
    Json role = Json::object();
    role["email"] = kEmail;
    role["role"] = "Manager";
    controlCall("users/role", role);
    awaitTask(service->checkCurrentUserSessionOnline());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].role(), UserRole::manager);
    EXPECT_EQ(updates[0].permissions(), AuthService::getPermissionsForRole(UserRole::manager));
    EXPECT_EQ(AuthUser::fromJson(prefs->getString(kUserJson).value()).role(), UserRole::manager);
    EXPECT_EQ(users->findByUsername(QString::fromLatin1(kEmail))->role(), UserRole::manager);

    // Switched off: signed out with its history entry, and no offline way back.
    Json off = Json::object();
    off["email"] = kEmail;
    off["active"] = false;
    controlCall("users/active", off);
    awaitTask(service->checkCurrentUserSessionOnline());
    const QString message
            = QStringLiteral("Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
    EXPECT_EQ(expiries, QStringList { message });
    EXPECT_EQ(service->getCurrentUser(), std::nullopt);
    EXPECT_EQ(service->getJwtToken(), std::nullopt);
    const Json entry = service->getLogoutHistory().at(0);
    EXPECT_EQ(entry["code"], "USER_DEACTIVATED");
    EXPECT_EQ(entry["reason"], message.toStdString());
    EXPECT_EQ(entry["userId"], user.id().toStdString());
    EXPECT_EQ(entry["userName"], "Ayşe Demir");
    EXPECT_TRUE(entry["details"].is_null());
    const auto offline = makeService(unreachableClient());
    EXPECT_EQ(
            refusalOf(offline->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
            QStringLiteral("Kullanıcı adı veya şifre hatalı."));

    // A 403 of the check ends the session with its own code.
    off["active"] = true;
    controlCall("users/active", off);
    signInOnline();
    script("/api/v1/users/me", 403, "");
    awaitTask(service->checkCurrentUserSessionOnline());
    EXPECT_EQ(service->getLastLogoutCode(), QStringLiteral("SERVER_REJECTED_403"));
    EXPECT_EQ(service->getCurrentUser(), std::nullopt);
}

TEST_F(AuthServiceTest, SignOutEndsTheSessionButKeepsTheOfflineCopy)
{
    const AuthUser user = signInOnline();
    const QString refresh = service->getRefreshToken().value();
    prefs->setString(AuthService::kLastLogoutDetailsKey, QStringLiteral("eski ayrıntı"));
    resetRecordings();

    awaitTask(service->logout(AuthService::kManualLogout,
                              QStringLiteral("Kullanıcı oturumu kapattı.")));
    EXPECT_EQ(service->getCurrentUser(), std::nullopt);
    EXPECT_EQ(service->getJwtToken(), std::nullopt);
    EXPECT_EQ(api->jwtToken(), std::nullopt);
    for (const QString &key : prefs->keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("sec_auth_")) || key == kUserJson) << key;
    EXPECT_FALSE(prefs->containsKey(AuthService::kLastLogoutDetailsKey));
    EXPECT_EQ(service->getLastLogoutCode(), AuthService::kManualLogout);
    EXPECT_TRUE(prefs->containsKey(verifiedKey(user)));
    EXPECT_TRUE(users->findByUsername(QString::fromLatin1(kEmail)));

    // The server heard of it without a bearer token, and the session is over there.
    const Json logout = received("/api/v1/auth/logout").at(0);
    EXPECT_EQ(bodyOf(logout)["refresh_token"], refresh.toStdString());
    for (const Json &header : logout["headers"])
        EXPECT_NE(header[0].get<QString>().toLower(), QStringLiteral("authorization"));
    Json body = Json::object();
    body["refresh_token"] = refresh;
    EXPECT_THROW(awaitTask(api->post(QStringLiteral("/auth/refresh"), body)), ApiException);

    // The history keeps the newest ten.
    for (int i = 1; i <= 11; ++i)
        service->recordLogoutReason(QStringLiteral("r%1").arg(i), AuthService::kManualLogout);
    const std::vector<Json> history = service->getLogoutHistory();
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front()["reason"], "r11");
    EXPECT_EQ(history.back()["reason"], "r2");
}

TEST_F(AuthServiceTest, AccountOperationsKeepLocalUsersAndTheSignInRecord)
{
    const auto refusal = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const auth::AuthException &e) {
            return e.message();
        }
        return QString();
    };
    AuthUser::Fields f;
    f.id = QStringLiteral("local-1");
    f.name = QStringLiteral("Zeynep");
    f.email = QStringLiteral("zeynep@example.com");
    f.username = QStringLiteral("zeynep");
    f.role = UserRole::cashier;
    const AuthUser zeynep(f);
    EXPECT_EQ(refusal([&] { service->createUser(zeynep, QString()); }),
              QStringLiteral("Şifre boş olamaz."));
    service->createUser(zeynep, QStringLiteral("Parola-123"), QStringLiteral("4321"));
    f.id = QStringLiteral("local-2");
    f.name = QStringLiteral("Ali");
    f.email = QStringLiteral("ali@example.com");
    f.username = QStringLiteral("ali");
    service->createUser(AuthUser(f), QStringLiteral("Parola-456"));
    std::vector<AuthUser> all = service->getUsers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name(), QStringLiteral("Ali"));
    EXPECT_TRUE(PasswordHashService::verifyPassword(QStringLiteral("4321"), all[1].pin().value()));

    service->updateUser(zeynep, QStringLiteral("Yeni-789"), QString());
    EXPECT_TRUE(PasswordHashService::verifyPassword(QStringLiteral("Yeni-789"),
                                                    users->getPasswordHash(zeynep.id()).value()));
    EXPECT_TRUE(PasswordHashService::verifyPassword(
            QStringLiteral("4321"), users->findByUsername(QStringLiteral("zeynep"))->pin().value()))
            << "an empty PIN keeps the stored one";
    service->deleteUser(QStringLiteral("local-2"));
    EXPECT_EQ(service->getUsers().size(), 1u);

    // Remembered sign-in: on by default, the user name only.
    EXPECT_TRUE(service->isRememberMeEnabled());
    service->saveRememberedCredentials(
            QStringLiteral(" zeynep "), QStringLiteral("Şifre-ğüş"), true);
    EXPECT_EQ(service->getRememberedUsername(), QStringLiteral("zeynep"));
    EXPECT_EQ(service->getRememberedPassword(), std::nullopt);
    for (const QString &key : prefs->keys())
        EXPECT_FALSE(
                prefs->getString(key).value_or(QString()).contains(QStringLiteral("Şifre-ğüş")));
    service->saveRememberedCredentials(QStringLiteral("zeynep"), QStringLiteral("x"), false);
    EXPECT_FALSE(service->isRememberMeEnabled());
    EXPECT_EQ(service->getRememberedUsername(), std::nullopt);

    // The last sign-out survives a restart; clearing it keeps the history.
    service->recordLogoutReason(QStringLiteral("Zorla"), AuthService::kApiSessionExpired);
    const QDateTime at = clock->nowUtc();
    auto restarted = makeService(api);
    EXPECT_EQ(restarted->getLastLogoutTime(), at);
    EXPECT_EQ(restarted->getLastLogoutReason(), QStringLiteral("Zorla"));
    restarted->clearLastLogoutReason();
    EXPECT_EQ(restarted->getLastLogoutReason(), std::nullopt);
    EXPECT_EQ(restarted->getLastLogoutCode(), std::nullopt);
    EXPECT_EQ(restarted->getLastLogoutDetails(), std::nullopt);
    EXPECT_EQ(restarted->getLastLogoutTime(), std::nullopt);
    EXPECT_EQ(restarted->getLogoutHistory().at(0)["reason"], "Zorla");
}

TEST_F(AuthServiceTest, PasswordChangeChecksLocallyBeforeTheServer)
{
    const AuthUser user = signInOnline();
    resetRecordings();
    const auto refusal = [&](const char *current, const char *next) {
        try {
            awaitTask(service->changePassword(
                    QString::fromUtf8(current), QString::fromUtf8(next), user.id()));
        } catch (const auth::AuthException &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(kPassword, "1234567"),
              QStringLiteral("Yeni şifre en az 8 karakter olmalıdır."));
    EXPECT_EQ(refusal("yanlış-şifre", "Yeni-Parola-2"), QStringLiteral("Mevcut şifre hatalı."));
    EXPECT_TRUE(received("/api/v1/auth/change-password").empty());

    EXPECT_EQ(refusal(kPassword, "Yeni-Parola-2"), QString());
    EXPECT_EQ(received("/api/v1/auth/change-password").size(), 1u);
    EXPECT_TRUE(PasswordHashService::verifyPassword(QStringLiteral("Yeni-Parola-2"),
                                                    users->getPasswordHash(user.id()).value()));
    awaitTask(service->logout(AuthService::kManualLogout, AuthService::kDefaultLogoutReason));
    EXPECT_EQ(
            awaitTask(service->login(QString::fromLatin1(kEmail), QStringLiteral("Yeni-Parola-2")))
                    .id(),
            user.id());
}

// A credential store that answers only after a while, as the Secret Service does on a machine
// where it has to be started first (or does not answer and times out).
// Answers a read only when the test says so.
class GatedSecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString) override
    {
        co_await answer.future();
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QByteArray) override { co_return; }

    Completer<void> answer;
};

// A start still waiting for the credential store when its preference store is replaced (the next
// screen or test installs another, and nothing else holds the first) finishes on the store it
// started with: the older plain token is still found and moved, instead of reading freed memory.
TEST_F(AuthServiceTest, AStartWaitingForTheCredentialStoreKeepsItsPreferenceStore)
{
    std::shared_ptr<AuthService> starting;
    std::optional<QCoro::Task<void>> opening;
    const auto store = std::make_shared<GatedSecretStore>();
    {
        auto own = std::make_shared<InMemoryPreferences>();
        own->setString(SecureTokenStorage::kRefreshToken, QStringLiteral("plain-refresh"));
        ScopedPreferences installed(own);
        starting = std::make_shared<AuthService>(
                users, hashes, unreachableClient(),
                AuthService::Options { .secretStore = store });
        opening.emplace(starting->initialize());
    }
    store->answer.complete();
    awaitTask(std::move(*opening));
    EXPECT_EQ(starting->getRefreshToken(), QStringLiteral("plain-refresh"));
    EXPECT_FALSE(prefs->containsKey(SecureTokenStorage::encryptedKey(
            SecureTokenStorage::kRefreshToken)))
            << "moved within the store it was read from, not the one installed now";
}

} // namespace
} // namespace korvane
