/*
 * Adapts Qt's byte containers to OpenSSL's pointer-and-length calls and turns its failures into
 * CryptoError.
 */
#include "platform/crypto/openssl_p.h"

#include "platform/crypto/crypto_error.h"

#include <openssl/err.h>

#include <climits>

namespace korvane::crypto::detail {

const unsigned char *bytes(QByteArrayView view)
{
    // Static, so the address stays valid after the return. It stands for zero bytes and is only a
    // non-null place to point at.
    static const unsigned char empty = 0;
    return view.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(view.data());
}

// The non-const data() detaches a shared buffer, so writes do not reach other copies. Resizing the
// buffer may invalidate the pointer.
unsigned char *bytes(QByteArray &buffer)
{
    return reinterpret_cast<unsigned char *>(buffer.data());
}

int intSize(qsizetype size, const char *what)
{
    if (size < 0 || size > INT_MAX)
        throw CryptoError(std::string(what) + " is too large");
    return static_cast<int>(size);
}

void throwOpenSslError(const std::string &what)
{
    std::string message = what;
    if (const unsigned long code = ERR_peek_last_error(); code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += ": ";
        message += reason;
    }
    ERR_clear_error();
    throw CryptoError(message);
}

QByteArray digest(const EVP_MD *md, QByteArrayView data)
{
    // The size follows the algorithm: 32 bytes for SHA-256, 20 for SHA-1.
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes(data), static_cast<size_t>(data.size()), bytes(out), &length, md, nullptr)
        != 1)
        throwOpenSslError("digest failed");
    out.resize(length);
    return out;
}

} // namespace korvane::crypto::detail
