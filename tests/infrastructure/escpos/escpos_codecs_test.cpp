#include "infrastructure/printing/printing_renderers_codecs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <vector>

namespace korvane {
namespace {

// glibc's own conversion of one character, or nothing when the code page has no byte for it.
QByteArray iconvByte(const char *codePage, const QString &character)
{
    iconv_t cd = iconv_open(codePage, "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    QByteArray in = character.toUtf8();
    char out[8] = {};
    char *inPtr = in.data();
    char *outPtr = out;
    size_t inLeft = size_t(in.size());
    size_t outLeft = sizeof out;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1))
        return {};
    return QByteArray(out, int(sizeof out - outLeft));
}

const QString kTurkishLetters = QStringLiteral("ğĞşŞıİçÇöÖüÜ");

TEST(EscPosCodecs, TurkishLettersAreTheCodePagesOwnBytes)
{
    for (const QChar letter : kTurkishLetters) {
        const QString text(letter);
        SCOPED_TRACE(text.toStdString());
        const QByteArray cp857 = iconvByte("CP857", text);
        const QByteArray cp1254 = iconvByte("CP1254", text);
        ASSERT_EQ(cp857.size(), 1);
        ASSERT_EQ(cp1254.size(), 1);
        EXPECT_EQ(EscPosCodecs::cp857(text), cp857);
        EXPECT_EQ(EscPosCodecs::cp1254(text), cp1254);
    }
    EXPECT_EQ(EscPosCodecs::universalTurkish(kTurkishLetters), QByteArray("gGsSiIcCoOuU"));
}

// Every other character of the first planes: ASCII passes, the rest is replaced even where the
// code page has a byte for it.
TEST(EscPosCodecs, OnlyTheLetterTableIsMapped)
{
    for (char32_t point = 1; point < 0x3000; ++point) {
        if ((point >= 0xD800 && point <= 0xDFFF) || kTurkishLetters.contains(QChar(point))
            || point == 0x20BA)
            continue;
        const QString text = QString::fromUcs4(&point, 1);
        if (point <= 127) {
            const QByteArray ascii(1, char(point));
            ASSERT_EQ(EscPosCodecs::cp857(text), ascii);
            ASSERT_EQ(EscPosCodecs::cp1254(text), ascii);
            ASSERT_EQ(EscPosCodecs::universalTurkish(text), ascii);
            ASSERT_EQ(iconvByte("CP857", text), ascii) << "glibc sanity";
            continue;
        }
        ASSERT_EQ(EscPosCodecs::cp857(text), QByteArray("?")) << unsigned(point);
        ASSERT_EQ(EscPosCodecs::cp1254(text), QByteArray("?")) << unsigned(point);
        ASSERT_EQ(EscPosCodecs::universalTurkish(text), QByteArray(" ")) << unsigned(point);
    }
    // é has a byte in both code pages (130 and 233) and is still replaced.
    EXPECT_EQ(iconvByte("CP857", QStringLiteral("é")), QByteArray("\x82"));
    EXPECT_EQ(EscPosCodecs::cp857(QStringLiteral("é")), QByteArray("?"));
}

TEST(EscPosCodecs, Examples)
{
    struct Case
    {
        QString text;
        QByteArray universal;
        QByteArray cp857;
        QByteArray cp1254;
    };
    const std::vector<Case> cases {
        { QString(), {}, {}, {} },
        { QStringLiteral("İndirim:"), "Indirim:", "\x98ndirim:", "\xddndirim:" },
        { QStringLiteral("₺"), "TL", "TL", "TL" },
        { QStringLiteral("12,50 ₺"), "12,50 TL", "12,50 TL", "12,50 TL" },
        { QStringLiteral("—"), " ", "?", "?" },
        // A surrogate pair is one character; an unpaired surrogate is one by itself.
        { QStringLiteral("a😀b"), "a b", "a?b", "a?b" },
        { QString(QChar(0xD83D)) + QStringLiteral("x"), " x", "?x", "?x" },
        { QStringLiteral("Müşteri Öz"),
          "Musteri Oz",
          "M\x81\x9fteri \x99z",
          "M\xfc\xfeteri \xd6z" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EscPosCodecs::universalTurkish(c.text), c.universal);
        EXPECT_EQ(EscPosCodecs::cp857(c.text), c.cp857);
        EXPECT_EQ(EscPosCodecs::cp1254(c.text), c.cp1254);
    }
}

TEST(EscPosCodecs, QrCommandBlock)
{
    const QByteArray head = QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x04", 8)
            + QByteArray("\x1d\x28\x6b\x03\x00\x31\x45\x30", 8);
    const QByteArray print("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8);
    EXPECT_EQ(EscPosCodecs::qr(QStringLiteral("abc")),
              head + QByteArray("\x1d\x28\x6b\x06\x00\x31\x50\x30", 8) + "abc" + print);
    EXPECT_EQ(EscPosCodecs::qr(QString()),
              head + QByteArray("\x1d\x28\x6b\x03\x00\x31\x50\x30", 8) + print);

    // 300 UTF-8 bytes: 150 two-byte letters.
    const QByteArray block = EscPosCodecs::qr(QString(150, QChar(u'ş')));
    ASSERT_EQ(block.size(), 32 + 300);
    EXPECT_EQ(uchar(block.at(19)), 47);
    EXPECT_EQ(uchar(block.at(20)), 1);
    EXPECT_EQ(block.mid(24, 300), QString(150, QChar(u'ş')).toUtf8());

    // Beyond the 16-bit length the data is cut at a whole character, and the length says so.
    const QByteArray huge = EscPosCodecs::qr(QString(40000, QChar(u'ş')));
    const int stored = uchar(huge.at(19)) | (uchar(huge.at(20)) << 8);
    EXPECT_EQ(stored - 3, huge.size() - 32);
    EXPECT_EQ((stored - 3) % 2, 0);
    EXPECT_TRUE(huge.endsWith(print));
}

TEST(EscPosCodecs, CodePageModes)
{
    struct Case
    {
        const char *design;
        int table;
        QByteArray encodedI;
    };
    const std::vector<Case> cases {
        { R"({})", -1, "I" },
        { R"({"turkishMode":"universal"})", -1, "I" },
        { R"({"turkishMode":"CP857"})", -1, "I" },
        { R"({"turkishMode":" cp857"})", -1, "I" },
        { R"({"turkishMode":"cp857"})", 13, "\x98" },
        { R"({"turkishMode":"cp857","printerBrand":"XPrinter"})", 24, "\x98" },
        { R"({"turkishMode":"cp857","printerBrand":"Epson","driver":"pos-xprinter-80"})",
          24,
          "\x98" },
        { R"({"turkishMode":"cp857","model":"TM-T20"})", 13, "\x98" },
        { R"({"turkishMode":"cp857_xprinter"})", 24, "\x98" },
        { R"({"turkishMode":"cp1254"})", 70, "\xdd" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.design);
        const EscPosTextMode mode = EscPosTextMode::fromDesign(Json::parse(c.design));
        EXPECT_EQ(mode.codeTable, c.table);
        EXPECT_EQ(mode.encode(QStringLiteral("İ")), c.encodedI);
        EXPECT_EQ(mode.selectTable(),
                  c.table < 0 ? QByteArray() : QByteArray("\x1b\x74", 2) + char(c.table));
    }
}

} // namespace
} // namespace korvane
