/*
 * Turns passwords into self-describing hash strings and checks passwords against them.
 * Verification derives a key again with the salt, count and key length read from the stored text,
 * so rows written with other settings keep working.
 */
#include "domain/services/password_hash_service.h"

#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

#include <QByteArray>
#include <QStringList>

namespace korvane {
namespace {

// Stored rows begin with these texts; changing either makes existing rows unrecognisable.
const QString kLegacyPrefix = QStringLiteral("hashed_password_");
const QString kScheme = QStringLiteral("pbkdf2");

// Without the abort option Qt skips invalid characters, and a damaged field would still decode to
// some bytes.
std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Nine digits at most, so even 999999999 fits an int without overflow. Signs and spaces are
// refused; zero is left to the caller.
std::optional<int> iterationCount(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int count = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        count = count * 10 + c.digitValue();
    }
    return count;
}

} // namespace

// The salt is new on each call, so hashing one password twice gives different strings; compare
// with verifyPassword, not by equality.
QString PasswordHashService::hashPassword(const QString &password)
{
    const QByteArray salt = crypto::randomBytes(kSaltLength);
    const QByteArray key
            = crypto::pbkdf2HmacSha256(password.toUtf8(), salt, kIterations, kKeyLength);
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$')
            + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
            + QString::fromLatin1(key.toBase64());
}

bool PasswordHashService::verifyPassword(const QString &password, const QString &storedHash)
{
    if (storedHash.isEmpty())
        return false;
    try {
        if (isLegacyHash(storedHash))
            return crypto::constantTimeEquals(password.toUtf8(),
                                              storedHash.mid(kLegacyPrefix.size()).toUtf8());
        // Neither digits nor Base64 contain '$', so a well-formed hash splits into exactly four
        // fields.
        const QStringList fields = storedHash.split(QLatin1Char('$'));
        if (fields.size() != 4 || fields.at(0) != kScheme)
            return false;
        const std::optional<int> count = iterationCount(fields.at(1));
        const std::optional<QByteArray> salt = strictBase64(fields.at(2));
        const std::optional<QByteArray> expected = strictBase64(fields.at(3));
        // These limits must come before the derivation, whose cost grows with the count.
        if (!count || *count < 1 || *count > kMaxIterations || !salt || !expected
            || expected->isEmpty() || expected->size() > kMaxKeyLength)
            return false;
        const QByteArray derived
                = crypto::pbkdf2HmacSha256(password.toUtf8(), *salt, *count, int(expected->size()));
        return crypto::constantTimeEquals(derived, *expected);
    } catch (...) {
        return false;
    }
}

bool PasswordHashService::isLegacyHash(const QString &storedHash)
{
    return storedHash.startsWith(kLegacyPrefix);
}

} // namespace korvane
