/*
 * Fills a fresh buffer from OpenSSL's generator, or throws.
 */
#include "platform/crypto/random.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_p.h"

#include <openssl/rand.h>

namespace korvane::crypto {

QByteArray randomBytes(qsizetype count)
{
    if (count < 0)
        throw CryptoError("random byte count must not be negative");
    QByteArray out(count, Qt::Uninitialized);
    // A count of 0 skips the generator and returns an empty array; one above INT_MAX is refused by
    // intSize.
    if (count > 0
        && RAND_bytes(detail::bytes(out), detail::intSize(count, "random byte count")) != 1)
        detail::throwOpenSslError("the random generator failed");
    return out;
}

} // namespace korvane::crypto
