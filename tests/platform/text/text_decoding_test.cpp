/*
 * Checks that TextDecoding turns bytes into the right text along two paths: decodeFile has to tell
 * the encoding from the bytes alone, while decode is told a character set by name. The last test
 * compares the windows-1254 table with ICU one byte at a time.
 */
#include "platform/text/text_decoding.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TextDecodingTest, FilesAreReadInTheEncodingTheirBytesShow)
{
    const QString turkish = QStringLiteral("Ayşe Yılmaz;İğdır Çağrı Öz Ünal");
    const auto utf16 = [&](bool bigEndian) {
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        // encode() hands back a lazy result tied to the encoder, so it is turned into bytes before
        // the encoder goes out of scope. No BOM is written here; the rows that want one add it.
        return QByteArray(encoder.encode(turkish));
    };
    struct Case
    {
        const char *label;
        QByteArray bytes;
        QString expected;
    };
    // The Windows-1254 literals are cut in pieces because a hex escape swallows every hex digit
    // after it: \xFE followed directly by e would be read as one escape.
    const Case cases[] = {
        { "UTF-8", turkish.toUtf8(), turkish },
        { "UTF-8 with a BOM", "\xEF\xBB\xBF" + turkish.toUtf8(), turkish },
        { "UTF-16 LE with a BOM", "\xFF\xFE" + utf16(false), turkish },
        { "UTF-16 BE with a BOM", "\xFE\xFF" + utf16(true), turkish },
        { "UTF-16 LE without a BOM", utf16(false), turkish },
        { "UTF-16 BE without a BOM", utf16(true), turkish },
        // What a Turkish spreadsheet saves as plain "CSV".
        { "Windows-1254",
          QByteArray("Ay\xFE"
                     "e Y\xFDlmaz;\xDD\xF0"
                     "d\xFDr \xC7"
                     "a\xF0r\xFD \xD6z \xDCnal"),
          turkish },
        { "Windows-1254 punctuation",
          QByteArray("\x80 \x93"
                     "a\x94 \x96"),
          QStringLiteral("€ “a” –") },
        { "empty", QByteArray(), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextDecoding::decodeFile(c.bytes), c.expected);
    }
}

TEST(TextDecodingTest, NamedCharacterSets)
{
    // The two single-byte sets differ on 80 and 96: windows-1254 has € and – there, ISO-8859-9 has
    // control characters.
    const QByteArray bytes("\xDD\x80\xC3\x96");
    EXPECT_EQ(TextDecoding::decode(bytes, "windows-1254"), QStringLiteral("İ€Ã–"));
    EXPECT_EQ(TextDecoding::decode(bytes, "ISO-8859-9"), QStringLiteral("İ\u0080Ã\u0096"));
    EXPECT_EQ(TextDecoding::decode("\xC3\x96z", "UTF-8"), QStringLiteral("Öz"));
    EXPECT_EQ(TextDecoding::decode("\xC3\x96z", ""), QStringLiteral("Öz"));
    // An unknown name is no error: the bytes are read as UTF-8.
    EXPECT_EQ(TextDecoding::decode("\xC3\x96z", "no-such-charset"), QStringLiteral("Öz"));
}

// The table stands in for ICU where a Qt build has none; where it has, both must agree on every
// byte.
TEST(TextDecodingTest, Windows1254TableAgreesWithIcu)
{
    QStringDecoder icu("windows-1254");
    if (!icu.isValid())
        GTEST_SKIP() << "this Qt build converts windows-1254 without ICU";
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString expected = icu.decode(all);
    const QString table = TextDecoding::fromWindows1254(all);
    // One character per byte is needed before the loop may index the table's text.
    ASSERT_EQ(table.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(table.at(b).unicode(), expected.at(b).unicode()) << "byte " << b;
}

} // namespace
} // namespace korvane
