/*
 * Computes SHA-256, HMAC and PBKDF2 through OpenSSL and converts bytes to and from hex. Data
 * already in memory is hashed in one call, while files are fed in chunks to a Sha256 object. That
 * object is made ready by reset in its constructor, collects data in its context and finishes only
 * a copy of it, so results can be taken midway. OpenSSL failures throw; unreadable files and bad
 * hex give nullopt.
 */
#include "platform/crypto/digest.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_p.h"

#include <QFile>

#include <openssl/crypto.h>

namespace korvane::crypto {

using detail::bytes;
using detail::throwOpenSslError;

namespace {

constexpr qint64 FileChunkSize = 64 * 1024;

// Gives 0 to 15, or -1 for any other character: `c` is 2 + 10 = 12. Only ASCII counts, so digits
// of other scripts are refused.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    return detail::digest(EVP_sha256(), data);
}

std::optional<QByteArray> sha256File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 hasher;
    QByteArray chunk(FileChunkSize, Qt::Uninitialized);
    for (;;) {
        // Only the `n` bytes just read may be hashed; behind them the chunk is uninitialised or
        // still holds the previous round.
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hasher.addData(QByteArrayView(chunk.constData(), n));
    }
    return hasher.result();
}

// Defined here because the header only forward-declares the context type, which keeps OpenSSL's
// headers out of it.
void Sha256::ContextFree::operator()(evp_md_ctx_st *ctx) const
{
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256()
    : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx)
        throwOpenSslError("SHA-256 context could not be created");
    // A new context has no algorithm yet, and addData needs one.
    reset();
}

// A moved-from hasher holds no context, so it may only be destroyed or assigned to.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&) noexcept = default;

void Sha256::addData(QByteArrayView data)
{
    if (EVP_DigestUpdate(m_ctx.get(), data.data(), static_cast<size_t>(data.size())) != 1)
        throwOpenSslError("SHA-256 update failed");
}

QByteArray Sha256::result() const
{
    // Finish a copy so the running state can take more data.
    detail::MdCtxPtr copy(EVP_MD_CTX_new());
    QByteArray out(Sha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), m_ctx.get()) != 1
        || EVP_DigestFinal_ex(copy.get(), bytes(out), &length) != 1)
        throwOpenSslError("SHA-256 finish failed");
    return out;
}

void Sha256::reset()
{
    if (EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        throwOpenSslError("SHA-256 init failed");
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    QByteArray out(Sha256Size, Qt::Uninitialized);
    size_t length = 0;
    // EVP_Q_mac returns a pointer, null on failure, so the result is tested for null and not
    // compared with 1 as elsewhere.
    if (!EVP_Q_mac(nullptr,
                   "HMAC",
                   nullptr,
                   "SHA256",
                   nullptr,
                   bytes(key),
                   static_cast<size_t>(key.size()),
                   bytes(data),
                   static_cast<size_t>(data.size()),
                   bytes(out),
                   static_cast<size_t>(out.size()),
                   &length))
        throwOpenSslError("HMAC-SHA256 failed");
    return out;
}

QByteArray
pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int keyLength)
{
    if (iterations < 1)
        throw CryptoError("PBKDF2 needs at least one iteration");
    if (keyLength < 1)
        throw CryptoError("PBKDF2 key length must be at least 1 byte");
    // The key length is independent of the digest size. Each started 32 bytes cost a full run of
    // `iterations`, so 64 bytes take twice the work of 32.
    QByteArray out(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(bytes(password)),
                          detail::intSize(password.size(), "PBKDF2 password"),
                          bytes(salt),
                          detail::intSize(salt.size(), "PBKDF2 salt"),
                          iterations,
                          EVP_sha256(),
                          keyLength,
                          bytes(out))
        != 1)
        throwOpenSslError("PBKDF2-HMAC-SHA256 failed");
    return out;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must agree first.
    // Two empty inputs are equal.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(bytes(a), bytes(b), static_cast<size_t>(a.size())) == 0;
}

QString toHex(QByteArrayView data)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString out(data.size() * 2, Qt::Uninitialized);
    QChar *o = out.data();
    for (const char c : data) {
        // Without the cast a byte above 0x7f could be negative and index before the table. 0xe3
        // gives `e`, then `3`.
        const auto b = static_cast<unsigned char>(c);
        *o++ = QLatin1Char(digits[b >> 4]);
        *o++ = QLatin1Char(digits[b & 0x0f]);
    }
    return out;
}

std::optional<QByteArray> fromHex(QStringView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    // Two characters make one byte: `3f` gives 3 and 15, so 3 * 16 + 15 = 63. Empty text yields an
    // empty array, not nullopt.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

} // namespace korvane::crypto
