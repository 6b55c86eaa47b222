#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace korvane::crypto {

// Checks an RSASSA-PKCS1-v1_5 signature with SHA-256 over `data`, against a public key given as
// decimal text (how the update check is configured). Answers false, never throws, for any bad
// input: a malformed or implausible key (non-digits, even modulus, exponent below 3 or even,
// modulus not above the exponent), a signature of the wrong length, or a signature that does not
// match.
bool verifyRsaSha256(QByteArrayView data,
                     QByteArrayView signature,
                     QStringView modulusDecimal,
                     QStringView exponentDecimal) noexcept;

} // namespace korvane::crypto
