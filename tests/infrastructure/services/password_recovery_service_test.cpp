/*
 * Runs the three ways back into an account, a recovery code, a mailed link and an administrator's
 * claim, against a local cloud process. Each way ends in a reset token, which resetPassword then
 * exchanges for a new password. Setup registers a company and keeps one recovery code from the
 * reply, and a separate control client reads the mails and opens recovery requests that the
 * service itself does not expose. A last test runs without the cloud to see which calls throw and
 * which just answer with nothing.
 */
#include "infrastructure/auth/password_recovery_service.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// The recovery service against the loopback cloud, with one company whose owner can recover.
class PasswordRecoveryServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a cloud that did not start
        // is reported once with its own error text.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        const ApiResponse registered = awaitTask(control->post(
                QStringLiteral("/api/v1/auth/register"),
                test::ownerRegistration(
                        "kemal@example.com", "Eski-Parola-1", "Kemal Bakkal", "2222222222")));
        // The codes appear in the registration reply, so one is kept here for the test that spends
        // it.
        recoveryCode = QString::fromStdString(
                registered.json()["recovery_codes"][0].get<std::string>());
    }

    Json controlCall(const char *name, Json args = Json::object())
    {
        return awaitTask(control->post(QStringLiteral("/__control/") + QString::fromLatin1(name),
                                       std::move(args)))
                .json();
    }

    // Goes straight to the login endpoint, past the service under test. Any ApiException counts as
    // a failed sign-in whatever its cause; other exceptions escape and fail the test.
    bool signsIn(const char *password)
    {
        try {
            Json body = Json::object();
            body["email"] = "kemal@example.com";
            body["password"] = password;
            awaitTask(api->post(QStringLiteral("/auth/login"), std::move(body)));
            return true;
        } catch (const ApiException &) {
            return false;
        }
    }

    // Declaration order matters: both clients take their address from the cloud in their
    // initializers, and recovery takes api. Destruction runs in reverse, so the process outlives
    // its clients.
    test::CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    PasswordRecoveryService recovery { api };
    QString recoveryCode;
};

TEST_F(PasswordRecoveryServiceTest, RecoveryCodeWinsOneResetToken)
{
    // The e-mail and company name carry stray blanks that the registration did not have, so a
    // proof must still match with them. Only the code varies between calls.
    const auto proof = [&](const QString &code) {
        return PasswordRecoveryService::RecoveryCodeProof {
            QStringLiteral(" kemal@example.com "), QStringLiteral("Kemal Bakkal "),
            QStringLiteral("2222222222"), code
        };
    };
    // The wrong code comes first to show that a failed attempt does not use up the right one.
    EXPECT_EQ(awaitTask(recovery.authorizeWithRecoveryCode(
                      proof(QStringLiteral("KRVN-0000-0000-0000-0000")))),
              std::nullopt);
    const std::optional<QString> token
            = awaitTask(recovery.authorizeWithRecoveryCode(proof(recoveryCode)));
    ASSERT_TRUE(token && !token->isEmpty());
    EXPECT_EQ(awaitTask(recovery.authorizeWithRecoveryCode(proof(recoveryCode))), std::nullopt)
            << "a code is spent once";

    // A password that is turned down comes back as a result with a refusal text, not as an
    // exception, and leaves the token unspent: the next call succeeds with the same token.
    const auto weak = awaitTask(recovery.resetPassword(*token, QStringLiteral("kisa1")));
    EXPECT_FALSE(weak.done);
    EXPECT_FALSE(weak.refusal.isEmpty());
    const auto reset = awaitTask(recovery.resetPassword(*token, QStringLiteral("Yeni-Parola-22")));
    EXPECT_TRUE(reset.done) << reset.refusal.toStdString();
    EXPECT_TRUE(signsIn("Yeni-Parola-22"));
    const auto again = awaitTask(recovery.resetPassword(*token, QStringLiteral("Baska-Parola-33")));
    EXPECT_FALSE(again.done) << "a reset token is spent once";
    EXPECT_EQ(again.refusal.isEmpty(), false);
}

TEST_F(PasswordRecoveryServiceTest, MailedLinkAndAdministratorClaimBothReset)
{
    // The unknown address is asked first so that its answer can be compared with the one for the
    // registered address.
    const QString unknown = awaitTask(recovery.sendResetLink(QStringLiteral("yok@example.com")));
    const QString sent = awaitTask(recovery.sendResetLink(QStringLiteral("  KEMAL@Example.com ")));
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent, unknown) << "the answer never tells whether the address is known";
    const Json mails = controlCall("mails")["mails"];
    // Two links were requested but one mail exists, so the unknown address got none even though
    // its answer was the same.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["to"], "kemal@example.com") << "trimmed and lower case";
    EXPECT_TRUE(awaitTask(recovery.resetPassword(
                                  QString::fromStdString(mails[0]["reset_token"].get<std::string>()),
                                  QStringLiteral("Mektup-Parola-1")))
                        .done);

    const Json request = controlCall("recovery-request", Json { { "email", "kemal@example.com" } });
    const QString id = QString::fromStdString(request["request_id"].get<std::string>());
    // A wrong claim code yields no token but leaves the request open, as the right code is
    // accepted straight after.
    EXPECT_EQ(awaitTask(recovery.claimAdminRecovery(id, QStringLiteral("YANLIS"))), std::nullopt);
    const std::optional<QString> token = awaitTask(recovery.claimAdminRecovery(
            id, QString::fromStdString(request["claim_code"].get<std::string>())));
    ASSERT_TRUE(token);
    EXPECT_TRUE(awaitTask(recovery.resetPassword(*token, QStringLiteral("Yonetici-Parola-1"))).done);
    EXPECT_TRUE(signsIn("Yonetici-Parola-1"));
}

// Uses TEST without the fixture, so no cloud process is started; the client points at a loopback
// port where no answer is expected.
TEST(PasswordRecoveryServiceOfflineTest, AnUnreachableCloudFailsTheLinkAndTheResetButRefusesProofs)
{
    PasswordRecoveryService recovery(
            std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1")));
    EXPECT_ANY_THROW(awaitTask(recovery.sendResetLink(QStringLiteral("kemal@example.com"))));
    EXPECT_ANY_THROW(awaitTask(recovery.resetPassword(QStringLiteral("t"), QStringLiteral("p"))));
    // The claim turns the failed connection into an empty result, so its caller cannot tell an
    // unreachable cloud from a wrong code.
    EXPECT_EQ(awaitTask(recovery.claimAdminRecovery(QStringLiteral("r"), QStringLiteral("c"))),
              std::nullopt);
}

} // namespace
} // namespace korvane
