#pragma once

#include "http.h"
#include "request_context.h"

#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::cloud_double {

class CloudDatabase;
class CompanyApi;
class TestControl;

// Accounts: registration of a company with its owner and ten recovery codes, sign-in with
// rotating refresh tokens, sign-out, the three ways back in after a lost password, the
// password change and the caller's own user record.
//
// A session is one sign-in. Each refresh spends its refresh token and gives a new pair in the
// same session; presenting a spent refresh token again ends the whole session, since only a
// stolen copy would be presented twice.
class AccountApi
{
public:
    AccountApi(CloudDatabase &database, CompanyApi &companies, TestControl &control);

    HttpResponse registerCompany(const RequestContext &context);
    HttpResponse login(const RequestContext &context);
    HttpResponse refresh(const RequestContext &context);
    HttpResponse logout(const RequestContext &context);
    HttpResponse forgotPassword(const RequestContext &context);
    HttpResponse authorizeRecoveryCode(const RequestContext &context);
    HttpResponse claimRecovery(const RequestContext &context);
    HttpResponse resetPassword(const RequestContext &context);
    HttpResponse changePassword(const RequestContext &context);
    HttpResponse me(const RequestContext &context);
    HttpResponse updateMe(const RequestContext &context);

    // The session of a live access token; nullopt for an unknown, expired or revoked one.
    std::optional<Session> authenticate(const QString &accessToken);

    struct DemoAccount
    {
        QString email;
        QString password;
        QString companyId;
    };
    // Creates the demo company and owner, or gives the existing owner a new password.
    DemoAccount seedDemo();

    // Test control: an administrator-issued recovery request for the user, as
    // {request_id, claim_code}; every access token expired; a user switched off or on; a user
    // given another role, or a permission list of its own sent with the user record (what an
    // administrator does on the service's side; without one the record carries none).
    Json createRecoveryRequest(const QString &login);
    int expireAccessTokens();
    void setUserActive(const QString &login, bool active);
    void setUserRole(const QString &login, const QString &role);
    void setUserPermissions(const QString &login, const QStringList &keys);

private:
    struct NewOwner
    {
        QString companyId;
        QString userId;
        QStringList recoveryCodes;
    };
    NewOwner createOwner(const Json &company,
                         const QString &name,
                         const QString &email,
                         const std::optional<QString> &username,
                         const QString &password);
    std::optional<QString> findUser(const QString &login);
    QString newSession(const QString &userId);
    Json issueTokens(const QString &sessionId);
    QString issueResetToken(const QString &userId);
    void setPassword(const QString &userId, const QString &password);
    void revokeSessions(const QString &userId, const QString &exceptSessionId);
    Json userRecord(const QString &userId);

    CloudDatabase &m_database;
    CompanyApi &m_companies;
    TestControl &m_control;
    // By user id; kept in memory only, as tests set it.
    QHash<QString, QStringList> m_permissions;
};

} // namespace korvane::cloud_double
