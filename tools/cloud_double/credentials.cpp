/*
 * Makes and checks the secrets of accounts from cryptographic random bytes, PBKDF2 and SHA-256. A
 * password hash carries its own scheme, iteration count and salt, so checking needs only the
 * stored string. Tokens and recovery codes are handed out as plain text and compared through
 * secretHash(); a typed code has to be normalized before it is hashed.
 */
#include "credentials.h"

#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

#include <QStringList>

namespace korvane::cloud_double {
namespace {

// Written into each new hash, so a change here leaves older hashes verifiable.
constexpr int Pbkdf2Iterations = 100000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
constexpr QLatin1StringView Scheme("pbkdf2_sha256");
constexpr QLatin1StringView CodeAlphabet("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");

// Characters drawn uniformly from the alphabet (32 letters, so a byte's low five bits).
QString randomText(qsizetype length, QLatin1StringView alphabet)
{
    const QByteArray bytes = crypto::randomBytes(length);
    QString text;
    // A plain char may be signed; the cast keeps the index from going negative. Byte 0xFF gives
    // 255 % 32 = 31, the last of 32 characters.
    for (const char byte : bytes)
        text += QChar(alphabet[qsizetype(uchar(byte) % uchar(alphabet.size()))]);
    return text;
}

} // namespace

// The result is `pbkdf2_sha256$100000$<32 hex digits>$<64 hex digits>`. The fresh salt makes two
// hashes of one password differ.
QString hashPassword(const QString &password)
{
    const QByteArray salt = crypto::randomBytes(SaltBytes);
    const QByteArray hash
            = crypto::pbkdf2HmacSha256(password.toUtf8(), salt, Pbkdf2Iterations, HashBytes);
    return QStringList {
        Scheme, QString::number(Pbkdf2Iterations), crypto::toHex(salt), crypto::toHex(hash)
    }
            .join(QLatin1Char('$'));
}

// Count, salt and length come from the stored text. Malformed text gives false; an empty hash is
// refused because a zero-length result would equal it.
bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const auto salt = crypto::fromHex(parts[2]);
    const auto expected = crypto::fromHex(parts[3]);
    if (!ok || iterations < 1 || !salt || !expected || expected->isEmpty())
        return false;
    const QByteArray actual
            = crypto::pbkdf2HmacSha256(password.toUtf8(), *salt, iterations, int(expected->size()));
    return crypto::constantTimeEquals(actual, *expected);
}

QString newToken()
{
    return QString::fromLatin1(crypto::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding
                                                                | QByteArray::OmitTrailingEquals));
}

QString secretHash(const QString &secret)
{
    return crypto::toHex(crypto::sha256(secret.toUtf8()));
}

// Sixteen characters of five bits each give 80 random bits.
QString newRecoveryCode()
{
    QStringList groups { QStringLiteral("KRVN") };
    for (int i = 0; i < 4; ++i)
        groups.append(randomText(4, CodeAlphabet));
    return groups.join(QLatin1Char('-'));
}

// Hyphens are kept, so they have to be typed.
QString normalizeRecoveryCode(const QString &code)
{
    QString normalized;
    for (const QChar c : code) {
        if (!c.isSpace())
            normalized += c.toUpper();
    }
    return normalized;
}

// Eight letters, then four digits.
QString newDemoPassword()
{
    const QLatin1StringView letters("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ");
    const QLatin1StringView digits("23456789");
    return randomText(8, letters) + randomText(4, digits);
}

} // namespace korvane::cloud_double
