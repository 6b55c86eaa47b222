/*
 * Runs the accounts of the cloud double: registration, sign-in, token refresh, password recovery
 * and the caller's own record, plus hooks by which tests change users. A sign-in is a sessions
 * row, and access and refresh tokens hang on it, so marking the session revoked ends both at once.
 * Mail, recovery code and claimed request are three ways to a reset token, which resetPassword()
 * spends. Tokens and codes are stored as hashes and handed out in plain text when they are made.
 * Steps that belong together share a transaction, which a throw or early return rolls back.
 */
#include "account_api.h"

#include "api_error.h"
#include "cloud_database.h"
#include "company_api.h"
#include "credentials.h"
#include "test_control.h"

#include "platform/crypto/digest.h"
#include "platform/crypto/uuid.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane::cloud_double {
namespace {

// In seconds, like nowSeconds() and the expires_at columns: 15 minutes here and 30 days below.
constexpr std::int64_t AccessTokenSeconds = 15 * 60;
constexpr std::int64_t RefreshTokenSeconds = 30 * 24 * 3600;
// One hour, for reset tokens and also for the requests made by createRecoveryRequest().
constexpr std::int64_t ResetTokenSeconds = 60 * 60;
// Counted in UTF-16 units, as QString::size() does. WeakPasswordMessage spells out the 8, so the
// two have to change together.
constexpr qsizetype MinPasswordLength = 8;
constexpr int RecoveryCodeCount = 10;

const char *const DemoEmail = "demo@korvane.local";

const QString WeakPasswordMessage = QStringLiteral("Şifre en az 8 karakter olmalıdır.");

// UTF-8 here and in q(), so Turkish text survives the way through SQLite and JSON.
std::string s(const QString &text)
{
    return text.toStdString();
}

// A NULL column gives an empty text. Where the difference matters, as for the user name in
// userRecord(), the column is asked with isNull() first.
QString q(const SQLite::Column &column)
{
    return QString::fromStdString(column.getString());
}

// A new random token, stored by `sql` (token_hash, owner, expires_at) as its hash only.
QString storeNewSecret(CloudDatabase &database,
                       const char *sql,
                       const QString &owner,
                       std::int64_t expiresAt)
{
    // The plain token exists only in the return value. A token presented later is hashed again and
    // looked up by that hash, so secretHash() has to give the same result for the same text.
    const QString token = newToken();
    SQLite::Statement insert(database.db(), sql);
    insert.bind(1, s(secretHash(token)));
    insert.bind(2, s(owner));
    insert.bind(3, expiresAt);
    insert.exec();
    return token;
}

// Just a JSON true counts: a missing key, null, 1 or the text "true" is no consent.
bool acceptedConsent(const Json &body, const char *key)
{
    return body.contains(key) && body[key].is_boolean() && body[key].get<bool>();
}

} // namespace

AccountApi::AccountApi(CloudDatabase &database, CompanyApi &companies, TestControl &control)
    : m_database(database)
    , m_companies(companies)
    , m_control(control)
{ }

// --- registration and sign-in -----------------------------------------------------------------

HttpResponse AccountApi::registerCompany(const RequestContext &context)
{
    // What needs no database is checked first, so a bad request is refused before the transaction
    // opens.
    const Json &body = context.body;
    const QString companyName = requiredText(body, "company_name").trimmed();
    const QString name = requiredText(body, "name").trimmed();
    // Stored in lower case because findUser() lowers what was typed and compares it with this
    // column as it is. The password below is not trimmed, here or in login(), as spaces may belong
    // to it.
    const QString email = requiredText(body, "email").trimmed().toLower();
    const QString password = requiredText(body, "password");
    std::optional<QString> username = optionalText(body, "username");
    if (username)
        *username = username->trimmed();
    // A blank user name counts as none and ends up as NULL in the table.
    if (username && username->isEmpty())
        username.reset();
    if (password.size() < MinPasswordLength)
        throw ApiError(400, "WEAK_PASSWORD", WeakPasswordMessage);
    for (const char *consent : { "accept_terms", "accept_privacy", "accept_kvkk" }) {
        if (!acceptedConsent(body, consent))
            throw ApiError(400,
                           "CONSENT_REQUIRED",
                           "Üyelik koşulları, gizlilik politikası ve KVKK metni onaylanmalıdır.");
    }
    Json company = Json { { "name", s(companyName) },
                          { "owner_name", s(name) },
                          { "email", s(email) },
                          { "currency", "₺" } };
    for (const char *field : { "phone", "tax_number", "city", "district", "address" }) {
        if (const auto value = optionalText(body, field))
            company[field] = s(value->trimmed());
    }

    // Opened before the look-ups, so that the checks and the rows they protect form one unit and a
    // later throw rolls back what was written.
    SQLite::Transaction transaction(m_database.db());
    // findUser() matches addresses and user names alike, so an address that is already somebody's
    // user name is refused too. This keeps one login from meaning two accounts.
    if (findUser(email))
        throw ApiError(409, "EMAIL_TAKEN", "Bu e-posta adresi zaten kayıtlı.");
    if (username && findUser(*username))
        throw ApiError(409, "USERNAME_TAKEN", "Bu kullanıcı adı zaten kullanılıyor.");
    const NewOwner owner = createOwner(company, name, email, username, password);
    transaction.commit();

    // The codes are given out here and cannot be read again, since the table holds just their
    // hashes.
    Json codes = Json::array();
    for (const QString &code : owner.recoveryCodes)
        codes.push_back(s(code));
    return HttpResponse::json(201,
                              Json { { "message", "Hesabınız oluşturuldu." },
                                     { "email_verification_required", false },
                                     { "company_id", s(owner.companyId) },
                                     { "user_id", s(owner.userId) },
                                     { "recovery_codes", codes } });
}

// Writes the company, its first user with the role owner and the recovery codes, and returns the
// ids with the codes in plain text. It opens no transaction of its own: registerCompany() and
// seedDemo() hold one around it, so that a failure halfway does not leave a user with too few
// codes.
AccountApi::NewOwner AccountApi::createOwner(const Json &company,
                                             const QString &name,
                                             const QString &email,
                                             const std::optional<QString> &username,
                                             const QString &password)
{
    NewOwner owner;
    owner.companyId = m_companies.createCompany(company);
    owner.userId = crypto::uuidV4();
    SQLite::Statement user(m_database.db(),
                           "INSERT INTO users (id, company_id, name, email, username, "
                           "password_hash, role, is_active, created_at) "
                           "VALUES (?,?,?,?,?,?,'owner',1,?)");
    user.bind(1, s(owner.userId));
    user.bind(2, s(owner.companyId));
    user.bind(3, s(name));
    user.bind(4, s(email));
    // bind() with an index alone stores NULL, which keeps having no user name apart from an empty
    // one.
    if (username)
        user.bind(5, s(*username));
    else
        user.bind(5);
    user.bind(6, s(hashPassword(password)));
    user.bind(7, s(CloudDatabase::nowText()));
    user.exec();
    SQLite::Statement code(m_database.db(),
                           "INSERT INTO recovery_codes (user_id, code_hash) VALUES (?,?)");
    // Counts the codes kept and not the draws, so a repeated draw is thrown away and the list ends
    // with ten different ones.
    while (owner.recoveryCodes.size() < RecoveryCodeCount) {
        const QString text = newRecoveryCode();
        if (owner.recoveryCodes.contains(text))
            continue;
        // SQLite accepts new values only after the statement has been reset from its last run.
        code.reset();
        code.bind(1, s(owner.userId));
        // Hashed in the normalized form, which authorizeRecoveryCode() also applies to what the
        // user types. Changing one side alone would make the codes useless.
        code.bind(2, s(secretHash(normalizeRecoveryCode(text))));
        code.exec();
        owner.recoveryCodes.append(text);
    }
    return owner;
}

HttpResponse AccountApi::login(const RequestContext &context)
{
    const QString login = requiredText(context.body, "email");
    const QString password = requiredText(context.body, "password");
    const auto userId = findUser(login);
    // Three outcomes: empty for an unknown login or a wrong password, which get the same answer,
    // false for the right password of a deactivated user, and true for a sign-in. The deactivation
    // is thus told just to somebody who knows the password.
    std::optional<bool> active;
    if (userId) {
        SQLite::Statement query(m_database.db(),
                                "SELECT password_hash, is_active FROM users WHERE id = ?");
        query.bind(1, s(*userId));
        if (query.executeStep() && verifyPassword(password, q(query.getColumn(0))))
            active = query.getColumn(1).getInt() != 0;
    }
    if (!active)
        throw ApiError(401, "INVALID_CREDENTIALS", "E-posta veya şifre hatalı.");
    if (!*active)
        throw ApiError(403,
                       "USER_DEACTIVATED",
                       "Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
    // The session and its two tokens are stored together or not at all.
    SQLite::Transaction transaction(m_database.db());
    Json answer = issueTokens(newSession(*userId));
    transaction.commit();
    answer["user"] = userRecord(*userId);
    return HttpResponse::json(200, answer);
}

HttpResponse AccountApi::refresh(const RequestContext &context)
{
    const QString token = requiredText(context.body, "refresh_token");
    // One refresh token buys one new pair: reading it, marking it used and storing its successors
    // belong to one transaction.
    SQLite::Transaction transaction(m_database.db());
    SQLite::Statement query(m_database.db(),
                            "SELECT r.session_id, r.used, r.expires_at, s.revoked, u.is_active "
                            "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
                            "JOIN users u ON u.id = s.user_id WHERE r.token_hash = ?");
    query.bind(1, s(secretHash(token)));
    if (!query.executeStep())
        throw ApiError(401, "INVALID_REFRESH_TOKEN", "Oturum yenilenemedi.");
    const QString sessionId = q(query.getColumn(0));
    // A second use means that two holders have the token, so the session ends for both. After R1
    // was swapped for R2, sending R1 again makes R2 and the access tokens useless too. This stands
    // before the expiry check, so a used token ends the session even when it has expired.
    if (query.getColumn(1).getInt() != 0) {
        SQLite::Statement revoke(m_database.db(), "UPDATE sessions SET revoked = 1 WHERE id = ?");
        revoke.bind(1, s(sessionId));
        revoke.exec();
        // Committed before the throw, which would otherwise undo the revocation.
        transaction.commit();
        throw ApiError(
                401, "REFRESH_TOKEN_REUSED", "Oturum yenileme anahtarı daha önce kullanıldı.");
    }
    // A token is over in the very second of expires_at. authenticate() draws the line in the same
    // place by asking for expires_at > now.
    if (query.getColumn(2).getInt64() <= CloudDatabase::nowSeconds()
        || query.getColumn(3).getInt() != 0)
        throw ApiError(401, "INVALID_REFRESH_TOKEN", "Oturum yenilenemedi.");
    // Refused before the token is spent, so it still works if the user is activated again in time.
    if (query.getColumn(4).getInt() == 0)
        throw ApiError(403,
                       "USER_DEACTIVATED",
                       "Kullanıcı hesabı yönetici tarafından devre dışı bırakıldı.");
    // The new pair belongs to the same session. Access tokens issued to it earlier run on until
    // they expire.
    SQLite::Statement spend(m_database.db(),
                            "UPDATE refresh_tokens SET used = 1 WHERE token_hash = ?");
    spend.bind(1, s(secretHash(token)));
    spend.exec();
    const Json answer = issueTokens(sessionId);
    transaction.commit();
    return HttpResponse::json(200, answer);
}

HttpResponse AccountApi::logout(const RequestContext &context)
{
    // Ends the session the token belongs to, and its access tokens with it. With no token, or an
    // unknown one, no session changes and the answer is still a success, so signing out can be
    // repeated.
    if (const auto token = optionalText(context.body, "refresh_token")) {
        SQLite::Statement revoke(m_database.db(),
                                 "UPDATE sessions SET revoked = 1 WHERE id = "
                                 "(SELECT session_id FROM refresh_tokens WHERE token_hash = ?)");
        revoke.bind(1, s(secretHash(*token)));
        revoke.exec();
    }
    return HttpResponse::json(200, Json { { "success", true } });
}

std::optional<Session> AccountApi::authenticate(const QString &accessToken)
{
    // Finds the session, user and company behind an access token, or nothing when the token is
    // unknown, expired or of a revoked session. is_active is passed on and not filtered, so the
    // caller can tell a deactivated user from a bad token. Role and state are read anew on each
    // call, so changes to them reach tokens already given out.
    SQLite::Statement query(m_database.db(),
                            "SELECT s.id, u.id, u.company_id, u.role, u.is_active "
                            "FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
                            "JOIN users u ON u.id = s.user_id "
                            "WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked = 0");
    query.bind(1, s(secretHash(accessToken)));
    query.bind(2, CloudDatabase::nowSeconds());
    if (!query.executeStep())
        return std::nullopt;
    // Filled by position, and the first four are all texts, so a changed order in the SELECT would
    // still compile and mix up the ids.
    return Session { q(query.getColumn(0)),
                     q(query.getColumn(1)),
                     q(query.getColumn(2)),
                     q(query.getColumn(3)),
                     query.getColumn(4).getInt() != 0 };
}

// --- getting back in ---------------------------------------------------------------------------

HttpResponse AccountApi::forgotPassword(const RequestContext &context)
{
    const QString login = requiredText(context.body, "email").trimmed().toLower();
    // A deactivated user is passed over like an unknown one: no token is made and no mail is sent.
    if (const auto userId = findUser(login)) {
        SQLite::Statement query(m_database.db(),
                                "SELECT email FROM users WHERE id = ? AND is_active = 1");
        query.bind(1, s(*userId));
        if (query.executeStep()) {
            const QString token = issueResetToken(*userId);
            // Goes to the stored address, since the login may have been a user name. The token is
            // in the mail alone and not in the HTTP answer.
            m_control.sendMail(Json { { "to", query.getColumn(0).getString() },
                                      { "kind", "password_reset" },
                                      { "reset_token", s(token) },
                                      { "sent_at", s(CloudDatabase::nowText()) } });
        }
    }
    // The same answer whether or not the address is known, so nobody can probe for accounts.
    return HttpResponse::json(200,
                              Json { { "message",
                                       "Eğer bu e-posta adresiyle eşleşen bir hesap varsa, "
                                       "şifre sıfırlama bağlantısı gönderilmiştir." } });
}

HttpResponse AccountApi::authorizeRecoveryCode(const RequestContext &context)
{
    const Json &body = context.body;
    const QString identifier = requiredText(body, "identifier");
    const QString companyName = requiredText(body, "company_name").trimmed();
    const QString taxNumber = requiredText(body, "tax_number");
    const QString code = normalizeRecoveryCode(requiredText(body, "recovery_code"));
    // Built once and thrown at each step that fails, so the answer does not tell which of the
    // details was wrong.
    const ApiError refused(400, "RECOVERY_VERIFICATION_FAILED", "Bilgiler doğrulanamadı.");

    SQLite::Transaction transaction(m_database.db());
    const auto userId = findUser(identifier);
    if (!userId)
        throw refused;
    SQLite::Statement company(m_database.db(),
                              "SELECT c.name, c.tax_key FROM users u "
                              "JOIN companies c ON c.id = u.company_id "
                              "WHERE u.id = ? AND u.is_active = 1");
    company.bind(1, s(*userId));
    // The company name is compared without regard to case, and the tax number in its taxKey() form
    // against the stored key. This comes before the code is spent, so a typing error here does not
    // cost a code.
    if (!company.executeStep()
        || q(company.getColumn(0)).trimmed().compare(companyName, Qt::CaseInsensitive) != 0
        || q(company.getColumn(1)) != CompanyApi::taxKey(taxNumber))
        throw refused;
    // Check and spending are one statement. exec() returns the number of rows changed, and a code
    // that was used before has used_at set, changes 0 rows and is refused.
    SQLite::Statement spend(m_database.db(),
                            "UPDATE recovery_codes SET used_at = ? "
                            "WHERE user_id = ? AND code_hash = ? AND used_at IS NULL");
    spend.bind(1, s(CloudDatabase::nowText()));
    spend.bind(2, s(*userId));
    spend.bind(3, s(secretHash(code)));
    if (spend.exec() != 1)
        throw refused;
    const QString token = issueResetToken(*userId);
    transaction.commit();
    return HttpResponse::json(
            200, Json { { "reset_token", s(token) }, { "expires_in", ResetTokenSeconds } });
}

HttpResponse AccountApi::claimRecovery(const RequestContext &context)
{
    const QString requestId = requiredText(context.body, "request_id").trimmed();
    // Trimmed but not normalized: createRecoveryRequest() hashes the claim code just as it gives
    // it out, so it has to come back in the same letters.
    const QString claimCode = requiredText(context.body, "claim_code").trimmed();
    SQLite::Transaction transaction(m_database.db());
    SQLite::Statement query(m_database.db(),
                            "SELECT user_id, claim_hash FROM recovery_requests "
                            "WHERE request_id = ? AND used = 0 AND expires_at > ?");
    query.bind(1, s(requestId));
    query.bind(2, CloudDatabase::nowSeconds());
    // A row has to be stepped to before its columns can be read, so these conditions must keep
    // their order. The hashes are compared in constant time, so the duration does not tell how far
    // they agree.
    if (!query.executeStep()
        || !crypto::constantTimeEquals(q(query.getColumn(1)).toLatin1(),
                                       secretHash(claimCode).toLatin1()))
        throw ApiError(400, "RECOVERY_CLAIM_INVALID", "Talep veya kod geçersiz.");
    const QString userId = q(query.getColumn(0));
    // Marked used in the transaction that issues the reset token, so one request yields one token.
    SQLite::Statement spend(m_database.db(),
                            "UPDATE recovery_requests SET used = 1 WHERE request_id = ?");
    spend.bind(1, s(requestId));
    spend.exec();
    const QString token = issueResetToken(userId);
    transaction.commit();
    return HttpResponse::json(
            200, Json { { "reset_token", s(token) }, { "expires_in", ResetTokenSeconds } });
}

HttpResponse AccountApi::resetPassword(const RequestContext &context)
{
    const QString token = requiredText(context.body, "token");
    const QString password = requiredText(context.body, "newPassword");
    // The early returns below leave this uncommitted, and nothing has been written by then.
    SQLite::Transaction transaction(m_database.db());
    SQLite::Statement query(m_database.db(),
                            "SELECT user_id FROM reset_tokens "
                            "WHERE token_hash = ? AND used = 0 AND expires_at > ?");
    query.bind(1, s(secretHash(token)));
    query.bind(2, CloudDatabase::nowSeconds());
    // Refusals of a well-formed request are answers, with the reason for the screen to show.
    if (!query.executeStep())
        return HttpResponse::json(
                200,
                Json { { "success", false },
                       { "message", "Sıfırlama bağlantısı geçersiz veya süresi dolmuş." } });
    // Checked after the token but before it is spent, so a password that is too short costs
    // nothing and the same token works for the next try.
    if (password.size() < MinPasswordLength)
        return HttpResponse::json(
                200, Json { { "success", false }, { "message", s(WeakPasswordMessage) } });
    const QString userId = q(query.getColumn(0));
    SQLite::Statement spend(m_database.db(),
                            "UPDATE reset_tokens SET used = 1 WHERE token_hash = ?");
    spend.bind(1, s(secretHash(token)));
    spend.exec();
    setPassword(userId, password);
    // No session is exempt here, unlike in changePassword(), so every device has to sign in again.
    revokeSessions(userId, QString());
    transaction.commit();
    return HttpResponse::json(200,
                              Json { { "success", true }, { "message", "Şifreniz güncellendi." } });
}

HttpResponse AccountApi::changePassword(const RequestContext &context)
{
    const Session &caller = context.caller();
    const QString oldPassword = requiredText(context.body, "old_password");
    const QString newPassword = requiredText(context.body, "new_password");
    SQLite::Statement query(m_database.db(), "SELECT password_hash FROM users WHERE id = ?");
    query.bind(1, s(caller.userId));
    // Being signed in is not enough to change the password; the old one has to be known as well.
    if (!query.executeStep() || !verifyPassword(oldPassword, q(query.getColumn(0))))
        throw ApiError(400, "WRONG_PASSWORD", "Mevcut şifre hatalı.");
    if (newPassword.size() < MinPasswordLength)
        throw ApiError(400, "WEAK_PASSWORD", WeakPasswordMessage);
    SQLite::Transaction transaction(m_database.db());
    setPassword(caller.userId, newPassword);
    // Other sign-ins end with the old password; this one goes on.
    revokeSessions(caller.userId, caller.sessionId);
    transaction.commit();
    return HttpResponse::json(200, Json { { "success", true } });
}

// --- the caller's user record ------------------------------------------------------------------

HttpResponse AccountApi::me(const RequestContext &context)
{
    return HttpResponse::json(200, userRecord(context.caller().userId));
}

HttpResponse AccountApi::updateMe(const RequestContext &context)
{
    const QString userId = context.caller().userId;
    const QString name = requiredText(context.body, "name").trimmed();
    // The name is the one field changed here, and whatever else the body holds is ignored. The
    // answer is read back from the table, so it shows what was stored.
    SQLite::Statement update(m_database.db(), "UPDATE users SET name = ? WHERE id = ?");
    update.bind(1, s(name));
    update.bind(2, s(userId));
    update.exec();
    return HttpResponse::json(200, userRecord(userId));
}

// --- demo account and test control -------------------------------------------------------------

AccountApi::DemoAccount AccountApi::seedDemo()
{
    // The password is new on each call and leaves in the returned value, as the database gets just
    // its hash.
    DemoAccount demo { QString::fromLatin1(DemoEmail), newDemoPassword(), QString() };
    SQLite::Transaction transaction(m_database.db());
    // A demo account that already exists keeps its id and company, but gets the new password and
    // loses its sessions.
    if (const auto userId = findUser(demo.email)) {
        setPassword(*userId, demo.password);
        revokeSessions(*userId, QString());
        SQLite::Statement query(m_database.db(), "SELECT company_id FROM users WHERE id = ?");
        query.bind(1, s(*userId));
        // findUser() has just found this row in the same transaction, so the result is not looked
        // at.
        query.executeStep();
        demo.companyId = q(query.getColumn(0));
    } else {
        const Json company { { "name", "Korvane Demo Market" },
                             { "owner_name", "Demo Yetkili" },
                             { "email", DemoEmail },
                             { "phone", "0532 000 00 00" },
                             { "city", "İstanbul" },
                             { "district", "Kadıköy" },
                             { "currency", "₺" } };
        // Just the company id is kept of the new owner, so the recovery codes made along the way
        // are not handed out.
        demo.companyId = createOwner(company,
                                     QStringLiteral("Demo Yetkili"),
                                     demo.email,
                                     std::nullopt,
                                     demo.password)
                                 .companyId;
    }
    transaction.commit();
    return demo;
}

Json AccountApi::createRecoveryRequest(const QString &login)
{
    // Makes the pair that claimRecovery() accepts. Both parts are returned in plain text, while
    // the table keeps the claim code as a hash.
    const auto userId = findUser(login);
    if (!userId)
        throw ApiError(404, "USER_NOT_FOUND", "no such user");
    const QString requestId = QStringLiteral("prr-") + crypto::uuidV4();
    // Cut from a fresh recovery code: the first five characters go, then the hyphens, and at most
    // ten characters stay. It is not entered in recovery_codes, so it serves for the claim alone.
    const QString claimCode = newRecoveryCode().mid(5).remove(QLatin1Char('-')).left(10);
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO recovery_requests (request_id, user_id, claim_hash, "
                             "expires_at) VALUES (?,?,?,?)");
    insert.bind(1, s(requestId));
    insert.bind(2, s(*userId));
    insert.bind(3, s(secretHash(claimCode)));
    insert.bind(4, CloudDatabase::nowSeconds() + ResetTokenSeconds);
    insert.exec();
    return Json { { "request_id", s(requestId) }, { "claim_code", s(claimCode) } };
}

int AccountApi::expireAccessTokens()
{
    // Moves access tokens to a time that is over and leaves refresh tokens good, so clients have
    // to go through refresh(). Tokens already at 0 are skipped, so the returned number counts
    // those changed by this call, including any that had run out by themselves.
    SQLite::Statement update(m_database.db(),
                             "UPDATE access_tokens SET expires_at = 0 WHERE expires_at > 0");
    return update.exec();
}

void AccountApi::setUserActive(const QString &login, bool active)
{
    // Sessions and tokens are left alone. While the user is inactive, refresh() answers 403 and
    // authenticate() reports the state. Once activated again, the same tokens work until they
    // expire.
    const auto userId = findUser(login);
    if (!userId)
        throw ApiError(404, "USER_NOT_FOUND", "no such user");
    SQLite::Statement update(m_database.db(), "UPDATE users SET is_active = ? WHERE id = ?");
    update.bind(1, active ? 1 : 0);
    update.bind(2, s(*userId));
    update.exec();
}

void AccountApi::setUserRole(const QString &login, const QString &role)
{
    // The role is stored as given, without a check against a list. authenticate() reads it on each
    // call, so it applies from the next request on.
    const auto userId = findUser(login);
    if (!userId)
        throw ApiError(404, "USER_NOT_FOUND", "no such user");
    SQLite::Statement update(m_database.db(), "UPDATE users SET role = ? WHERE id = ?");
    update.bind(1, s(role));
    update.bind(2, s(*userId));
    update.exec();
}

void AccountApi::setUserPermissions(const QString &login, const QStringList &keys)
{
    const auto userId = findUser(login);
    if (!userId)
        throw ApiError(404, "USER_NOT_FOUND", "no such user");
    // Held in memory by user id, not in the database, and replaced as a whole. An empty list
    // differs from none: userRecord() then sends an empty permissions array instead of leaving the
    // key out.
    m_permissions.insert(*userId, keys);
}

// --- helpers -----------------------------------------------------------------------------------

std::optional<QString> AccountApi::findUser(const QString &login)
{
    // The sign-in field takes the e-mail address or the user name, in any case.
    SQLite::Statement query(m_database.db(),
                            "SELECT id FROM users WHERE email = ?1 OR lower(username) = ?1");
    // ?1 stands in the statement twice, so one bind serves both comparisons. Addresses are already
    // stored in lower case, while user names keep their case and are lowered in the query.
    query.bind(1, s(login.trimmed().toLower()));
    if (!query.executeStep())
        return std::nullopt;
    return q(query.getColumn(0));
}

QString AccountApi::newSession(const QString &userId)
{
    // Adds a session beside those the user already has, so several devices can be signed in at
    // once. The revoked flag is left to the column's default.
    const QString sessionId = crypto::uuidV4();
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO sessions (id, user_id, created_at) VALUES (?,?,?)");
    insert.bind(1, s(sessionId));
    insert.bind(2, s(userId));
    insert.bind(3, s(CloudDatabase::nowText()));
    insert.exec();
    return sessionId;
}

Json AccountApi::issueTokens(const QString &sessionId)
{
    // Taken once, so both lifetimes count from the same second: at 1000 the access token ends at
    // 1900 and the refresh token at 2593000. Callers hold the transaction that stores the two
    // together. expires_in in the answer speaks of the access token alone.
    const std::int64_t now = CloudDatabase::nowSeconds();
    const QString access = storeNewSecret(m_database,
                                          "INSERT INTO access_tokens (token_hash, session_id, "
                                          "expires_at) VALUES (?,?,?)",
                                          sessionId,
                                          now + AccessTokenSeconds);
    const QString refresh = storeNewSecret(m_database,
                                           "INSERT INTO refresh_tokens (token_hash, session_id, "
                                           "expires_at) VALUES (?,?,?)",
                                           sessionId,
                                           now + RefreshTokenSeconds);
    return Json { { "access_token", s(access) },
                  { "refresh_token", s(refresh) },
                  { "token_type", "Bearer" },
                  { "expires_in", AccessTokenSeconds } };
}

QString AccountApi::issueResetToken(const QString &userId)
{
    // Shared by forgotPassword(), authorizeRecoveryCode() and claimRecovery(). Reset tokens given
    // to the user earlier are not touched.
    return storeNewSecret(m_database,
                          "INSERT INTO reset_tokens (token_hash, user_id, expires_at) "
                          "VALUES (?,?,?)",
                          userId,
                          CloudDatabase::nowSeconds() + ResetTokenSeconds);
}

void AccountApi::setPassword(const QString &userId, const QString &password)
{
    // Neither checks the length nor ends any session; the callers take care of both where it
    // applies.
    SQLite::Statement update(m_database.db(), "UPDATE users SET password_hash = ? WHERE id = ?");
    update.bind(1, s(hashPassword(password)));
    update.bind(2, s(userId));
    update.exec();
}

void AccountApi::revokeSessions(const QString &userId, const QString &exceptSessionId)
{
    // Marks rows and deletes none. authenticate() and refresh() both look at the flag, so the
    // tokens stop working without being touched. The exempt id is how changePassword() keeps its
    // own session alive.
    SQLite::Statement update(m_database.db(),
                             "UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ?");
    update.bind(1, s(userId));
    update.bind(2, s(exceptSessionId));
    update.exec();
}

Json AccountApi::userRecord(const QString &userId)
{
    // Builds the user for the answers of login(), me() and updateMe(). Columns are read by
    // position, so 3 is the user name and 5 the role, and a change to the SELECT has to be carried
    // over below.
    SQLite::Statement query(m_database.db(),
                            "SELECT id, name, email, username, company_id, role, is_active, "
                            "created_at FROM users WHERE id = ?");
    query.bind(1, s(userId));
    if (!query.executeStep())
        throw ApiError(404, "USER_NOT_FOUND", "Kullanıcı bulunamadı.");
    const std::string role = query.getColumn(5).getString();
    Json user { { "id", query.getColumn(0).getString() },
                { "name", query.getColumn(1).getString() },
                { "email", query.getColumn(2).getString() },
                { "username", nullptr },
                { "company_id", query.getColumn(4).getString() },
                { "roles", Json::array({ role }) },
                { "role", role },
                { "is_active", query.getColumn(6).getInt() != 0 },
                { "created_at", query.getColumn(7).getString() } };
    // The user name is sent as null when there is none, whereas permissions is left out altogether
    // until setUserPermissions() has been called for the user.
    if (!query.getColumn(3).isNull())
        user["username"] = query.getColumn(3).getString();
    if (const auto keys = m_permissions.constFind(userId); keys != m_permissions.cend()) {
        Json list = Json::array();
        for (const QString &key : *keys)
            list.push_back(key.toStdString());
        user["permissions"] = std::move(list);
    }
    return user;
}

} // namespace korvane::cloud_double
