#pragma once

#include <QString>

namespace korvane {

// Local users' passwords and PINs are kept only as salted PBKDF2-HMAC-SHA256 hashes in the text
// form "pbkdf2$<iterations>$<Base64 salt>$<Base64 key>", so a user can sign in while the
// workstation is offline. The older form "hashed_password_" followed by the password itself is
// still accepted, never written, and is replaced by a real hash as soon as it is seen.
class PasswordHashService
{
public:
    static constexpr int kIterations = 10000;
    static constexpr int kSaltLength = 16;
    static constexpr int kKeyLength = 32;
    // Stored hashes may use other counts and key lengths, but a count or length this far beyond
    // what is ever written is a damaged or planted row: deriving it would freeze the counter.
    static constexpr int kMaxIterations = 1000000;
    static constexpr int kMaxKeyLength = 64;

    static QString hashPassword(const QString &password);

    // True when `password` matches `storedHash`; false for any malformed stored text. Never
    // throws. Comparisons do not stop at the first differing byte.
    static bool verifyPassword(const QString &password, const QString &storedHash);

    static bool isLegacyHash(const QString &storedHash);
};

} // namespace korvane
