/*
 * Verifies a signature against a public key supplied as two decimal strings. The strings become
 * big numbers, implausible ones are rejected, and the rest are built into an OpenSSL key that the
 * signature is checked with. Helpers report failure as an empty pointer or false and may leave
 * entries on OpenSSL's error queue; the public entry point clears those and turns exceptions into
 * false.
 */
#include "platform/crypto/rsa.h"

#include "platform/crypto/openssl_p.h"
#include "platform/logging/log_categories.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace korvane::crypto {

using detail::BignumPtr;
using detail::bytes;
using detail::PkeyPtr;

namespace {

// OpenSSL refuses moduli above 16384 bits (4933 digits); longer text is rejected before parsing.
constexpr qsizetype MaxDecimalDigits = 5000;

// The digit check comes first because BN_dec2bn accepts a leading minus and stops quietly at the
// first non-digit.
BignumPtr parseDecimal(QStringView text)
{
    if (text.isEmpty() || text.size() > MaxDecimalDigits
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    const QByteArray digits = text.toLatin1();
    BIGNUM *raw = nullptr;
    const int parsed = BN_dec2bn(&raw, digits.constData());
    // Owned before the count is compared, so a partly parsed number is freed on the early return.
    BignumPtr value(raw);
    if (parsed != digits.size())
        return {};
    return value;
}

// The builder keeps references to both numbers until OSSL_PARAM_BLD_to_param reads them, so the
// caller must keep them alive that long.
PkeyPtr rsaPublicKey(const BIGNUM *modulus, const BIGNUM *exponent)
{
    const detail::ParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent) != 1)
        return {};
    const detail::ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    const detail::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return {};
    return PkeyPtr(raw);
}

bool signatureMatches(EVP_PKEY *key, QByteArrayView data, QByteArrayView signature)
{
    const detail::MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX *keyCtx = nullptr; // owned by ctx
    // EVP_DigestVerify may return a negative value on error, so each result is compared with 1;
    // testing for non-zero would take an error for a match. The chain stops at the first failure.
    return ctx && EVP_DigestVerifyInit(ctx.get(), &keyCtx, EVP_sha256(), nullptr, key) == 1
            && EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1
            && EVP_DigestVerify(ctx.get(),
                                bytes(signature),
                                static_cast<size_t>(signature.size()),
                                bytes(data),
                                static_cast<size_t>(data.size()))
            == 1;
}

// An exponent of 65537 is odd, has 17 bits and passes; 4 fails as even and 1 for having a single
// bit. Odd with at least two bits means 3 or more.
bool verify(QByteArrayView data,
            QByteArrayView signature,
            QStringView modulusDecimal,
            QStringView exponentDecimal)
{
    const BignumPtr n = parseDecimal(modulusDecimal);
    const BignumPtr e = parseDecimal(exponentDecimal);
    // e = 1 would make any "signature" equal to its own padded digest verify.
    if (!n || !e || signature.isEmpty() || !BN_is_odd(n.get()) || !BN_is_odd(e.get())
        || BN_num_bits(e.get()) < 2 || BN_cmp(n.get(), e.get()) <= 0)
        return false;
    const PkeyPtr key = rsaPublicKey(n.get(), e.get());
    return key && signatureMatches(key.get(), data, signature);
}

} // namespace

bool verifyRsaSha256(QByteArrayView data,
                     QByteArrayView signature,
                     QStringView modulusDecimal,
                     QStringView exponentDecimal) noexcept
{
    bool ok = false;
    // The function is noexcept, so an escaping exception would end the program. `ok` is still
    // false when one is caught.
    try {
        ok = verify(data, signature, modulusDecimal, exponentDecimal);
    } catch (...) {
        // Out of memory while converting text: the signature is simply not accepted.
        qCWarning(lcPlatform).noquote() << "Signature check failed:" << currentErrorText();
    }
    // A refused signature leaves reasons on OpenSSL's queue; they must not surface elsewhere.
    ERR_clear_error();
    return ok;
}

} // namespace korvane::crypto
