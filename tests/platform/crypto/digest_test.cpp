#include "platform/crypto/crypto_error.h"
#include "platform/crypto/digest.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korvane::crypto {
namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

struct Sha256Case
{
    const char *name;
    QByteArray message;
    const char *digest;
};

// FIPS 180-2 examples.
const Sha256Case sha256Cases[] = {
    { "empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
    { "abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    { "448 bits",
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    { "million a",
      QByteArray(1000000, 'a'),
      "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
};

TEST(Sha256, PublishedVectorsOneShotAndStreamed)
{
    for (const auto &c : sha256Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHex(sha256(c.message)), QString::fromLatin1(c.digest));

        // Pieces that straddle the 64-byte block boundary.
        Sha256 hasher;
        for (qsizetype at = 0; at < c.message.size(); at += 7)
            hasher.addData(c.message.mid(at, 7));
        EXPECT_EQ(hasher.result(), hex(c.digest));
    }
}

TEST(Sha256, ResultMidStreamKeepsTheHasherGoing)
{
    Sha256 hasher;
    hasher.addData("ab");
    EXPECT_EQ(hasher.result(), sha256("ab"));
    hasher.addData("c");
    EXPECT_EQ(hasher.result(), sha256("abc"));
    hasher.reset();
    EXPECT_EQ(hasher.result(), sha256(""));
}

TEST(Sha256, FileIsHashedLikeItsContents)
{
    test::TempDir dir;
    // More than a few read chunks, and not a whole number of them.
    QByteArray content;
    for (int i = 0; i < 3 * 64 * 1024 + 5; ++i)
        content.append(static_cast<char>(i * 31 % 251));
    const QString big = dir.filePath("big.bin");
    const QString empty = dir.filePath("empty.bin");
    for (const auto &[path, data] :
         { std::pair { big, content }, std::pair { empty, QByteArray() } }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }

    EXPECT_EQ(sha256File(big), sha256(content));
    EXPECT_EQ(sha256File(empty), sha256(""));
    EXPECT_EQ(sha256File(dir.filePath("missing.bin")), std::nullopt);
    EXPECT_EQ(sha256File(dir.path()), std::nullopt);
}

struct HmacCase
{
    const char *name;
    QByteArray key;
    QByteArray data;
    const char *mac;
};

// RFC 4231 test cases (5 is a truncated output and left out), plus the empty key and message.
const HmacCase hmacCases[] = {
    { "rfc 4231 case 1",
      QByteArray(20, '\x0b'),
      "Hi There",
      "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
    { "rfc 4231 case 2",
      "Jefe",
      "what do ya want for nothing?",
      "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
    { "rfc 4231 case 3",
      QByteArray(20, '\xaa'),
      QByteArray(50, '\xdd'),
      "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
    { "rfc 4231 case 4",
      QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
      QByteArray(50, '\xcd'),
      "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b" },
    { "rfc 4231 case 6 (key longer than a block)",
      QByteArray(131, '\xaa'),
      "Test Using Larger Than Block-Size Key - Hash Key First",
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    { "rfc 4231 case 7 (key and data longer than a block)",
      QByteArray(131, '\xaa'),
      "This is a test using a larger than block-size key and a larger than block-size data. "
      "The key needs to be hashed before being used by the HMAC algorithm.",
      "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
    { "empty key and message",
      QByteArray(),
      QByteArray(),
      "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad" },
};

TEST(HmacSha256, PublishedVectors)
{
    for (const auto &c : hmacCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hmacSha256(c.key, c.data), hex(c.mac));
    }
}

TEST(Pbkdf2HmacSha256, Rfc7914Vectors)
{
    struct Case
    {
        const char *password;
        const char *salt;
        int iterations;
        const char *key;
    };
    const Case cases[] = {
        { "passwd",
          "salt",
          1,
          "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783" },
        { "Password",
          "NaCl",
          80000,
          "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(pbkdf2HmacSha256(c.password, c.salt, c.iterations, 64), hex(c.key));
        // A shorter key is the same stream cut short.
        EXPECT_EQ(pbkdf2HmacSha256(c.password, c.salt, c.iterations, 32), hex(c.key).left(32));
    }
}

TEST(Pbkdf2HmacSha256, RefusesNoIterationsOrNoKey)
{
    EXPECT_THROW(pbkdf2HmacSha256("pw", "salt", 0, 32), CryptoError);
    EXPECT_THROW(pbkdf2HmacSha256("pw", "salt", 1, 0), CryptoError);
}

TEST(Hex, WritesLowerCaseAndReadsStrictly)
{
    EXPECT_EQ(toHex(QByteArray("\x00\xab\xff\x10", 4)), QStringLiteral("00abff10"));
    EXPECT_EQ(fromHex(u"00ABff10"), QByteArray("\x00\xab\xff\x10", 4));
    EXPECT_EQ(fromHex(u""), QByteArray());
    for (const QStringView bad : { u"abc", u"zz", u"0 12", u"0x12", u"ab\u0661\u0662" })
        EXPECT_EQ(fromHex(bad), std::nullopt) << bad.toString();
}

TEST(ConstantTimeEquals, EqualOnlyForTheSameBytes)
{
    const QByteArray mac = hex("b0344c61d8db38535ca8afceaf0bf12b");
    QByteArray lastDiffers = mac;
    lastDiffers[15] = static_cast<char>(lastDiffers[15] ^ 1);
    EXPECT_TRUE(constantTimeEquals(mac, QByteArray(mac)));
    EXPECT_TRUE(constantTimeEquals(QByteArray(), QByteArray()));
    EXPECT_FALSE(constantTimeEquals(mac, lastDiffers));
    EXPECT_FALSE(constantTimeEquals(mac, mac.left(8)));
    EXPECT_FALSE(constantTimeEquals(QByteArray(), mac));
}

} // namespace
} // namespace korvane::crypto
