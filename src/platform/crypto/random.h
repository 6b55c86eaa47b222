#pragma once

#include <QByteArray>

namespace korvane::crypto {

// `count` bytes from OpenSSL's CSPRNG, for keys, salts, nonces and ids. CryptoError when the
// generator cannot deliver (never a weaker fallback) or when count is negative.
QByteArray randomBytes(qsizetype count);

} // namespace korvane::crypto
