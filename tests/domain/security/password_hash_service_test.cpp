/*
 * Checks that new password hashes have the stored format and that verification accepts well-formed
 * entries while answering false for malformed ones. A stored text has four fields split by dollar
 * signs: scheme word, iteration count, Base64 salt and Base64 key. verifyPassword() takes the
 * count and salt from that text, so entries with other settings than today's still verify. An
 * older form, a fixed prefix followed by the password, is recognised as well.
 */
#include "domain/services/password_hash_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace korvane {
namespace {

TEST(PasswordHashServiceTest, NewHashesHaveTheStoredFormatAndFreshSalts)
{
    const QString password = QStringLiteral("Şifre123");
    const QString a = PasswordHashService::hashPassword(password);
    const QString b = PasswordHashService::hashPassword(password);
    // A 16-byte salt is 22 Base64 characters plus two padding signs, a 32-byte key is 43 plus one.
    static const QRegularExpression format(
            QStringLiteral(R"(^pbkdf2\$10000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$)"));
    EXPECT_TRUE(format.match(a).hasMatch()) << a;
    // The sum of the parts: 7 for the scheme word with its separator, 6 for the count with its
    // own, 24 for the salt, 1 separator and 44 for the key.
    EXPECT_EQ(a.size(), 82);
    // The salt differs per call, so hashes of one password cannot be compared as text; only
    // verifyPassword() can tell whether they match.
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordHashService::verifyPassword(password, a));
    EXPECT_TRUE(PasswordHashService::verifyPassword(password, b));
    EXPECT_FALSE(PasswordHashService::verifyPassword(QStringLiteral("Sifre123"), a));
    EXPECT_FALSE(PasswordHashService::isLegacyHash(a));
}

// Stored texts from other sources; the expected keys were derived independently (Python's
// hashlib.pbkdf2_hmac).
TEST(PasswordHashServiceTest, VerificationTable)
{
    struct Case
    {
        const char *name;
        const char *typed;
        const char *stored;
        bool verifies;
    };
    // The malformed entries must give false, not an exception. The count has to be plain digits,
    // so 1e3 is refused although it could be read as a thousand. An empty salt is valid, but an
    // empty key is not: a comparison of zero bytes would match whatever was typed. In the older
    // form the prefix belongs to the stored text only, so typing the whole stored value fails.
    const Case cases[] = {
        { "known hash, UTF-8 password",
          "Şifre123",
          "pbkdf2$10000$AAECAwQFBgcICQoLDA0ODw==$gGSoC9f6FFrYRiZcoDlUtFQ7+LE0nyskYcjZ4rlsMtU=",
          true },
        { "same hash, other password",
          "Sifre123",
          "pbkdf2$10000$AAECAwQFBgcICQoLDA0ODw==$gGSoC9f6FFrYRiZcoDlUtFQ7+LE0nyskYcjZ4rlsMtU=",
          false },
        { "own count and 20-byte key",
          "kasa",
          "pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          true },
        { "empty salt", "kasa", "pbkdf2$1$$zOBEPAi8il1kgacNct4TeoRcyc7CjkUEbjblF4d4zNE=", true },
        { "count not a number",
          "kasa",
          "pbkdf2$1e3$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "negative count",
          "kasa",
          "pbkdf2$-1000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "zero count",
          "kasa",
          "pbkdf2$0$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "count beyond the bound",
          "kasa",
          "pbkdf2$2000000000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "other scheme word",
          "kasa",
          "bcrypt$1000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "salt not Base64",
          "kasa",
          "pbkdf2$1000$MDEy*zQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=",
          false },
        { "key not Base64",
          "kasa",
          "pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNq!ZMswMxKvzrHC7Qo=",
          false },
        { "empty key", "kasa", "pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg==$", false },
        { "three fields", "kasa", "pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg==", false },
        { "five fields",
          "kasa",
          "pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg==$AtdMKXwYsNqXZMswMxKvzrHC7Qo=$x",
          false },
        { "empty stored text", "kasa", "", false },
        { "empty password, empty stored text", "", "", false },
        { "older form, that password", "eski şifre", "hashed_password_eski şifre", true },
        { "older form, other password", "eski sifre", "hashed_password_eski şifre", false },
        { "older form, whole stored value typed",
          "hashed_password_eski",
          "hashed_password_eski",
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds UTF-8 literals; fromLatin1() would turn each Turkish letter into two
        // characters and derive another key.
        EXPECT_EQ(PasswordHashService::verifyPassword(QString::fromUtf8(c.typed),
                                                      QString::fromUtf8(c.stored)),
                  c.verifies);
    }
    // A planted 72-byte key would cost as much as a huge count.
    EXPECT_FALSE(PasswordHashService::verifyPassword(QStringLiteral("kasa"),
                                                     QStringLiteral("pbkdf2$1$MDEy$")
                                                             + QString(96, QLatin1Char('A'))));
    // The prefix counts only at the very start of the text.
    EXPECT_TRUE(PasswordHashService::isLegacyHash(QStringLiteral("hashed_password_x")));
    EXPECT_FALSE(PasswordHashService::isLegacyHash(QStringLiteral("xhashed_password_")));
}

} // namespace
} // namespace korvane
