#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace korvane::crypto {

// AES-256 in the two modes the program stores and reads values with. Wrong sizes, bad padding
// and failed authentication throw CryptoError; no partial plaintext is ever returned.

inline constexpr qsizetype Aes256KeySize = 32;
inline constexpr qsizetype AesBlockSize = 16;
inline constexpr qsizetype GcmNonceSize = 12;
inline constexpr qsizetype GcmTagSize = 16;

// CBC with PKCS#7 padding: the ciphertext is always a whole number of blocks, one more than the
// plaintext fills. CBC carries no authentication: a wrong key usually shows up as bad padding,
// but not always, so prefer GCM for anything new.
QByteArray aes256CbcEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView iv);
QByteArray aes256CbcDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView iv);

struct GcmSealed
{
    QByteArray ciphertext; // as long as the plaintext
    QByteArray tag; // GcmTagSize bytes
};

// GCM with a 12-byte nonce and a 16-byte tag; `aad` is authenticated but not encrypted.
// A nonce must never be used twice with one key: randomBytes(GcmNonceSize) per message is fine.
GcmSealed aes256GcmEncrypt(QByteArrayView plaintext,
                           QByteArrayView key,
                           QByteArrayView nonce,
                           QByteArrayView aad = {});
QByteArray aes256GcmDecrypt(QByteArrayView ciphertext,
                            QByteArrayView tag,
                            QByteArrayView key,
                            QByteArrayView nonce,
                            QByteArrayView aad = {});

} // namespace korvane::crypto
