/*
 * Checks verifyRsaSha256 against OpenSSL itself: 2048-bit keys are generated, a text is signed
 * with them, and the verifier gets the signature together with the public key as decimal text. One
 * test expects acceptance, the other runs a table of altered signatures, data and key texts and
 * expects false for each. Two key pairs are made once for the suite and shared by both tests,
 * which only read them.
 */
#include "platform/crypto/rsa.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace korvane::crypto {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A key made for the test, its public half as the decimal text the update check is given.
struct TestKey
{
    PkeyPtr key { nullptr, &EVP_PKEY_free };
    QString modulus;
    QString exponent;
};

// OpenSSL allocates the number because bn starts as null, and BN_bn2dec allocates the text, so
// both are released here once the digits are copied into the QString.
QString decimalParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("no RSA parameter");
    char *text = BN_bn2dec(bn);
    const QString out = QString::fromLatin1(text);
    OPENSSL_free(text);
    BN_free(bn);
    return out;
}

TestKey generateKey()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1
        || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw std::runtime_error("RSA key generation failed");
    // The TestKey owns raw before the parameters are read, so a throw from decimalParam still
    // frees the key.
    TestKey key;
    key.key.reset(raw);
    key.modulus = decimalParam(raw, OSSL_PKEY_PARAM_RSA_N);
    key.exponent = decimalParam(raw, OSSL_PKEY_PARAM_RSA_E);
    return key;
}

// Signs the SHA-256 of data with the default PKCS #1 v1.5 padding. OpenSSL does the hashing, so
// callers pass the data and not a digest.
QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    // With a null output buffer EVP_DigestSign only reports the room needed, 256 bytes for a
    // 2048-bit key.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length, in, data.size()) != 1)
        throw std::runtime_error("RSA signing failed");
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(),
                       reinterpret_cast<unsigned char *>(signature.data()),
                       &length,
                       in,
                       data.size())
        != 1)
        throw std::runtime_error("RSA signing failed");
    // The second call sets length to the bytes really written, which may be fewer than the room
    // first reported.
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

class VerifyRsaSha256 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Finding primes for 2048 bits is slow, so the pairs are made once per suite and not once
        // per test.
        s_key = new TestKey(generateKey());
        s_other = new TestKey(generateKey());
    }
    static void TearDownTestSuite()
    {
        delete s_key;
        delete s_other;
    }

    // What the update check signs: the file's SHA-256 as 64 lower-case hex characters.
    const QByteArray m_data = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    static TestKey *s_key;
    static TestKey *s_other;
};

TestKey *VerifyRsaSha256::s_key = nullptr;
TestKey *VerifyRsaSha256::s_other = nullptr;

TEST_F(VerifyRsaSha256, AcceptsASignatureMadeWithTheKey)
{
    EXPECT_TRUE(verifyRsaSha256(
            m_data, sign(s_key->key.get(), m_data), s_key->modulus, s_key->exponent));
    EXPECT_EQ(s_key->exponent, QStringLiteral("65537"));
}

// The forged signature fills the 256 bytes of the modulus: 2 bytes of header, 202 of 0xff, a zero
// byte with the 19-byte SHA-256 prefix, and the 32-byte digest. Raising it to the power 1 leaves
// it as it is, so the padding and digest would match and only a check of the exponent itself can
// refuse it.
TEST_F(VerifyRsaSha256, RefusesWithoutThrowing)
{
    const QByteArray signature = sign(s_key->key.get(), m_data);
    QByteArray flippedSignature = signature;
    flippedSignature[100] = static_cast<char>(flippedSignature[100] ^ 0x01);
    QByteArray otherData = m_data;
    otherData[0] = 'a';
    const QString n = s_key->modulus;
    QString evenModulus = n;
    // An RSA modulus is a product of odd primes, so a last digit of 0 makes a number that cannot
    // be one.
    evenModulus.back() = u'0';
    // With e = 1 the "signature" is its own padded digest: anyone could make one.
    const QByteArray forged = QByteArray::fromHex("0001") + QByteArray(256 - 3 - 19 - 32, '\xff')
            + QByteArray::fromHex("003031300d060960864801650304020105000420")
            + QCryptographicHash::hash(m_data, QCryptographicHash::Sha256);

    const struct
    {
        const char *name;
        QByteArray data;
        QByteArray signature;
        QString modulus;
        QString exponent;
    } cases[] = {
        { "flipped signature byte", m_data, flippedSignature, n, "65537" },
        { "other data", otherData, signature, n, "65537" },
        { "other key", m_data, signature, s_other->modulus, s_other->exponent },
        { "signature one byte short", m_data, signature.left(255), n, "65537" },
        { "signature one byte long", m_data, signature + QByteArray(1, 0), n, "65537" },
        { "empty signature", m_data, {}, n, "65537" },
        { "garbage modulus", m_data, signature, "12ab34", "65537" },
        { "modulus with a sign", m_data, signature, "-" + n, "65537" },
        { "modulus with a space", m_data, signature, " " + n, "65537" },
        { "modulus in hex", m_data, signature, "0x" + n, "65537" },
        { "empty modulus", m_data, signature, "", "65537" },
        { "even modulus", m_data, signature, evenModulus, "65537" },
        { "huge modulus", m_data, signature, QString(6000, u'9'), "65537" },
        { "exponent 1 with a forged signature", m_data, forged, n, "1" },
        { "exponent 0", m_data, signature, n, "0" },
        { "even exponent", m_data, signature, n, "65536" },
        { "exponent as large as the modulus", m_data, signature, n, n },
        { "empty exponent", m_data, signature, n, "" },
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, since the rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(verifyRsaSha256(c.data, c.signature, c.modulus, c.exponent));
    }
}

} // namespace
} // namespace korvane::crypto
