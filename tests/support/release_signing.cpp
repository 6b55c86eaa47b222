#include "support/release_signing.h"

#include <QCryptographicHash>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace korvane::test {

struct ReleaseSigningKey::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

ReleaseSigningKey::ReleaseSigningKey()
    : m_key(std::make_unique<Key>())
{
    m_key->pkey = EVP_RSA_gen(3072);
    if (!m_key->pkey)
        throw std::runtime_error("RSA key generation failed");
}

ReleaseSigningKey::~ReleaseSigningKey() = default;

QString ReleaseSigningKey::modulusDecimal() const
{
    BIGNUM *n = nullptr;
    if (!EVP_PKEY_get_bn_param(m_key->pkey, OSSL_PKEY_PARAM_RSA_N, &n))
        throw std::runtime_error("no modulus");
    char *text = BN_bn2dec(n);
    const QString decimal = QString::fromLatin1(text);
    OPENSSL_free(text);
    BN_free(n);
    return decimal;
}

QString ReleaseSigningKey::signBase64(const QByteArray &message) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX *pctx = nullptr;
    size_t length = 0;
    QByteArray signature;
    bool ok = EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, m_key->pkey) == 1
            && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1
            && EVP_DigestSign(ctx, nullptr, &length,
                              reinterpret_cast<const unsigned char *>(message.constData()),
                              size_t(message.size()))
                    == 1;
    if (ok) {
        signature.resize(qsizetype(length));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
                == 1;
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("signing failed");
    signature.resize(qsizetype(length));
    return QString::fromLatin1(signature.toBase64());
}

QString ReleaseSigningKey::signInstaller(const QByteArray &installer) const
{
    return signBase64(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
}

const ReleaseSigningKey &ReleaseSigningKey::first()
{
    static const ReleaseSigningKey key;
    return key;
}

const ReleaseSigningKey &ReleaseSigningKey::second()
{
    static const ReleaseSigningKey key;
    return key;
}

} // namespace korvane::test
