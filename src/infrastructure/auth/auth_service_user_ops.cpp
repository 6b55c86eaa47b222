// The account operations of AuthService: local users for user management, the password change,
// the remembered sign-in and the record of why each session ended.

#include "infrastructure/auth/auth_service.h"

#include "domain/services/telemetry_service.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/security/secure_token_storage.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"

namespace korvane {

// Manages local accounts through the user repository, changes passwords locally and on the server,
// and keeps the sign-out record and remembered sign-in in the preference store. Passwords and PINs
// pass through the hash service before they reach the repository. The last sign-out lives both in
// m_lastLogout and under these keys; readers take memory first and fall back to the stored value,
// so writing and clearing must cover both. The history exists only in the preferences, as one JSON
// text that is read back and rewritten for each new entry.
const QString AuthService::kLastLogoutReasonKey = QStringLiteral("auth_last_logout_reason");
// Values already saved on a machine are found by these exact texts, so a renamed key makes the
// earlier value unreachable.
const QString AuthService::kLastLogoutCodeKey = QStringLiteral("auth_last_logout_code");
const QString AuthService::kLastLogoutTimeKey = QStringLiteral("auth_last_logout_time");
const QString AuthService::kLastLogoutDetailsKey = QStringLiteral("auth_last_logout_details");
const QString AuthService::kLogoutHistoryKey = QStringLiteral("auth_logout_history");
const QString AuthService::kRememberMeKey = QStringLiteral("auth_remember_me");
const QString AuthService::kRememberedUsernameKey = QStringLiteral("auth_remembered_username");

namespace {

const QString kChangePasswordPath = QStringLiteral("/auth/change-password");
const QString kEmptyPassword = QStringLiteral("Şifre boş olamaz.");
const QString kShortNewPassword = QStringLiteral("Yeni şifre en az 8 karakter olmalıdır.");
const QString kUserNotFound = QStringLiteral("Kullanıcı bulunamadı.");
const QString kWrongCurrentPassword = QStringLiteral("Mevcut şifre hatalı.");

// Missing and empty secrets both become nullopt, so an empty form field is never hashed as if it
// were a password or PIN.
std::optional<QString> hashIfGiven(const IHashService &hashes, const std::optional<QString> &secret)
{
    if (!secret || secret->isEmpty())
        return std::nullopt;
    return hashes.hashPassword(*secret);
}

// A missing text becomes JSON null rather than an empty string, so the key is present in every
// entry.
Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json();
}

} // namespace

// --- local users -----------------------------------------------------------------------------

std::vector<AuthUser> AuthService::getUsers()
{
    try {
        return m_users->findAll();
    } catch (const std::exception &) {
        // An empty result can therefore mean a failed read as well as an empty table; callers
        // cannot tell them apart.
        return {};
    }
}

void AuthService::createUser(const AuthUser &user,
                             const QString &password,
                             const std::optional<QString> &pin)
{
    if (password.isEmpty())
        throw auth::AuthException(kEmptyPassword);
    // An empty PIN counts as none here, whereas an empty password has already been refused.
    const std::optional<QString> pinHash = hashIfGiven(*m_hashes, pin);
    m_users->insertUser(
            user, m_hashes->hashPassword(password), user.username(), user.businessCode(), pinHash);
}

void AuthService::updateUser(const AuthUser &user,
                             const std::optional<QString> &newPassword,
                             const std::optional<QString> &newPin)
{
    // Only the two hashes are optional: with newPassword "" and newPin "1234", passwordHash is
    // nullopt and pinHash is set. The user name and business code are taken from the given user on
    // each call.
    m_users->updateUserFields(user,
                              { .passwordHash = hashIfGiven(*m_hashes, newPassword),
                                .username = user.username(),
                                .pinHash = hashIfGiven(*m_hashes, newPin),
                                .businessCode = user.businessCode() });
}

void AuthService::deleteUser(const QString &userId)
{
    m_users->delete_(userId);
}

QCoro::Task<void>
AuthService::changePassword(QString currentPassword, QString newPassword, QString userId)
{
    // The coroutine can be suspended while the server answers; this shared reference keeps the
    // service alive until the members are used again after the wait.
    const auto keepAlive = weak_from_this().lock();
    // size() counts UTF-16 units: seven letters are refused, eight pass. This runs before any
    // lookup or hashing.
    if (newPassword.size() < 8)
        throw auth::AuthException(kShortNewPassword);
    // The local check comes before the server: were the server asked first, a refusal here would
    // report a failure for a password the server had already changed.
    const std::optional<QString> stored = m_users->getPasswordHash(userId);
    if (!stored)
        throw auth::AuthException(kUserNotFound);
    if (!m_hashes->verifyPassword(currentPassword, *stored))
        throw auth::AuthException(kWrongCurrentPassword);
    // The server is asked only when the account is the signed-in one and an access token is
    // present. In other cases just the local hash changes.
    if (m_currentUser && m_currentUser->id() == userId && m_api->jwtToken()) {
        Json body = Json::object();
        body["old_password"] = currentPassword;
        body["new_password"] = newPassword;
        QCoro::Task<ApiResponse> sending = m_api->post(kChangePasswordPath, std::move(body));
        // A failed request throws here, before the local hash is replaced, so the old password
        // keeps matching the local copy.
        co_await sending;
    }
    m_users->updatePasswordHash(userId, m_hashes->hashPassword(newPassword));
}

// --- sign-out record -------------------------------------------------------------------------

void AuthService::recordLogoutReason(const QString &reason,
                                     const QString &code,
                                     const std::optional<QString> &details)
{
    // One clock reading serves the memory record, the stored time and the history entry, so all
    // three agree.
    const QDateTime now = Clock::instance().nowUtc();
    const QString time = json::toIso8601(now);
    // Memory is set before the preferences, so reason, code and time of this sign-out can be read
    // even when storing them fails. Each later step has its own try block, so a failure in one
    // does not skip the next.
    m_lastLogout = LogoutRecord { reason, code, details, now };
    try {
        prefs().setString(kLastLogoutReasonKey, reason);
        prefs().setString(kLastLogoutCodeKey, code);
        prefs().setString(kLastLogoutTimeKey, time);
        // Without the removal, getLastLogoutDetails() would fall back to the details of an earlier
        // sign-out.
        if (details)
            prefs().setString(kLastLogoutDetailsKey, *details);
        else
            prefs().remove(kLastLogoutDetailsKey);
    } catch (const std::exception &e) {
        TelemetryService::instance().logError(ErrorInfo(e),
                                              QString(),
                                              QStringLiteral("AuthService"),
                                              LogErrorOptions { .level = LogLevel::warning });
    }

    try {
        Json entry = Json::object();
        entry["reason"] = reason;
        entry["code"] = code;
        entry["time"] = time;
        entry["details"] = optionalText(details);
        // The user is read from m_currentUser, so this must be called before the session is
        // forgotten; otherwise the entry carries null for id and name.
        entry["userId"] = m_currentUser ? Json(m_currentUser->id()) : Json();
        entry["userName"] = m_currentUser ? Json(m_currentUser->name()) : Json();
        Json history = Json::array();
        history.push_back(std::move(entry));
        // The new entry is already in the list, so with ten stored entries the nine newest are
        // copied and the oldest drops out.
        for (const Json &older : getLogoutHistory()) {
            if (history.size() >= std::size_t(kLogoutHistoryLimit))
                break;
            history.push_back(older);
        }
        prefs().setString(kLogoutHistoryKey, QString::fromStdString(json::dump(history)));
    } catch (...) {
        qCWarning(lcAuth).noquote() << "Logout history not saved:" << currentErrorText();
    }

    try {
        Json data = Json::object();
        data["reason"] = reason;
        data["code"] = code;
        data["details"] = optionalText(details);
        data["user_id"] = m_currentUser ? Json(m_currentUser->id()) : Json();
        // A sign-out the user chose is reported as info; any other code is a warning.
        TelemetryService::instance().logStructured(QStringLiteral("auth_logout_recorded"),
                                                   code == kManualLogout ? LogLevel::info
                                                                         : LogLevel::warning,
                                                   data);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "Logout not reported:" << currentErrorText();
    }
}

std::vector<Json> AuthService::getLogoutHistory() const
{
    const QString stored = prefs().getString(kLogoutHistoryKey).value_or(QString());
    if (stored.isEmpty())
        return {};
    const std::optional<Json> list = json::parse(stored.toUtf8());
    if (!list || !list->is_array())
        return {};
    std::vector<Json> entries;
    for (const Json &entry : *list) {
        // One entry that is not an object discards the whole list, so callers can rely on objects
        // only. The next recordLogoutReason() then starts a fresh history with its single entry.
        if (!entry.is_object())
            return {};
        entries.push_back(entry);
    }
    return entries;
}

std::optional<QString> AuthService::getLastLogoutReason() const
{
    return m_lastLogout.reason ? m_lastLogout.reason : prefs().getString(kLastLogoutReasonKey);
}

std::optional<QString> AuthService::getLastLogoutCode() const
{
    return m_lastLogout.code ? m_lastLogout.code : prefs().getString(kLastLogoutCodeKey);
}

std::optional<QString> AuthService::getLastLogoutDetails() const
{
    return m_lastLogout.details ? m_lastLogout.details : prefs().getString(kLastLogoutDetailsKey);
}

std::optional<QDateTime> AuthService::getLastLogoutTime() const
{
    if (m_lastLogout.time)
        return m_lastLogout.time;
    const std::optional<QString> stored = prefs().getString(kLastLogoutTimeKey);
    return stored ? json::readDateTime(*stored) : std::nullopt;
}

void AuthService::clearLastLogoutReason()
{
    // Both places are emptied, because the getters would otherwise find the stored values again
    // once memory is blank.
    m_lastLogout = {};
    for (const QString &key :
         { kLastLogoutReasonKey, kLastLogoutCodeKey, kLastLogoutTimeKey, kLastLogoutDetailsKey })
        prefs().remove(key);
}

// --- remembered sign-in ----------------------------------------------------------------------

void AuthService::saveRememberedCredentials(const QString &username,
                                            const QString &password,
                                            bool remember)
{
    prefs().setBool(kRememberMeKey, remember);
    if (remember) {
        // Surrounding spaces are dropped, so " ali " is remembered as "ali".
        prefs().setString(kRememberedUsernameKey, username.trimmed());
        // m_tokens is tested directly because tokens() throws before initialize(); without a
        // storage the password step is skipped.
        if (m_tokens)
            m_tokens->saveToken(SecureTokenStorage::kRememberedPassword, password);
    } else {
        prefs().remove(kRememberedUsernameKey);
        if (m_tokens)
            m_tokens->deleteToken(SecureTokenStorage::kRememberedPassword);
    }
}

std::optional<QString> AuthService::getRememberedUsername() const
{
    return prefs().getString(kRememberedUsernameKey);
}

std::optional<QString> AuthService::getRememberedPassword()
{
    if (!m_tokens)
        return std::nullopt;
    std::optional<QString> password = m_tokens->loadToken(SecureTokenStorage::kRememberedPassword);
    // An empty stored value is reported as no password, so callers need only one check.
    if (password && password->isEmpty())
        return std::nullopt;
    return password;
}

bool AuthService::isRememberMeEnabled() const
{
    // Until a choice has been saved the option counts as switched on.
    return prefs().getBool(kRememberMeKey).value_or(true);
}

} // namespace korvane
