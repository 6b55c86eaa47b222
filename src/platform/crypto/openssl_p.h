#pragma once

// Private to the crypto module's .cpp files: OpenSSL never reaches our public headers.

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <string>

namespace korvane::crypto::detail {

template<auto Free>
struct Freer
{
    template<typename T>
    void operator()(T *p) const
    {
        Free(p);
    }
};

using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Freer<EVP_CIPHER_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Freer<BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;

// OpenSSL wants unsigned bytes and a non-null pointer even for empty input.
const unsigned char *bytes(QByteArrayView view);
unsigned char *bytes(QByteArray &buffer);

// The size as OpenSSL's int lengths take it; CryptoError when it does not fit.
int intSize(qsizetype size, const char *what);

// Throws CryptoError with `what` and OpenSSL's latest reason, and empties OpenSSL's error queue so
// a stale entry never shows up in a later message.
[[noreturn]] void throwOpenSslError(const std::string &what);

// One-shot digest with any EVP message digest.
QByteArray digest(const EVP_MD *md, QByteArrayView data);

} // namespace korvane::crypto::detail
