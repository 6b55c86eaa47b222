/*
 * Signs users in against the cloud, falling back on a locally stored password hash when the server
 * gives no usable answer, and keeps, refreshes and ends the resulting session. The session lives
 * in four places that have to agree: m_currentUser, the stored user copy, the token storage and
 * the API client's token. initialize() has to run first, as it opens the token storage and
 * restores the last user. An online sign-in refreshes the local hash and the verification time,
 * which later decide whether offline use is allowed. A session ended from outside goes through
 * triggerSessionExpired(), which logs out and then tells its hook.
 */
#include "infrastructure/auth/auth_service.h"

#include "domain/models/permission.h"
#include "domain/services/detached_task.h"
#include "domain/services/offline_sign_in_policy.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/security/secure_token_storage.h"
#include "platform/clock/clock.h"
#include "platform/errors/format_error.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"

#include <QDebug>

namespace korvane {

const QString AuthService::kUserJsonKey = QStringLiteral("auth_user_json");
// The user's id is appended to this prefix, so each account on the workstation has a verification
// time of its own.
const QString AuthService::kVerifiedAtPrefix = QStringLiteral("korvane_last_authz_verified_at_");
const QString AuthService::kLeaseDaysKey = QStringLiteral("offline_auth_lease_days");
const QString AuthService::kManualLogout = QStringLiteral("MANUAL_LOGOUT");
const QString AuthService::kApiSessionExpired = QStringLiteral("API_SESSION_EXPIRED");
const QString AuthService::kUserDeactivated = QStringLiteral("USER_DEACTIVATED");
const QString AuthService::kOfflineLeaseExpired = QStringLiteral("OFFLINE_LEASE_EXPIRED");
const QString AuthService::kDefaultLogoutReason
        = QStringLiteral("Kullanıcı isteğiyle çıkış yapıldı.");

namespace {

const QString kLoginPath = QStringLiteral("/auth/login");
const QString kRefreshPath = QStringLiteral("/auth/refresh");
const QString kLogoutPath = QStringLiteral("/auth/logout");
const QString kMePath = QStringLiteral("/users/me");
const QString kCompanyPath = QStringLiteral("/api/v1/company");

const QString kEmptyCredentials = QStringLiteral("Kullanıcı adı ve şifre boş olamaz.");
const QString kMissingCompany
        = QStringLiteral("Sunucu oturumunda şirket kimliği eksik. Giriş reddedildi.");
const QString kLoginFailed = QStringLiteral("Giriş başarısız.");
const QString kWrongCredentials = QStringLiteral("Kullanıcı adı veya şifre hatalı.");
const QString kRefreshUnreachable = QStringLiteral("Oturum yenileme sunucusuna ulaşılamıyor.");
const QString kDeactivated
        = QStringLiteral("Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
const QString kLeaseExpiredReason
        = QStringLiteral("7 günlük çevrimdışı kullanım süresi doldu. Güvenlik gereği yeniden "
                         "giriş yapılması gerekmektedir.");

void warn(const std::exception &error, const QString &context)
{
    TelemetryService::instance().logError(
            ErrorInfo(error), QString(), context, LogErrorOptions { .level = LogLevel::warning });
}

void debugLine(const QString &line)
{
    qCDebug(lcAuth).noquote() << line;
}

// A JSON value as text, as the server's fields are read: a text as it is, a number or a flag
// written out, anything else (absent, null, a list) empty.
QString textOf(const Json &value)
{
    // json::text reads a member of an object by its key, so a bare value is wrapped under a
    // throwaway key to get the same conversion.
    Json holder = Json::object();
    holder["v"] = value;
    return json::text(holder, "v");
}

// The server answers the refused request itself; only an answer that did not come (no
// connection, time-out) or a failure of the server lets the workstation fall back on its copy.
bool serverUnreachable(const ApiException &error)
{
    // No status, 408 and 503 lead to the offline sign-in; 401, 404 and 429 are answers of the
    // server and end the sign-in with its refusal.
    const std::optional<int> status = error.status();
    return !status || *status == 408 || *status >= 500;
}

// The role of a login or /users/me answer: the first of "roles", else "role", else cashier.
UserRole roleFromAnswer(const Json &user)
{
    const auto it = user.find("roles");
    // An empty list falls through to "role" just as an absent one does.
    if (it != user.end() && it->is_array() && !it->empty())
        return userRoleFromText(textOf(it->front()));
    const auto role = user.find("role");
    if (role != user.end() && !role->is_null())
        return userRoleFromText(textOf(*role));
    return UserRole::cashier;
}

QStringList permissionsFromAnswer(const Json &user, UserRole role)
{
    // An empty list is taken as it stands and leaves the user without permissions. The role's
    // defaults come in only when the field is absent or is not a list.
    const auto it = user.find("permissions");
    if (it == user.end() || !it->is_array())
        return AuthService::getPermissionsForRole(role);
    QStringList keys;
    for (const Json &key : *it)
        keys.append(textOf(key));
    return keys;
}

// What a 2xx sign-in answer must hold; anything less is a malformed answer.
struct OnlineSession
{
    QString accessToken;
    QString refreshToken;
    Json user;
    QString companyId;
};

QString requiredText(const Json &object, const char *key)
{
    // Stricter than textOf(): a number, a null or an empty text throws here, because a token has
    // to arrive as a real string.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<QString>().isEmpty())
        throw FormatError(QStringLiteral("sign-in answer lacks ") + QString::fromLatin1(key));
    return it->get<QString>();
}

OnlineSession readSession(const ApiResponse &answer)
{
    // The type of the exception steers login(): a missing company is an AuthException and ends the
    // sign-in, while a FormatError is only logged and leads on to the offline sign-in.
    const std::optional<Json> data = json::parse(answer.body().toUtf8());
    if (!data || !data->is_object())
        throw FormatError(QStringLiteral("sign-in answer is not a JSON object"));
    OnlineSession session;
    session.accessToken = requiredText(*data, "access_token");
    session.refreshToken = requiredText(*data, "refresh_token");
    const auto user = data->find("user");
    if (user == data->end() || !user->is_object())
        throw FormatError(QStringLiteral("sign-in answer lacks the user"));
    session.user = *user;
    session.companyId = textOf(user->value("company_id", Json())).trimmed();
    if (session.companyId.isEmpty())
        throw auth::AuthException(kMissingCompany);
    if (textOf(user->value("id", Json())).isEmpty())
        throw FormatError(QStringLiteral("sign-in answer lacks the user id"));
    return session;
}

AuthUser userFromSession(const OnlineSession &session, const QString &typedText)
{
    const Json &answer = session.user;
    AuthUser::Fields f;
    f.id = textOf(answer.value("id", Json()));
    f.name = textOf(answer.value("name", Json()));
    f.companyId = session.companyId;
    f.email = textOf(answer.value("email", Json()));
    // When the server names no username, the typed text is used unless it holds an @: a typed
    // "kasa1" becomes the username, while an e-mail address leaves the field as it was.
    const QString username = textOf(answer.value("username", Json())).trimmed();
    if (!username.isEmpty())
        f.username = username;
    else if (!typedText.contains(QLatin1Char('@')))
        f.username = typedText;
    f.role = roleFromAnswer(answer);
    // Needs the role found just above, whose defaults stand in for a missing permission list.
    f.permissions = permissionsFromAnswer(answer, f.role);
    f.createdAt = json::readDateTime(answer.value("created_at", Json()))
                          .value_or(Clock::instance().now());
    return AuthUser(std::move(f));
}

} // namespace

AuthService::AuthService(std::shared_ptr<IUserRepository> users,
                         std::shared_ptr<IHashService> hashes,
                         std::shared_ptr<ApiClient> api,
                         Options options)
    : m_users(std::move(users))
    , m_hashes(std::move(hashes))
    , m_api(std::move(api))
    , m_options(std::move(options))
{ }

AuthService::~AuthService() = default;

Preferences &AuthService::prefs() const
{
    // Until initialize() has set m_prefs, the process-wide instance is used.
    return m_prefs ? *m_prefs : Preferences::instance();
}

QCoro::Task<void> AuthService::initialize()
{
    // Holds the service alive while the coroutine is suspended, here and in the other coroutines
    // below. The lock is empty when no shared_ptr owns the service; its owner then has to outlast
    // the wait.
    const auto keepAlive = weak_from_this().lock();
    m_prefs = Preferences::shared();
    SecureTokenStorage::Options storage;
    storage.secretStore = m_options.secretStore;
    // Held by this frame too: a second start replaces m_tokens while this one waits.
    const auto tokens = std::make_shared<SecureTokenStorage>(m_prefs, std::move(storage));
    m_tokens = tokens;
    // The task gets a name before it is awaited, here and in the awaits below, because g++ 12
    // destroys temporaries inside a co_await twice.
    QCoro::Task<void> opening = tokens->initialize();
    co_await opening;

    // Read before loadStoredUser(), which may record a newer logout reason when it finds the lease
    // expired.
    m_lastLogout.reason = prefs().getString(kLastLogoutReasonKey);
    m_lastLogout.code = prefs().getString(kLastLogoutCodeKey);
    m_lastLogout.details = prefs().getString(kLastLogoutDetailsKey);
    const std::optional<QString> time = prefs().getString(kLastLogoutTimeKey);
    m_lastLogout.time = time ? json::readDateTime(*time) : std::nullopt;

    loadStoredUser();
    // A token that cannot be read counts as none, so the start goes on with the restored user but
    // without access to the cloud.
    try {
        m_api->setJwtToken(m_tokens->getJwtToken());
    } catch (const std::exception &e) {
        warn(e, QString::fromLatin1("AuthService"));
        m_api->setJwtToken(std::nullopt);
    }
    // Passed as a weak reference: the service already owns the client through a shared_ptr, and a
    // strong one back would keep both alive for good.
    m_api->setTokenProvider(weak_from_this());
}

SecureTokenStorage &AuthService::tokens() const
{
    // Callers here are about to write tokens and need an open storage; the two token getters below
    // answer none instead of throwing.
    if (!m_tokens)
        throw StateError(QStringLiteral("AuthService is used before initialize()"));
    return *m_tokens;
}

std::optional<AuthUser> AuthService::getCurrentUser()
{
    // With nobody signed in, each call tries the stored copy again, which may find the lease
    // expired and clear the stored session. Once a user is held in memory, the lease is not
    // checked here.
    if (!m_currentUser)
        loadStoredUser();
    return m_currentUser;
}

std::optional<QDateTime> AuthService::verifiedAt(const QString &userId) const
{
    const std::optional<QString> text = prefs().getString(kVerifiedAtPrefix + userId);
    return text ? json::readDateTime(*text) : std::nullopt;
}

void AuthService::markVerifiedNow(const QString &userId)
{
    // Written in UTC, so a change of the workstation's time zone does not shift the moment from
    // which the lease is counted.
    prefs().setString(kVerifiedAtPrefix + userId, json::toIso8601(Clock::instance().nowUtc()));
}

void AuthService::writeUserCopy(const AuthUser &user)
{
    prefs().setString(kUserJsonKey, user.toJson());
}

void AuthService::loadStoredUser()
{
    const std::optional<QString> stored = prefs().getString(kUserJsonKey);
    // Without a stored copy m_currentUser stays as it is.
    if (!stored)
        return;
    try {
        AuthUser user = AuthUser::fromJson(*stored);
        const std::optional<QDateTime> verified = verifiedAt(user.id());
        // The length of the lease can be set in the preferences; the policy's default applies when
        // no value is stored.
        const int leaseDays = int(
                prefs().getInt(kLeaseDaysKey).value_or(OfflineSignInPolicy::kDefaultLeaseDays));
        // A copy never verified online, or verified "in the future" of a clock set back, has no
        // lease to stand on: it needs a new sign-in as much as an expired one does.
        if (!OfflineSignInPolicy::leaseHolds(verified, leaseDays, Clock::instance().now())) {
            debugLine(QStringLiteral("Offline lease expired for user ") + user.id());
            const QString last = verified
                    ? verified->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                    : QStringLiteral("yok");
            // Recorded before the session is cleared, so the reason is kept even if clearing
            // fails. The details hold the last verification in local time, or "yok" when there was
            // none.
            recordLogoutReason(kLeaseExpiredReason,
                               kOfflineLeaseExpired,
                               QStringLiteral("Son çevrimiçi doğrulama: ") + last
                                       + QStringLiteral(", İzin verilen süre: ")
                                       + QString::number(leaseDays) + QStringLiteral(" gün"));
            clearStoredSession();
            return;
        }
        m_currentUser = std::move(user);
    } catch (const std::exception &e) {
        // The user stays signed out, and the copy is removed so that the next start does not
        // stumble over the same text. A failure to remove it is only logged, since it must not
        // stop the start.
        warn(e, QStringLiteral("AuthService"));
        m_currentUser.reset();
        try {
            prefs().remove(kUserJsonKey);
        } catch (...) {
            qCWarning(lcAuth).noquote()
                    << "Unreadable user copy not removed:" << currentErrorText();
        }
    }
}

void AuthService::clearStoredSession()
{
    // The stored parts go first and the ones in memory last, so an exception from a store leaves
    // the client's token and m_currentUser in place; logout() drops both itself in that case.
    prefs().remove(kUserJsonKey);
    if (m_tokens)
        m_tokens->clearAll();
    m_api->setJwtToken(std::nullopt);
    m_currentUser.reset();
}

void AuthService::onLoginSuccess(const AuthUser &user)
{
    // Both kinds of sign-in end here. The verification time is left alone on purpose: an offline
    // sign-in must not extend the lease, so login() renews it separately after the server's
    // answer.
    m_currentUser = user;
    writeUserCopy(user);
}

std::optional<QString> AuthService::getJwtToken() const
{
    return m_tokens ? m_tokens->getJwtToken() : std::nullopt;
}

std::optional<QString> AuthService::getRefreshToken() const
{
    return m_tokens ? m_tokens->getRefreshToken() : std::nullopt;
}

QStringList AuthService::getPermissionsForRole(UserRole role)
{
    return defaultPermissionKeysForRole(role);
}

// --- sign-in ---------------------------------------------------------------------------------

QCoro::Task<AuthUser> AuthService::login(QString userText, QString password)
{
    const auto keepAlive = weak_from_this().lock();
    // Spaces around the user text are dropped, but the password is kept exactly as typed.
    const QString typed = userText.trimmed();
    if (typed.isEmpty() || password.isEmpty())
        throw auth::AuthException(kEmptyCredentials);

    Json body = Json::object();
    // Lower-cased for the server only; the offline lookup and the username fallback get the text
    // with its letter case as typed.
    body["email"] = typed.toLower();
    body["password"] = password;
    // At most one of the two is set. An answer is read as a session, an ApiException may be a
    // refusal, and when neither is set the request failed in some other way and the offline
    // sign-in follows.
    std::optional<ApiResponse> answer;
    std::optional<ApiException> failure;
    try {
        QCoro::Task<ApiResponse> sending = m_api->post(kLoginPath, std::move(body));
        answer.emplace(co_await sending);
    } catch (const ApiException &e) {
        failure.emplace(e);
    } catch (const std::exception &e) {
        warn(e, QString::fromLatin1("AuthService"));
    }

    if (answer) {
        std::optional<OnlineSession> session;
        try {
            session = readSession(*answer);
        } catch (const auth::AuthException &) {
            // A session without a company is refused outright; falling back on the local copy
            // would let the user in after all.
            throw;
        } catch (const std::exception &e) {
            warn(e, QString::fromLatin1("AuthService"));
        }
        if (session) {
            try {
                tokens().saveToken(SecureTokenStorage::kJwtToken, session->accessToken);
                tokens().saveToken(SecureTokenStorage::kRefreshToken, session->refreshToken);
            } catch (const TokenStorageError &e) {
                // A fresh session lost at the next start costs a sign-in, nothing more; for
                // this run it works from memory.
                warn(e, QString::fromLatin1("AuthService"));
            }
            // Set even when the tokens could not be saved, since requests of this run take their
            // token from the client.
            m_api->setJwtToken(session->accessToken);
            const AuthUser user = userFromSession(*session, typed);
            keepLocalCopy(user, password);
            onLoginSuccess(user);
            // Starts the offline lease again. Without this time the next start would treat the
            // stored copy as never verified and clear it.
            markVerifiedNow(user.id());
            // Awaited, so what the hook prepares (the installation's activation) is there for
            // the first sync cycle after the sign-in.
            if (m_signedInOnlineHook) {
                // The sign-in is complete by now, so a failing hook is logged and does not undo
                // it.
                try {
                    QCoro::Task<void> preparing = m_signedInOnlineHook(user);
                    co_await preparing;
                } catch (...) {
                    qCInfo(lcAuth).noquote() << "After online sign-in:" << currentErrorText();
                }
            }
            // Runs on its own, so the caller does not wait for the company record.
            runDetached(fetchCompanyProfile(), QStringLiteral("AuthService.fetchCompanyProfile"));
            co_return user;
        }
    } else if (failure && !serverUnreachable(*failure)) {
        const int status = failure->status().value_or(0);
        // Only these two statuses cast doubt on the password or the account. A 429, for example,
        // is also a refusal but leaves the local hash usable.
        if (status == 401 || status == 403)
            forgetStalePassword(typed, password);
        throw refusalOf(*failure);
    }
    // Reached without an answer, after a 408 or a 5xx, and after an answer that could not be read
    // as a session.
    co_return offlineLogin(typed, password);
}

void AuthService::keepLocalCopy(const AuthUser &user, const QString &password)
{
    // Offline sign-ins are later checked against this fresh hash. The two writes below are caught
    // one by one, so the sign-in lock is cleared even when saving the user failed.
    const QString hash = m_hashes->hashPassword(password);
    try {
        m_users->saveOnlineUser(user, hash);
    } catch (const std::exception &e) {
        warn(e, QStringLiteral("AuthService"));
    }
    // The server has just vouched for the password: earlier wrong guesses no longer count.
    try {
        m_users->saveSignInLock(user.id(), SignInLock {});
    } catch (...) {
        qCWarning(lcAuth).noquote() << "Sign-in lock not cleared:" << currentErrorText();
    }
}

auth::AuthException AuthService::refusalOf(const ApiException &error) const
{
    // For this status the exception's own message is shown and the body is not looked at.
    if (error.status() == 426)
        return auth::AuthException(error.message());
    const QString body = error.body().value_or(QString());
    if (body.trimmed().isEmpty())
        return auth::AuthException(kLoginFailed);
    const std::optional<Json> data = json::parse(body.toUtf8());
    // Logs why the body could not be used and falls back on the general message, so the user still
    // gets a refusal.
    const auto unreadable = [&](const QString &why) {
        warn(FormatError(QStringLiteral("sign-in refusal: ") + why), QStringLiteral("AuthService"));
        return auth::AuthException(kLoginFailed);
    };
    if (!data)
        return unreadable(QStringLiteral("body is not JSON"));
    // A body that is a bare null is an empty answer, not a malformed one, so no warning is logged.
    if (data->is_null())
        return auth::AuthException(kLoginFailed);
    if (!data->is_object())
        return unreadable(QStringLiteral("body is not an object"));
    const auto message = data->find("message");
    // A null message counts as absent and the nested one is tried: {"error":{"message":"X"}} gives
    // X. A message of another type, as in {"message":5}, ends the search with the general text.
    if (message != data->end() && !message->is_null()) {
        if (!message->is_string())
            return unreadable(QStringLiteral("message is not a text"));
        return auth::AuthException(message->get<QString>());
    }
    const auto inner = data->find("error");
    if (inner != data->end() && inner->is_object()) {
        const auto innerMessage = inner->find("message");
        if (innerMessage != inner->end() && !innerMessage->is_null()) {
            if (!innerMessage->is_string())
                return unreadable(QStringLiteral("error.message is not a text"));
            return auth::AuthException(innerMessage->get<QString>());
        }
    }
    return auth::AuthException(kLoginFailed);
}

void AuthService::forgetStalePassword(const QString &userText, const QString &password)
{
    // The server refused a password that the local copy would still accept: it was changed or
    // reset elsewhere, or the account was switched off. The copy must not let it in offline.
    try {
        const std::optional<AuthUser> local = m_users->findByUsername(userText);
        if (!local)
            return;
        const std::optional<QString> hash = m_users->getPasswordHash(local->id());
        // Only the very password the server refused is withdrawn. A mistyped one does not match
        // the hash, so the copy still opens with the right password.
        if (hash && m_hashes->verifyPassword(password, *hash)) {
            // An empty hash marks the password as withdrawn: offlineLogin() accepts none for it
            // until an online sign-in stores a new one.
            m_users->updatePasswordHash(local->id(), QString());
            debugLine(QStringLiteral("Local password of user ") + local->id()
                      + QStringLiteral(" withdrawn after the server refused it"));
        }
    } catch (const std::exception &e) {
        warn(e, QStringLiteral("AuthService"));
    }
}

AuthUser AuthService::offlineLogin(const QString &userText, const QString &password)
{
    // An unknown user, a wrong password and a failing database all end in the same message at the
    // bottom; only the lock and the policy's refusals have their own.
    try {
        const std::optional<AuthUser> user = m_users->findByUsername(userText);
        if (user) {
            // Taken once, so the lock, the lease and the count of failures are judged by the same
            // moment.
            const QDateTime now = Clock::instance().now();
            const SignInLock lock = m_users->getSignInLock(user->id());
            // Checked before the password, so during a lock even the right one is refused, and an
            // attempt made meanwhile is not counted as a failure.
            if (OfflineSignInPolicy::isLocked(lock, now))
                throw auth::AuthException(OfflineSignInPolicy::lockedMessage());
            const std::optional<QString> hash = m_users->getPasswordHash(user->id());
            if (hash && !hash->isEmpty() && m_hashes->verifyPassword(password, *hash)) {
                // Asked only after the password has matched, so someone who does not know it
                // learns nothing about the lease, and a refusal here does not count as a wrong
                // guess.
                if (const std::optional<QString> refusal
                    = OfflineSignInPolicy::offlineSignInRefusal(
                            verifiedAt(user->id()), m_users->getLastLogin(user->id()), now))
                    throw auth::AuthException(*refusal);
                // Skips the write when there is no earlier failure to forget.
                if (lock != SignInLock {})
                    m_users->saveSignInLock(user->id(), SignInLock {});
                onLoginSuccess(*user);
                // The plain password is needed for a new hash and is at hand only during a
                // sign-in, so an old format is replaced now.
                if (m_hashes->isLegacyHash(*hash))
                    rehashPassword(user->id(), password);
                // Comes after the policy check, which has to see the previous sign-in's time and
                // not this one.
                m_users->updateLastLogin(user->id());
                return *user;
            }
            // A missing or withdrawn hash counts as a failure just like a wrong password. The new
            // state builds on the lock read above.
            m_users->saveSignInLock(user->id(), OfflineSignInPolicy::afterFailure(lock, now));
        }
    } catch (const auth::AuthException &) {
        // Keeps the lock and lease messages from being caught below and replaced by the one for
        // wrong credentials.
        throw;
    } catch (const std::exception &e) {
        warn(e, QStringLiteral("AuthService"));
    }
    throw auth::AuthException(kWrongCredentials);
}

void AuthService::rehashPassword(const QString &userId, const QString &password)
{
    try {
        // If this fails the old hash stays valid, and the next offline sign-in tries again.
        m_users->updatePasswordHash(userId, m_hashes->hashPassword(password));
    } catch (...) {
        qCWarning(lcAuth).noquote() << "Password hash not renewed:" << currentErrorText();
    }
}

// --- sign-out --------------------------------------------------------------------------------

QCoro::Task<void> AuthService::logout(QString code, QString reason)
{
    const auto keepAlive = weak_from_this().lock();
    recordLogoutReason(reason, code);
    // Fetched before the session is cleared, which deletes it from the storage; the request below
    // still needs it.
    const std::optional<QString> refresh = getRefreshToken();
    // Forget the session before the server hears of it: a slow or dead server cannot keep the
    // workstation signed in, and a sign-in made meanwhile is not undone afterwards.
    try {
        clearStoredSession();
    } catch (const std::exception &e) {
        // Clearing stopped part way, so the parts in memory are dropped here and the user is
        // signed out for this run at least.
        warn(e, QString::fromLatin1("AuthService"));
        m_currentUser.reset();
        m_api->setJwtToken(std::nullopt);
    }
    if (refresh && !refresh->isEmpty()) {
        Json body = Json::object();
        // The client's access token is already gone, so the session to end is named by this
        // refresh token.
        body["refresh_token"] = *refresh;
        try {
            QCoro::Task<ApiResponse> sending = m_api->post(kLogoutPath, std::move(body));
            co_await sending;
        } catch (...) {
            // The local sign-out stands; the cloud lets the refresh token lapse by itself.
            qCInfo(lcAuth).noquote() << "Logout not sent to the cloud:" << currentErrorText();
        }
    }
}

QCoro::Task<void> AuthService::triggerSessionExpired(QString message, QString code)
{
    const auto keepAlive = weak_from_this().lock();
    // The code is moved but the message is copied, because the hook below still needs it.
    QCoro::Task<void> ending = logout(std::move(code), message);
    co_await ending;
    // Called once logout() is through, including its request to the cloud, so the hook does not
    // run while the old session is still in place.
    if (m_sessionExpiredHook)
        m_sessionExpiredHook(message);
}

void AuthService::onSessionInvalidated(QString message)
{
    // The caller gets control back without waiting for the logout, which may take as long as the
    // server does.
    runDetached(triggerSessionExpired(std::move(message), kApiSessionExpired),
                QStringLiteral("AuthService.onSessionInvalidated"));
}

// --- tokens ----------------------------------------------------------------------------------

QCoro::Task<bool> AuthService::refreshToken()
{
    const auto keepAlive = weak_from_this().lock();
    // A call made during a refresh waits for its result instead of sending the same refresh token
    // again: two requests failing together cause one refresh.
    if (m_pendingRefresh) {
        QCoro::Task<bool> sharing = m_pendingRefresh->future();
        co_return co_await sharing;
    }
    Completer<bool> pending;
    // Nothing may suspend between the check above and this line, or a second call could slip
    // through and start its own refresh.
    m_pendingRefresh = pending;
    std::exception_ptr failure;
    bool refreshed = false;
    try {
        QCoro::Task<bool> refreshing = performRefreshToken();
        refreshed = co_await refreshing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reset before the waiters are told, after success and failure alike, so one that asks again
    // starts a new refresh and does not join the finished one. The local completer still reaches
    // those already waiting.
    m_pendingRefresh.reset();
    if (failure) {
        pending.completeError(failure);
        std::rethrow_exception(failure);
    }
    pending.complete(refreshed);
    co_return refreshed;
}

QCoro::Task<bool> AuthService::performRefreshToken()
{
    // Three outcomes: true means new tokens are in use, false that there is no refresh token or
    // the server refused it, and an exception that the matter is undecided or the new tokens could
    // not be stored.
    const std::optional<QString> stored = getRefreshToken();
    if (!stored || stored->isEmpty())
        co_return false;
    Json body = Json::object();
    body["refresh_token"] = *stored;
    bool refused = false;
    try {
        QCoro::Task<ApiResponse> sending = m_api->post(kRefreshPath, std::move(body));
        const ApiResponse answer = co_await sending;
        const std::optional<Json> data = json::parse(answer.body().toUtf8());
        if (!data || !data->is_object())
            throw FormatError(QString::fromLatin1("refresh answer is not a JSON object"));
        // Both tokens are read before either is saved, so an answer lacking one replaces nothing.
        const QString access = requiredText(*data, "access_token");
        const QString refresh = requiredText(*data, "refresh_token");
        tokens().saveToken(SecureTokenStorage::kJwtToken, access);
        tokens().saveToken(SecureTokenStorage::kRefreshToken, refresh);
        m_api->setJwtToken(access);
        co_return true;
    } catch (const ApiException &e) {
        const int status = e.status().value_or(0);
        // Only these statuses mean that the refresh token itself was turned down. Others, such as
        // a 500 or no status at all, are passed on as they came.
        if (status != 400 && status != 401 && status != 403)
            throw;
        refused = true;
    } catch (const TokenStorageError &) {
        // The old refresh token on disk is spent now: the client gives the session up.
        throw;
    } catch (const std::exception &e) {
        warn(e, QString::fromLatin1("AuthService.refreshToken (offline/network)"));
    }
    if (refused)
        co_return false;
    // Reached when the answer was malformed or the request failed outside the API's own errors. It
    // is reported as a server failure, because returning false would claim a refusal that was not
    // given.
    throw ApiException(kRefreshUnreachable, 503);
}

// --- the account online ----------------------------------------------------------------------

QCoro::Task<void> AuthService::fetchCompanyProfile()
{
    const auto keepAlive = weak_from_this().lock();
    // Without a hook nobody takes the record, and without a token there is no session to ask with.
    if (!m_companyProfileHook || !m_api->jwtToken())
        co_return;
    std::optional<Json> record;
    try {
        QCoro::Task<ApiResponse> asking = m_api->get(kCompanyPath);
        const ApiResponse answer = co_await asking;
        Json data = answer.json();
        // The record comes bare or wrapped in "company" / "data".
        for (const char *wrapper : { "company", "data" }) {
            if (data.is_object() && data.contains(wrapper) && data[wrapper].is_object()) {
                // Copied out first, because the inner object lives inside the value that this
                // assignment replaces.
                data = Json(data[wrapper]);
                break;
            }
        }
        if (data.is_object())
            record = std::move(data);
    } catch (...) {
        qCInfo(lcAuth).noquote() << "Company profile not fetched:" << currentErrorText();
    }
    // The hook is looked at again, as it may have been taken away during the request.
    if (!record || !m_companyProfileHook)
        co_return;
    try {
        QCoro::Task<void> handing = m_companyProfileHook(std::move(*record));
        co_await handing;
    } catch (...) {
        qCInfo(lcAuth).noquote() << "Company profile not taken over:" << currentErrorText();
    }
}

QCoro::Task<void> AuthService::checkCurrentUserSessionOnline()
{
    const auto keepAlive = weak_from_this().lock();
    if (!m_currentUser || !m_api->jwtToken())
        co_return;
    // The outcome is noted here and acted on after the try, because C++ allows no co_await inside
    // a catch block.
    std::optional<int> rejectedStatus;
    bool deactivated = false;
    try {
        QCoro::Task<ApiResponse> asking = m_api->get(kMePath);
        const ApiResponse answer = co_await asking;
        // A logout during the request may have emptied m_currentUser; the answer then belongs to a
        // session that is over.
        if (answer.statusCode() != 200 || !m_currentUser)
            co_return;
        const AuthUser current = *m_currentUser;
        // A 200 renews the offline lease whatever the body holds.
        markVerifiedNow(current.id());
        const Json data = answer.json();
        if (!data.is_object())
            co_return;
        const auto active = data.find("is_active");
        // Only an explicit false switches the account off; a missing field or one of another type
        // is read as active.
        if (active != data.end() && active->is_boolean() && !active->get<bool>()) {
            deactivateLocally(current);
            deactivated = true;
        } else {
            const UserRole role = roleFromAnswer(data);
            const QStringList keys = permissionsFromAnswer(data, role);
            // The lists are compared in order, so the same permissions in another order count as a
            // change. When nothing differs, no copy is written and the hook is not called.
            if (role != current.role() || keys != current.permissions()) {
                AuthUser::Changes changes;
                changes.role = role;
                changes.permissions = keys;
                const AuthUser updated = current.copyWith(changes);
                m_currentUser = updated;
                writeUserCopy(updated);
                publishUserUpdate(updated);
            }
        }
    } catch (const ApiException &e) {
        // Only a 403 ends the session here. Any other API error, such as a 500 or a lost
        // connection, leaves the user signed in.
        if (e.status() == 403)
            rejectedStatus = 403;
    } catch (...) {
        qCInfo(lcAuth).noquote() << "Profile not refreshed from the cloud:" << currentErrorText();
    }

    if (deactivated) {
        QCoro::Task<void> ending = triggerSessionExpired(kDeactivated, kUserDeactivated);
        co_await ending;
    } else if (rejectedStatus) {
        // The status becomes part of the logout code as well, giving SERVER_REJECTED_403.
        const QString status = QString::number(*rejectedStatus);
        QCoro::Task<void> ending = triggerSessionExpired(
                QString::fromUtf8("Sunucu oturumu yetkilendirilemedi (HTTP ") + status
                        + QString::fromUtf8("). Lütfen tekrar giriş yapın."),
                QString::fromLatin1("SERVER_REJECTED_") + status);
        co_await ending;
    }
}

void AuthService::deactivateLocally(const AuthUser &user)
{
    // Otherwise the switched-off account would still open offline on this workstation.
    try {
        m_users->updateUserFields(user, { .isActive = false });
    } catch (const std::exception &e) {
        warn(e, QStringLiteral("AuthService"));
    }
}

void AuthService::publishUserUpdate(const AuthUser &user)
{
    // A failed database update is only logged, so the hook still hears of the user now held in
    // memory.
    try {
        m_users->updateUserFields(user);
    } catch (const std::exception &e) {
        debugLine(QStringLiteral("Local SQLite user update error: ") + QString::fromUtf8(e.what()));
    }
    if (m_userUpdatedHook)
        m_userUpdatedHook(user);
}

QCoro::Task<void> AuthService::updateProfileName(QString name)
{
    const auto keepAlive = weak_from_this().lock();
    const QString trimmed = name.trimmed();
    // A blank name is ignored, as is a call with nobody signed in.
    if (trimmed.isEmpty() || !m_currentUser)
        co_return;
    if (m_api->jwtToken()) {
        Json body = Json::object();
        body["name"] = trimmed;
        // Best effort: the local name below changes whether or not the server took the new one.
        try {
            QCoro::Task<ApiResponse> sending
                    = m_api->send(QString::fromLatin1("PATCH"), kMePath, std::move(body));
            const ApiResponse answer = co_await sending;
            debugLine(QString::fromUtf8("Profile name updated on server: ")
                      + QString::number(answer.statusCode()));
        } catch (const std::exception &e) {
            debugLine(QString::fromUtf8("Remote name update failed: ")
                      + QString::fromUtf8(e.what()));
        }
    }
    // The user may have signed out during the request.
    if (!m_currentUser)
        co_return;
    AuthUser::Changes changes;
    changes.name = trimmed;
    // Built from the user as it is now, not as it was before the request, so a role or permission
    // change that arrived meanwhile is kept.
    const AuthUser updated = m_currentUser->copyWith(changes);
    m_currentUser = updated;
    try {
        writeUserCopy(updated);
    } catch (const std::exception &e) {
        // The new name then holds in memory for this run, and the database and the hook still get
        // it.
        warn(e, QString::fromLatin1("AuthService"));
    }
    publishUserUpdate(updated);
}

} // namespace korvane
