#include "cloud_double_client.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace korvane::test {
namespace {

using AccountsTest = CloudDoubleTest;

QByteArray storedBytes(const QString &folder)
{
    QByteArray all;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

TEST_F(AccountsTest, RegisterLoginRefreshRotationAndOwnRecord)
{
    const Reply registered = client->post(
            "/auth/register",
            registrationBody("Owner@Example.com", "Gizli-Parola-1", "ABC Market", "1234567890"));
    ASSERT_EQ(registered.status, 201) << registered.body.toStdString();
    const Json body = registered.json();
    ASSERT_EQ(body["recovery_codes"].size(), 10u);
    QSet<QString> distinct;
    for (const Json &code : body["recovery_codes"]) {
        EXPECT_TRUE(
                QRegularExpression("^KRVN(-[A-Z2-9]{4}){4}$").match(code.get<QString>()).hasMatch())
                << code;
        distinct.insert(code.get<QString>());
    }
    EXPECT_EQ(distinct.size(), 10);
    EXPECT_FALSE(body["email_verification_required"].get<bool>());

    const Reply wrong = client->post(
            "/auth/login",
            Json { { "email", "owner@example.com" }, { "password", "yanlis-parola" } });
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.code(), "INVALID_CREDENTIALS");

    // The sign-in screen lower-cases what was typed; the stored address was lower-cased too.
    const Account account = login("owner@example.com", "Gizli-Parola-1");
    EXPECT_EQ(account.companyId.toStdString(), body["company_id"].get<std::string>());

    const Reply me = client->get("/users/me");
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["email"], "owner@example.com");
    EXPECT_EQ(me.json()["roles"], Json::array({ "owner" }));
    EXPECT_EQ(me.json()["is_active"], true);
    EXPECT_EQ(client->patch("/users/me", Json { { "name", "Ayşe Demir" } }).json()["name"],
              "Ayşe Demir");

    // Each refresh spends its token and hands out a new pair.
    const Reply first = client->post(
            "/auth/refresh", Json { { "refresh_token", account.refreshToken.toStdString() } });
    ASSERT_EQ(first.status, 200);
    const QString secondRefresh = json::text(first.json(), "refresh_token");
    const QString secondAccess = json::text(first.json(), "access_token");
    EXPECT_NE(secondRefresh, account.refreshToken);
    client->token = secondAccess;
    EXPECT_EQ(client->get("/users/me").status, 200);

    // A spent refresh token presented again ends the whole session.
    const Reply reused = client->post(
            "/auth/refresh", Json { { "refresh_token", account.refreshToken.toStdString() } });
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(reused.code(), "REFRESH_TOKEN_REUSED");
    EXPECT_EQ(
            client->post("/auth/refresh", Json { { "refresh_token", secondRefresh.toStdString() } })
                    .status,
            401);
    EXPECT_EQ(client->get("/users/me").status, 401);

    // Nothing a caller could sign in with is stored in clear.
    const QByteArray stored = storedBytes(cloud().dataPath());
    for (const QString &secret :
         { QStringLiteral("Gizli-Parola-1"), account.accessToken, secondRefresh }) {
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << secret.toStdString();
    }
    EXPECT_FALSE(stored.contains(body["recovery_codes"][0].get<std::string>().c_str()));
}

TEST_F(AccountsTest, LogoutEndsTheSessionAndDeactivatedUsersOnlySeeThemselves)
{
    const Account account = registerAndLogin("kasa@example.com");
    client->token.clear(); // the program signs out without a bearer token
    EXPECT_EQ(client->post("/auth/logout",
                           Json { { "refresh_token", account.refreshToken.toStdString() } })
                      .status,
              200);
    EXPECT_EQ(client->post("/auth/refresh",
                           Json { { "refresh_token", account.refreshToken.toStdString() } })
                      .status,
              401);

    login(account.email, account.password);
    client->control("users/active", Json { { "email", "kasa@example.com" }, { "active", false } });
    const Reply me = client->get("/users/me");
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["is_active"], false);
    EXPECT_EQ(client->get("/company").status, 403);
    const Reply refused = client->post("/auth/login",
                                       Json { { "email", "kasa@example.com" },
                                              { "password", account.password.toStdString() } });
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.code(), "USER_DEACTIVATED");
}

TEST_F(AccountsTest, RecoveryCodeGivesOneResetAndIsSpent)
{
    const Account account = registerAndLogin("patron@example.com", "Yıldız Bakkal", "9876543210");
    client->token.clear();
    const auto authorize = [&](const char *companyName, const QString &code) {
        return client->post("/auth/recovery/authorize-code",
                            Json { { "identifier", "PATRON@example.com" },
                                   { "company_name", companyName },
                                   { "tax_number", "987 654 3210" },
                                   { "recovery_code", code.toLower().toStdString() } });
    };
    EXPECT_EQ(authorize("Başka Bakkal", account.recoveryCodes[0]).status, 400);
    const Reply authorized = authorize("yıldız bakkal", account.recoveryCodes[0]);
    ASSERT_EQ(authorized.status, 200) << authorized.body.toStdString();
    const std::string resetToken = authorized.json()["reset_token"].get<std::string>();
    EXPECT_EQ(authorize("Yıldız Bakkal", account.recoveryCodes[0]).code(),
              "RECOVERY_VERIFICATION_FAILED");

    const Reply weak = client->post("/auth/reset-password",
                                    Json { { "token", resetToken }, { "newPassword", "kisa1" } });
    EXPECT_EQ(weak.status, 200);
    EXPECT_EQ(weak.json()["success"], false);
    const Reply reset
            = client->post("/auth/reset-password",
                           Json { { "token", resetToken }, { "newPassword", "Yeni-Parola-22" } });
    EXPECT_EQ(reset.json()["success"], true) << reset.body.toStdString();
    EXPECT_EQ(client->post("/auth/reset-password",
                           Json { { "token", resetToken }, { "newPassword", "Baska-Parola-33" } })
                      .json()["success"],
              false);

    EXPECT_EQ(client->post("/auth/login",
                           Json { { "email", "patron@example.com" },
                                  { "password", account.password.toStdString() } })
                      .status,
              401);
    login("patron@example.com", "Yeni-Parola-22");
    // A reset ends the sessions that were open before it.
    client->token = account.accessToken;
    EXPECT_EQ(client->get("/users/me").status, 401);
}

TEST_F(AccountsTest, MailedLinkAndAdministratorClaimBothReset)
{
    registerAndLogin("mudur@example.com");
    client->token.clear();
    const std::string unchanged
            = client->post("/auth/forgot-password", Json { { "email", "yok@example.com" } })
                      .json()["message"]
                      .get<std::string>();
    const Reply mailed
            = client->post("/auth/forgot-password", Json { { "email", "mudur@example.com" } });
    ASSERT_EQ(mailed.status, 200);
    EXPECT_EQ(mailed.json()["message"], unchanged); // no probing for accounts
    const Json mails = client->control("mails")["mails"];
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["to"], "mudur@example.com");
    EXPECT_EQ(client->post("/auth/reset-password",
                           Json { { "token", mails[0]["reset_token"] },
                                  { "newPassword", "Mektup-Parola-1" } })
                      .json()["success"],
              true);
    login("mudur@example.com", "Mektup-Parola-1");

    client->token.clear();
    const Json request
            = client->control("recovery-request", Json { { "email", "mudur@example.com" } });
    EXPECT_EQ(client->post("/auth/recovery/claim",
                           Json { { "request_id", request["request_id"] },
                                  { "claim_code", "YANLIS" } })
                      .code(),
              "RECOVERY_CLAIM_INVALID");
    const Reply claimed = client->post("/auth/recovery/claim",
                                       Json { { "request_id", request["request_id"] },
                                              { "claim_code", request["claim_code"] } });
    ASSERT_EQ(claimed.status, 200) << claimed.body.toStdString();
    EXPECT_EQ(client->post("/auth/reset-password",
                           Json { { "token", claimed.json()["reset_token"] },
                                  { "newPassword", "Yonetici-Parola-1" } })
                      .json()["success"],
              true);
    login("mudur@example.com", "Yonetici-Parola-1");
}

TEST_F(AccountsTest, ChangePasswordKeepsThisSessionAndEndsTheOthers)
{
    const Account other = registerAndLogin("sahip@example.com");
    const Account current = login(other.email, other.password);
    const Reply wrongOld = client->post(
            "/auth/change-password",
            Json { { "old_password", "yanlis-parola" }, { "new_password", "Degisen-Parola-1" } });
    EXPECT_EQ(wrongOld.code(), "WRONG_PASSWORD");
    EXPECT_EQ(client->post("/auth/change-password",
                           Json { { "old_password", other.password.toStdString() },
                                  { "new_password", "Degisen-Parola-1" } })
                      .status,
              200);
    EXPECT_EQ(client->get("/users/me").status, 200);
    client->token = other.accessToken;
    EXPECT_EQ(client->get("/users/me").status, 401);
    login(other.email, "Degisen-Parola-1");
}

TEST_F(AccountsTest, RegistrationRefusesTakenAddressesAndMissingConsent)
{
    registerAndLogin("ilk@example.com", "İlk Market", "1111111111");
    Json body = registrationBody("ILK@example.com", "Gizli-Parola-1", "İkinci", "2222222222");
    EXPECT_EQ(client->post("/auth/register", body).code(), "EMAIL_TAKEN");
    body = registrationBody("ikinci@example.com", "Gizli-Parola-1", "İkinci", "111 111 1111");
    EXPECT_EQ(client->post("/auth/register", body).code(), "TAX_NUMBER_CONFLICT");
    body = registrationBody("ikinci@example.com", "Gizli-Parola-1", "İkinci", "2222222222");
    body["accept_kvkk"] = false;
    EXPECT_EQ(client->post("/auth/register", body).code(), "CONSENT_REQUIRED");
    body["accept_kvkk"] = true;
    body["password"] = "kisa";
    EXPECT_EQ(client->post("/auth/register", body).code(), "WEAK_PASSWORD");
}

} // namespace
} // namespace korvane::test
