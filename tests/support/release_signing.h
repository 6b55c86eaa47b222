#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvane::test {

// An RSA-3072 key pair made for a test, as a release publisher holds one: the public modulus in
// decimal (how the program is told to trust it) and PKCS#1 v1.5 SHA-256 signatures.
class ReleaseSigningKey
{
public:
    ReleaseSigningKey();
    ~ReleaseSigningKey();
    ReleaseSigningKey(const ReleaseSigningKey &) = delete;
    ReleaseSigningKey &operator=(const ReleaseSigningKey &) = delete;

    QString modulusDecimal() const;
    // Base64 of the signature over `message`.
    QString signBase64(const QByteArray &message) const;
    // The release signature of an installer: over the 64 lower-case hex characters of its
    // SHA-256.
    QString signInstaller(const QByteArray &installer) const;

    // Two keys per test program, made once (a 3072-bit key takes a moment).
    static const ReleaseSigningKey &first();
    static const ReleaseSigningKey &second();

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

} // namespace korvane::test
