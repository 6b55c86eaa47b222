/*
 * Runs AES-256 in CBC and GCM through OpenSSL's EVP interface. Each public function checks sizes,
 * starts a context of its own, feeds the whole input through update and closes with finish, so no
 * state outlives a call. In GCM the AAD goes in before the data; the tag is read after finish when
 * encrypting but set before it when decrypting. A decryption refused in finish goes through
 * discardAndThrow.
 */
#include "platform/crypto/aes.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_p.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <string>

namespace korvane::crypto {

using detail::bytes;
using detail::CipherCtxPtr;
using detail::throwOpenSslError;

namespace {

// OpenSSL takes key and IV as bare pointers and reads as many bytes as the cipher expects, so a
// shorter view would be read past its end.
void requireSize(QByteArrayView value, qsizetype expected, const char *what)
{
    if (value.size() != expected)
        throw CryptoError(std::string(what) + " must be " + std::to_string(expected)
                          + " bytes, got " + std::to_string(value.size()));
}

enum class Direction { Encrypt, Decrypt };

// Callers must have checked the sizes of key and iv. The GCM nonce length is never set here:
// OpenSSL's default of 12 bytes equals GcmNonceSize.
CipherCtxPtr startCipher(const EVP_CIPHER *cipher,
                         Direction direction,
                         QByteArrayView key,
                         QByteArrayView iv,
                         const char *name)
{
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(),
                             cipher,
                             nullptr,
                             bytes(key),
                             bytes(iv),
                             direction == Direction::Encrypt ? 1 : 0)
                != 1)
        throwOpenSslError(std::string(name) + " init failed");
    return ctx;
}

// Runs `input` through the cipher into a fresh buffer with room for one block of padding.
QByteArray update(EVP_CIPHER_CTX *ctx, QByteArrayView input, const char *name)
{
    QByteArray out(input.size() + AesBlockSize, Qt::Uninitialized);
    int written = 0;
    // Empty input skips the call and leaves `written` at 0; finish then produces whatever the
    // cipher still owes, such as CBC's padding block.
    if (!input.isEmpty()
        && EVP_CipherUpdate(
                   ctx, bytes(out), &written, bytes(input), detail::intSize(input.size(), name))
                != 1)
        throwOpenSslError(std::string(name) + " failed");
    // CBC holds bytes back: encrypting 20 bytes yields 16 here and the other 4 leave padded in
    // finish, while decrypting 32 also yields 16 until the padding is checked.
    out.resize(written);
    return out;
}

// Appends the final block; false when the cipher refuses it (bad padding, tag mismatch), in
// which case `out` keeps its full size so discardAndThrow wipes all of it.
bool finish(EVP_CIPHER_CTX *ctx, QByteArray &out)
{
    const qsizetype used = out.size();
    // The last block goes behind the `used` bytes already written. For the 20-byte CBC plaintext
    // the size goes from 16 to 32; GCM adds nothing here.
    out.resize(used + AesBlockSize);
    int written = 0;
    if (EVP_CipherFinal_ex(ctx, bytes(out) + used, &written) != 1)
        return false;
    out.resize(used + written);
    return true;
}

// Refused decryptions must leave no plaintext behind, not even in freed memory.
[[noreturn]] void discardAndThrow(QByteArray &plaintext, const char *message)
{
    // OPENSSL_cleanse because a plain memset just before the buffer is freed may be optimised
    // away.
    OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
    // This path bypasses throwOpenSslError, so it empties the error queue itself; a leftover
    // reason could end up in an unrelated message.
    ERR_clear_error();
    throw CryptoError(message);
}

CipherCtxPtr startCbc(Direction direction, QByteArrayView key, QByteArrayView iv)
{
    requireSize(key, Aes256KeySize, "AES-256 key");
    requireSize(iv, AesBlockSize, "AES-CBC IV");
    return startCipher(EVP_aes_256_cbc(), direction, key, iv, "AES-256-CBC");
}

CipherCtxPtr
startGcm(Direction direction, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad)
{
    requireSize(key, Aes256KeySize, "AES-256 key");
    requireSize(nonce, GcmNonceSize, "AES-GCM nonce");
    auto ctx = startCipher(EVP_aes_256_gcm(), direction, key, nonce, "AES-256-GCM");
    int ignored = 0;
    // A null output pointer marks the bytes as AAD: they count towards the tag but produce no
    // output. They must go in before the first data byte.
    if (!aad.isEmpty()
        && EVP_CipherUpdate(ctx.get(),
                            nullptr,
                            &ignored,
                            bytes(aad),
                            detail::intSize(aad.size(), "AES-GCM AAD"))
                != 1)
        throwOpenSslError("AES-256-GCM AAD failed");
    return ctx;
}

} // namespace

QByteArray aes256CbcEncrypt(QByteArrayView plaintext, QByteArrayView key, QByteArrayView iv)
{
    const auto ctx = startCbc(Direction::Encrypt, key, iv);
    QByteArray out = update(ctx.get(), plaintext, "AES-256-CBC");
    if (!finish(ctx.get(), out))
        throwOpenSslError("AES-256-CBC encryption failed");
    return out;
}

QByteArray aes256CbcDecrypt(QByteArrayView ciphertext, QByteArrayView key, QByteArrayView iv)
{
    const auto ctx = startCbc(Direction::Decrypt, key, iv);
    // Padding adds 1 to 16 bytes, so even an empty plaintext encrypts to 16. Lengths 0 and 20
    // therefore cannot be complete ciphertexts, while 32 can.
    if (ciphertext.isEmpty() || ciphertext.size() % AesBlockSize != 0)
        throw CryptoError("AES-256-CBC ciphertext must be a non-empty multiple of 16 bytes, got "
                          + std::to_string(ciphertext.size()));
    QByteArray out = update(ctx.get(), ciphertext, "AES-256-CBC");
    if (!finish(ctx.get(), out))
        discardAndThrow(out,
                        "AES-256-CBC decryption failed: bad padding (wrong key or damaged data)");
    return out;
}

GcmSealed aes256GcmEncrypt(QByteArrayView plaintext,
                           QByteArrayView key,
                           QByteArrayView nonce,
                           QByteArrayView aad)
{
    const auto ctx = startGcm(Direction::Encrypt, key, nonce, aad);
    // The tag buffer has its full size from the start, as OpenSSL writes GcmTagSize bytes through
    // the raw pointer.
    GcmSealed sealed { update(ctx.get(), plaintext, "AES-256-GCM"), QByteArray(GcmTagSize, '\0') };
    // The tag exists only once the cipher is finished, so finish has to stay the first operand.
    if (!finish(ctx.get(), sealed.ciphertext)
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagSize, sealed.tag.data()) != 1)
        throwOpenSslError("AES-256-GCM encryption failed");
    return sealed;
}

QByteArray aes256GcmDecrypt(QByteArrayView ciphertext,
                            QByteArrayView tag,
                            QByteArrayView key,
                            QByteArrayView nonce,
                            QByteArrayView aad)
{
    // Setting the tag below reads GcmTagSize bytes from a copy of this view, so its length must
    // match exactly.
    requireSize(tag, GcmTagSize, "AES-GCM tag");
    const auto ctx = startGcm(Direction::Decrypt, key, nonce, aad);
    // Nothing vouches for this plaintext yet; it must not leave the function before finish has
    // accepted the tag.
    QByteArray out = update(ctx.get(), ciphertext, "AES-256-GCM");
    QByteArray expectedTag = tag.toByteArray();
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagSize, expectedTag.data()) != 1)
        throwOpenSslError("AES-256-GCM tag could not be set");
    if (!finish(ctx.get(), out))
        discardAndThrow(out, "AES-256-GCM authentication failed (wrong key or tampered data)");
    return out;
}

} // namespace korvane::crypto
