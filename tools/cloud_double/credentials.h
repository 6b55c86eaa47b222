#pragma once

#include <QString>

namespace korvane::cloud_double {

// Secrets of the account service. Passwords are kept only as salted PBKDF2 hashes; tokens, reset
// tokens and recovery codes are random and kept only as their SHA-256, so the data folder never
// holds anything a caller could sign in with.

QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);

// 32 random bytes as URL-safe Base64 without padding.
QString newToken();
// The stored form of a token or code: lower-case hex SHA-256 of its UTF-8 text.
QString secretHash(const QString &secret);

// "KRVN-" and four groups of four characters from an alphabet without look-alike letters.
QString newRecoveryCode();
// Upper case without blanks, so a code typed in lower case still matches.
QString normalizeRecoveryCode(const QString &code);

// A random password of letters and digits (always at least one of each), for the demo account.
QString newDemoPassword();

} // namespace korvane::cloud_double
