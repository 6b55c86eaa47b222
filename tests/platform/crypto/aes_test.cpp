#include "platform/crypto/aes.h"
#include "platform/crypto/crypto_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace korvane::crypto {
namespace {

using ::testing::HasSubstr;

QByteArray unhex(const char *text)
{
    return QByteArray::fromHex(text);
}

void expectCryptoError(const std::function<void()> &call, const char *messagePart)
{
    try {
        call();
        ADD_FAILURE() << "no CryptoError, expected one about: " << messagePart;
    } catch (const CryptoError &e) {
        EXPECT_THAT(e.what(), HasSubstr(messagePart));
    }
}

// NIST SP 800-38A F.2.5, CBC-AES256.Encrypt.
const QByteArray cbcKey = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray cbcIv = unhex("000102030405060708090a0b0c0d0e0f");
const QByteArray cbcPlain = unhex("6bc1bee22e409f96e93d7e117393172a"
                                  "ae2d8a571e03ac9c9eb76fac45af8e51"
                                  "30c81c46a35ce411e5fbc1191a0a52ef"
                                  "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray cbcCipher = unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                   "9cfc4e967edb808d679f777bc6702c7d"
                                   "39f23369a9d9bacfa530e26304231461"
                                   "b2eb05e2c39be9fcda6c19078c6a9d1b");

TEST(Aes256Cbc, MatchesNistVectorAheadOfThePaddingBlock)
{
    // The vector is unpadded; CBC blocks depend only on what precedes them, so the padded
    // ciphertext starts with the vector's and has one whole padding block after it.
    const QByteArray encrypted = aes256CbcEncrypt(cbcPlain, cbcKey, cbcIv);
    ASSERT_EQ(encrypted.size(), cbcPlain.size() + AesBlockSize);
    EXPECT_EQ(encrypted.left(cbcCipher.size()), cbcCipher);
    EXPECT_EQ(aes256CbcDecrypt(encrypted, cbcKey, cbcIv), cbcPlain);
}

TEST(Aes256Cbc, PaddingAlwaysAddsUpToTheNextWholeBlock)
{
    for (const int length : { 0, 1, 15, 16, 17, 31, 32, 100 }) {
        SCOPED_TRACE(length);
        const QByteArray plain(length, 'x');
        const QByteArray encrypted = aes256CbcEncrypt(plain, cbcKey, cbcIv);
        EXPECT_EQ(encrypted.size(), (length / AesBlockSize + 1) * AesBlockSize);
        EXPECT_EQ(aes256CbcDecrypt(encrypted, cbcKey, cbcIv), plain);
    }
}

TEST(Aes256Cbc, RefusesBadSizesAndBadPadding)
{
    const QByteArray encrypted = aes256CbcEncrypt("kasa şifresi: 1234-5678", cbcKey, cbcIv);
    QByteArray otherKey = cbcKey;
    otherKey[31] = static_cast<char>(otherKey[31] ^ 0x01);
    QByteArray lastBlockDamaged = encrypted;
    lastBlockDamaged[lastBlockDamaged.size() - 1] ^= 0x55;

    const struct
    {
        const char *name;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        { "short key", [&] { aes256CbcEncrypt("x", cbcKey.left(31), cbcIv); }, "32 bytes, got 31" },
        { "long key",
          [&] { aes256CbcDecrypt(encrypted, QByteArray(cbcKey).append('x'), cbcIv); },
          "32 bytes, got 33" },
        { "short iv", [&] { aes256CbcEncrypt("x", cbcKey, cbcIv.left(15)); }, "16 bytes, got 15" },
        { "empty ciphertext", [&] { aes256CbcDecrypt("", cbcKey, cbcIv); }, "multiple of 16" },
        { "partial block",
          [&] { aes256CbcDecrypt(encrypted.left(17), cbcKey, cbcIv); },
          "multiple of 16" },
        { "wrong key", [&] { aes256CbcDecrypt(encrypted, otherKey, cbcIv); }, "bad padding" },
        { "damaged last block",
          [&] { aes256CbcDecrypt(lastBlockDamaged, cbcKey, cbcIv); },
          "bad padding" },
        // Its last plaintext byte, 0x10, claims a full padding block that is not there.
        { "unpadded nist ciphertext",
          [&] { aes256CbcDecrypt(cbcCipher, cbcKey, cbcIv); },
          "bad padding" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectCryptoError(c.call, c.message);
    }
}

struct GcmCase
{
    const char *name;
    QByteArray key;
    QByteArray nonce;
    QByteArray plain;
    QByteArray aad;
    QByteArray cipher;
    QByteArray tag;
};

// The AES-256 cases 13-16 of the published GCM test vectors (McGrew and Viega).
const QByteArray gcmKey15
        = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
const QByteArray gcmNonce15 = unhex("cafebabefacedbaddecaf888");
const QByteArray gcmPlain15
        = unhex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
const QByteArray gcmCipher15
        = unhex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
const GcmCase gcmCases[] = {
    { "case 13",
      QByteArray(32, 0),
      QByteArray(12, 0),
      {},
      {},
      {},
      unhex("530f8afbc74536b9a963b4f1c4cb738b") },
    { "case 14",
      QByteArray(32, 0),
      QByteArray(12, 0),
      QByteArray(16, 0),
      {},
      unhex("cea7403d4d606b6e074ec5d3baf39d18"),
      unhex("d0d1c8a799996bf0265b98b5d48ab919") },
    { "case 15",
      gcmKey15,
      gcmNonce15,
      gcmPlain15,
      {},
      gcmCipher15,
      unhex("b094dac5d93471bdec1a502270e3cc6c") },
    { "case 16",
      gcmKey15,
      gcmNonce15,
      gcmPlain15.left(60),
      unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
      gcmCipher15.left(60),
      unhex("76fc6ece0f4e1768cddf8853bb2d551b") },
};

TEST(Aes256Gcm, PublishedVectorsBothWays)
{
    for (const auto &c : gcmCases) {
        SCOPED_TRACE(c.name);
        const GcmSealed sealed = aes256GcmEncrypt(c.plain, c.key, c.nonce, c.aad);
        EXPECT_EQ(sealed.ciphertext, c.cipher);
        EXPECT_EQ(sealed.tag, c.tag);
        EXPECT_EQ(aes256GcmDecrypt(c.cipher, c.tag, c.key, c.nonce, c.aad), c.plain);
    }
}

TEST(Aes256Gcm, AnyChangeFailsAuthentication)
{
    const GcmCase &c = gcmCases[3];
    auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    const struct
    {
        const char *name;
        QByteArray cipher, tag, key, nonce, aad;
    } cases[] = {
        { "ciphertext", flipped(c.cipher, 10), c.tag, c.key, c.nonce, c.aad },
        { "truncated ciphertext", c.cipher.left(59), c.tag, c.key, c.nonce, c.aad },
        { "tag", c.cipher, flipped(c.tag, 15), c.key, c.nonce, c.aad },
        { "key", c.cipher, c.tag, flipped(c.key, 0), c.nonce, c.aad },
        { "nonce", c.cipher, c.tag, c.key, flipped(c.nonce, 11), c.aad },
        { "aad", c.cipher, c.tag, c.key, c.nonce, flipped(c.aad, 19) },
        { "aad missing", c.cipher, c.tag, c.key, c.nonce, {} },
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        expectCryptoError([&] { aes256GcmDecrypt(t.cipher, t.tag, t.key, t.nonce, t.aad); },
                          "authentication failed");
    }
}

TEST(Aes256Gcm, RefusesBadSizes)
{
    const GcmCase &c = gcmCases[2];
    expectCryptoError([&] { aes256GcmEncrypt(c.plain, c.key.left(16), c.nonce); },
                      "32 bytes, got 16");
    expectCryptoError([&] { aes256GcmEncrypt(c.plain, c.key, QByteArray(16, 0)); },
                      "12 bytes, got 16");
    // A short tag would weaken authentication; it is refused rather than checked.
    expectCryptoError([&] { aes256GcmDecrypt(c.cipher, c.tag.left(12), c.key, c.nonce); },
                      "16 bytes, got 12");
}

} // namespace
} // namespace korvane::crypto
