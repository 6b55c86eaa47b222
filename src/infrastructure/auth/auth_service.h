#pragma once

#include "domain/models/auth_user.h"
#include "domain/repositories/i_user_repository.h"
#include "domain/services/i_hash_service.h"
#include "infrastructure/auth/auth_exception.h"
#include "infrastructure/network/api_token_provider.h"
#include "infrastructure/security/secret_store.h"
#include "platform/async/completer.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class ApiClient;
class ApiException;
class Preferences;
class SecureTokenStorage;

// Signs users in against the cloud account service and, when that service cannot be reached,
// against the copies of their accounts in the local `users` table; keeps the signed-in user (in
// memory and as a copy in the preference store), restores it at start-up within the offline lease,
// refreshes the cloud tokens one refresh at a time, checks the account online, signs out and
// records why. The account operations around the sign-in (local users, password change,
// remembered sign-in, the sign-out record) are implemented in auth_service_user_ops.cpp.
//
// The offline way in is narrow on purpose: only when the service did not answer at all, timed out
// or failed itself (5xx); any refusal of the server stands. The local password is then limited by
// OfflineSignInPolicy (days since the last online verification, a clock set back, repeated wrong
// passwords). A local copy whose password the server has just refused is stale and loses its
// offline password; an account the server reports switched off is switched off locally too.
//
// Must be owned by a std::shared_ptr: the API client holds it weakly as its token provider.
// All calls run on the GUI thread; initialize() runs before anything else.
class AuthService
    : public ApiTokenProvider
    , public std::enable_shared_from_this<AuthService>
{
public:
    // Preference keys of the signed-in state.
    static const QString kUserJsonKey; // "auth_user_json"
    static const QString kVerifiedAtPrefix; // "korvane_last_authz_verified_at_" + user id
    static const QString kLeaseDaysKey; // "offline_auth_lease_days"
    // Preference keys of the sign-out record and the remembered sign-in.
    static const QString kLastLogoutReasonKey; // "auth_last_logout_reason"
    static const QString kLastLogoutCodeKey; // "auth_last_logout_code"
    static const QString kLastLogoutTimeKey; // "auth_last_logout_time"
    static const QString kLastLogoutDetailsKey; // "auth_last_logout_details"
    static const QString kLogoutHistoryKey; // "auth_logout_history"
    static const QString kRememberMeKey; // "auth_remember_me"
    static const QString kRememberedUsernameKey; // "auth_remembered_username"
    static constexpr int kLogoutHistoryLimit = 10;

    // Codes of the sign-out record.
    static const QString kManualLogout; // "MANUAL_LOGOUT"
    static const QString kApiSessionExpired; // "API_SESSION_EXPIRED"
    static const QString kUserDeactivated; // "USER_DEACTIVATED"
    static const QString kOfflineLeaseExpired; // "OFFLINE_LEASE_EXPIRED"
    static const QString kDefaultLogoutReason; // "Kullanıcı isteğiyle çıkış yapıldı."

    struct Options
    {
        // The credential store that seals the tokens; none keeps them in the file form only.
        std::shared_ptr<SecretStore> secretStore;
    };

    using SessionExpiredHook = std::function<void(const QString &message)>;
    using UserUpdatedHook = std::function<void(const AuthUser &user)>;
    // Takes the signed-in company's record as the cloud delivers it.
    using CompanyProfileHook = std::function<QCoro::Task<void>(Json record)>;
    // Runs after every online sign-in, before login() returns; its failure is logged.
    using SignedInOnlineHook = std::function<QCoro::Task<void>(AuthUser user)>;

    AuthService(std::shared_ptr<IUserRepository> users,
                std::shared_ptr<IHashService> hashes,
                std::shared_ptr<ApiClient> api,
                Options options = {});
    ~AuthService() override;

    // Opens the process-wide preference store and the token storage over it, reads the last
    // sign-out record, restores the stored sign-in, gives the API client the stored access token
    // and makes this service its token provider.
    QCoro::Task<void> initialize();

    // The signed-in user; restores the stored one first when none is in memory.
    std::optional<AuthUser> getCurrentUser();

    // `userText` is a user name, an e-mail address or a display name. Throws auth::AuthException.
    QCoro::Task<AuthUser> login(QString userText, QString password);

    // Records the sign-out, ends the server session (best effort) and forgets the session here.
    // The users row and the verification time stay, so the user can sign in offline later.
    QCoro::Task<void> logout(QString code, QString reason);

    // A sign-out nobody chose: logout, then the session-expired hook with the message.
    QCoro::Task<void> triggerSessionExpired(QString message, QString code);

    // One refresh at a time: callers arriving while one runs share its result. True when new
    // tokens were obtained; fails only with ApiException.
    QCoro::Task<bool> refreshToken() override;
    void onSessionInvalidated(QString message) override;

    // Asks the server for the signed-in account: moves the verification time, ends a switched-off
    // account's session and takes over a changed role or key list. Never fails.
    QCoro::Task<void> checkCurrentUserSessionOnline();

    // Fetches the signed-in company's record and hands it to the company-profile hook. Runs
    // after an online sign-in (started, not awaited) and after the start-up session check.
    // Never fails: an unreachable service or an odd answer leaves a console note.
    QCoro::Task<void> fetchCompanyProfile();

    // Renames the signed-in user on the server (best effort) and here. Never fails.
    QCoro::Task<void> updateProfileName(QString name);

    std::optional<QString> getJwtToken() const;
    std::optional<QString> getRefreshToken() const;

    // The default key list of a role, used when the server sends none.
    static QStringList getPermissionsForRole(UserRole role);

    void setSessionExpiredHook(SessionExpiredHook hook) { m_sessionExpiredHook = std::move(hook); }
    void setUserUpdatedHook(UserUpdatedHook hook) { m_userUpdatedHook = std::move(hook); }
    void setCompanyProfileHook(CompanyProfileHook hook) { m_companyProfileHook = std::move(hook); }
    void setSignedInOnlineHook(SignedInOnlineHook hook) { m_signedInOnlineHook = std::move(hook); }

    // --- account operations ------------------------------------------------------------------

    // Every local user by name; any failure gives an empty list.
    std::vector<AuthUser> getUsers();
    // Throws auth::AuthException for an empty password; repository failures reach the caller.
    void createUser(const AuthUser &user,
                    const QString &password,
                    const std::optional<QString> &pin = std::nullopt);
    // Values not given (or empty) keep what is stored.
    void updateUser(const AuthUser &user,
                    const std::optional<QString> &newPassword = std::nullopt,
                    const std::optional<QString> &newPin = std::nullopt);
    void deleteUser(const QString &userId);

    // Checks the current password against the local copy first, then (for the signed-in user
    // with a session) has the server change it, then stores the new hash, so a refusal at any
    // step leaves both sides as they were. Throws auth::AuthException or ApiException.
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword, QString userId);

    // Never fails: the history and telemetry steps are best effort.
    void recordLogoutReason(const QString &reason,
                            const QString &code,
                            const std::optional<QString> &details = std::nullopt);
    // Newest first, each {"reason", "code", "time", "details", "userId", "userName"}.
    std::vector<Json> getLogoutHistory() const;
    std::optional<QString> getLastLogoutReason() const;
    std::optional<QString> getLastLogoutCode() const;
    std::optional<QString> getLastLogoutDetails() const;
    std::optional<QDateTime> getLastLogoutTime() const;
    // The history stays.
    void clearLastLogoutReason();

    // The password is handed to the token storage, which keeps no sign-in password (see
    // SecureTokenStorage); only the flag and the user name are remembered.
    void saveRememberedCredentials(const QString &username, const QString &password, bool remember);
    std::optional<QString> getRememberedUsername() const;
    std::optional<QString> getRememberedPassword();
    bool isRememberMeEnabled() const;

private:
    struct LogoutRecord
    {
        std::optional<QString> reason;
        std::optional<QString> code;
        std::optional<QString> details;
        std::optional<QDateTime> time;
    };

    Preferences &prefs() const;
    // Throws StateError before initialize().
    SecureTokenStorage &tokens() const;
    void loadStoredUser();
    void clearStoredSession();
    void onLoginSuccess(const AuthUser &user);
    void writeUserCopy(const AuthUser &user);
    void markVerifiedNow(const QString &userId);
    std::optional<QDateTime> verifiedAt(const QString &userId) const;
    void keepLocalCopy(const AuthUser &user, const QString &password);
    auth::AuthException refusalOf(const ApiException &error) const;
    void forgetStalePassword(const QString &userText, const QString &password);
    AuthUser offlineLogin(const QString &userText, const QString &password);
    void deactivateLocally(const AuthUser &user);
    void rehashPassword(const QString &userId, const QString &password);
    QCoro::Task<bool> performRefreshToken();
    void publishUserUpdate(const AuthUser &user);

    std::shared_ptr<IUserRepository> m_users;
    std::shared_ptr<IHashService> m_hashes;
    std::shared_ptr<ApiClient> m_api;
    Options m_options;
    // Shared, not borrowed from the installed store: a start that waits for the credential
    // store must still find its store when it resumes, even after another was installed.
    std::shared_ptr<Preferences> m_prefs;
    std::shared_ptr<SecureTokenStorage> m_tokens;
    std::optional<AuthUser> m_currentUser;
    std::optional<Completer<bool>> m_pendingRefresh;
    LogoutRecord m_lastLogout;
    SessionExpiredHook m_sessionExpiredHook;
    CompanyProfileHook m_companyProfileHook;
    SignedInOnlineHook m_signedInOnlineHook;
    UserUpdatedHook m_userUpdatedHook;
};

} // namespace korvane
