#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

struct evp_md_ctx_st;

namespace korvane::crypto {

// SHA-256, HMAC-SHA256, PBKDF2 and the byte helpers that go with digests. Every function is
// stateless and safe to call from any thread; failures of OpenSSL itself throw CryptoError.

inline constexpr qsizetype Sha256Size = 32;

QByteArray sha256(QByteArrayView data);

// SHA-256 of a file, read in chunks so a large download or backup is never held in memory.
// nullopt when the file cannot be opened or a read fails part-way: a hash of part of a file
// must never pass for the file's hash.
std::optional<QByteArray> sha256File(const QString &path);

// Streaming SHA-256 for data that arrives in pieces.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 &&) noexcept;
    Sha256 &operator=(Sha256 &&) noexcept;
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView data);
    // The digest of everything added so far; the hasher stays usable and more data may follow.
    QByteArray result() const;
    // Starts over as if newly made.
    void reset();

private:
    struct ContextFree
    {
        void operator()(evp_md_ctx_st *ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> m_ctx;
};

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// PBKDF2 with HMAC-SHA256 as the pseudo-random function. Callers pass text as UTF-8.
// CryptoError when iterations or keyLength is below 1.
QByteArray
pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int keyLength);

// Compares MACs and derived keys without leaking through timing where the first difference is.
// Inputs of different length are unequal (a MAC's length is no secret).
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// Lower-case hex, as digests are stored and compared.
QString toHex(QByteArrayView bytes);
// Strict hex reading (either case): nullopt for an odd length or any non-hex character, where
// QByteArray::fromHex would silently skip them.
std::optional<QByteArray> fromHex(QStringView hex);

} // namespace korvane::crypto
