/*
 * Pins down the pieces that TSPL labels are built from. TsplText cleans and shortens text, the
 * font profile and TsplTextLayout work out how many characters or what scale fit a space in dots,
 * and TsplCommandStream turns the results into Latin-1 command lines ending in CR LF. Whole byte
 * strings are compared, because the printer reads the syntax literally. Drawn text may lose a
 * character to a question mark, but barcodes, QR codes and raw lines throw instead.
 */
#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "infrastructure/printing/labels/tspl_text_fitting.h"
#include "platform/errors/app_error.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

TEST(LabelTextTools, FitCleansFoldsAndCuts)
{
    struct Case
    {
        QString text;
        int maxChars;
        QString expected;
    };
    // The cut mark counts towards the limit: "Cay bardagi" at 8 keeps six characters and adds two
    // dots. At 2 there is no room for text and mark, and a single letter remains. Double quotes
    // become apostrophes because a double quote would end the TSPL string.
    const Case cases[] = {
        { u"  Çay  bardağı "_qs, 8, u"Cay ba.."_qs },
        { u"  Çay  bardağı "_qs, 20, u"Cay bardagi"_qs },
        { u"abc"_qs, 2, u"a"_qs },
        { QString(), 1, QString() },
        { u"12\" ekran"_qs, 20, u"12' ekran"_qs },
        { u"a\tb\n\nc"_qs, 10, u"a b c"_qs },
        { u"abcdef"_qs, 3, u"a.."_qs },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TsplText::fit(c.text, c.maxChars), c.expected) << c.text.toStdString();
}

TEST(LabelTextTools, AsciiFoldsTurkishLettersAndTheLiraSignOnly)
{
    EXPECT_EQ(TsplText::ascii(u"₺125"_qs), u"TL125"_qs);
    EXPECT_EQ(TsplText::ascii(u"İĞNE"_qs), u"IGNE"_qs);
    EXPECT_EQ(TsplText::ascii(u"çÇğĞıİöÖşŞüÜ"_qs), u"cCgGiIoOsSuU"_qs);
    // Other letters pass through unchanged; whether they can be sent is decided by the stream,
    // which writes é as the Latin-1 byte E9.
    EXPECT_EQ(TsplText::ascii(u"é€"_qs), u"é€"_qs);

    TsplCommandStream stream;
    stream.writeln(TsplText::ascii(u"é"_qs));
    EXPECT_EQ(stream.bytes(), QByteArray("\xE9\r\n"));
}

TEST(LabelTextTools, WrapFillsLinesAndMarksWhatWasLeftOut)
{
    struct Case
    {
        QString text;
        int maxLines;
        QStringList expected;
    };
    const Case cases[] = {
        { u"AAA BBB CCC DDD"_qs, 2, { u"AAA BBB"_qs, u"CCC DDD"_qs } },
        // What the last line cannot hold is marked, never dropped unseen.
        { u"AAA BBB CCC DDD EEE"_qs, 2, { u"AAA BBB"_qs, u"CCC D.."_qs } },
        { u"AAA BBB CCC DDD"_qs, 1, { u"AAA B.."_qs } },
        { u"ABCDEFGHIJKLMNOPQRST"_qs, 2, { u"ABCDEFG"_qs } },
        { u"ABCDEFGHIJKLMNOPQRST"_qs, 3, { u"ABCDEFG"_qs, u"HIJKLMN"_qs } },
        { u"short"_qs, 1, { u"short"_qs } },
        { u"AAA  BBB   CCCCCCCCC"_qs, 2, { u"AAA BBB"_qs, u"CCCCC.."_qs } },
        { u"AAAAAAA BB"_qs, 3, { u"AAAAAAA"_qs, u"BB"_qs } },
    };
    const TsplFontProfile &profile = tsplProfiles::font2; // 100 dots hold 7 characters
    for (const Case &c : cases)
        EXPECT_EQ(profile.wrap(c.text, 100, c.maxLines), c.expected) << c.text.toStdString();
    // A width of zero or less still gives one character, so fit and wrap never receive a limit of
    // 0 from here.
    EXPECT_EQ(profile.maxChars(0), 1);
    EXPECT_EQ(profile.maxChars(-30), 1);
    // Three characters of 14 dots each; 100 / 14 rounded down gives the 7 used above.
    EXPECT_EQ(profile.measureWidth(u"abc"_qs), 42);
}

TEST(LabelTextTools, WidestLayoutTakesTheFirstEntryThatFits)
{
    struct Case
    {
        int chars;
        int maxWidth;
        int maxHeight;
        TsplTextLayout expected;
    };
    // Expected values are font, height, width, then the scale across and down. Five characters of
    // font 4 at 3 across need 5 * 24 * 3 = 360 dots, too many for 300, so 2 across is taken with
    // 240. Forty characters fit nowhere and get the smallest entry, even though its 320 dots are
    // too wide: the caller must still check the width.
    const Case cases[] = {
        { 17, 300, 26, { u"1"_qs, 24, 136, 1, 2 } },   { 0, 10, 10, { u"1"_qs, 12, 0, 1, 1 } },
        { 3, 1000, 1000, { u"4"_qs, 64, 216, 3, 2 } }, { 5, 300, 64, { u"4"_qs, 64, 240, 2, 2 } },
        { 10, 300, 64, { u"4"_qs, 64, 240, 1, 2 } },   { 40, 300, 64, { u"1"_qs, 12, 320, 1, 1 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TsplTextLayout::widest(QString(c.chars, u'x'), c.maxWidth, c.maxHeight),
                  c.expected)
                << c.chars;
}

TEST(LabelTextTools, CommandLinesHaveTheirExactSyntax)
{
    TsplCommandStream stream;
    stream.beginLabel({ 50, 30, 2, true, 1 });
    // The quotes become apostrophes, and CR and LF become a blank each, hence the two blanks
    // before "now". Left as they are, they would end the text or the command early.
    stream.text(10, 20, u"3"_qs, 1, 2, u"say \"hi\"\r\nnow"_qs);
    stream.bar(16, 38, 368, 2);
    stream.barcode128(16, 42, 48, u"869"_qs);
    // The wide bar is twice the narrow one: 1,2 in the line above and 2,4 here. The twelve digits
    // are sent as given, with no check digit added.
    stream.barcode(22, 42, u"EAN13"_qs, 48, 2, u"869050401234"_qs);
    stream.qrcode(-5, 0, u'L', 2, u"order|1"_qs);
    stream.print(3);
    EXPECT_EQ(stream.bytes(),
              QByteArray("SIZE 50 mm,30 mm\r\nGAP 2 mm,0 mm\r\nGAPDETECT\r\nDENSITY 8\r\n"
                         "DIRECTION 1\r\nREFERENCE 0,0\r\nCLS\r\n"
                         "TEXT 10,20,\"3\",0,1,2,\"say 'hi'  now\"\r\n"
                         "BAR 16,38,368,2\r\n"
                         "BARCODE 16,42,\"128\",48,0,0,1,2,\"869\"\r\n"
                         "BARCODE 22,42,\"EAN13\",48,0,0,2,4,\"869050401234\"\r\n"
                         "QRCODE -5,0,L,2,A,0,\"order|1\"\r\n"
                         "PRINT 3,1\r\n"));

    // Only 1 is passed on as a direction; other values are written as 0.
    for (const int direction : { 0, 2, -1 }) {
        TsplCommandStream other;
        other.beginLabel({ 50, 30, 0, false, direction });
        EXPECT_TRUE(other.bytes().contains("\r\nDIRECTION 0\r\n")) << direction;
        EXPECT_FALSE(other.bytes().contains("GAPDETECT"));
    }
}

// A name with a typographic quote or a euro sign still gets its label; a barcode or QR content
// that cannot be sent as it is must not print as another value.
TEST(LabelTextTools, TextLinesPrintUnencodableCharactersAsQuestionMarks)
{
    TsplCommandStream stream;
    stream.text(0, 0, u"2"_qs, 1, 1, u"Ali’s 5€ ☕"_qs);
    EXPECT_EQ(stream.bytes(), QByteArray("TEXT 0,0,\"2\",0,1,1,\"Ali?s 5? ?\"\r\n"));

    TsplCommandStream strict;
    EXPECT_THROW(strict.barcode128(0, 0, 40, u"12€"_qs), ArgumentError);
    EXPECT_THROW(strict.qrcode(0, 0, u'M', 2, u"’"_qs), ArgumentError);
    EXPECT_THROW(strict.writeln(u"€"_qs), ArgumentError);
}

// A 0 bit prints: the reverse of the receipt raster, so a shared packer would print negatives.
TEST(LabelTextTools, BitmapDataClearsABitForEachPrintedDot)
{
    // Ten dots take two bytes a row. Row 0 clears the top bit of its first byte, FF to 7F; row 1
    // clears dots 7 and 8, the last bit of one byte and the first of the next, giving FE 7F. The
    // six padding bits stay 1 and so do not print.
    const QByteArray data = packTsplBitmap(10, 2, [](int x, int y) {
        return (y == 0 && x == 0) || (y == 1 && (x == 7 || x == 8));
    });
    EXPECT_EQ(data, QByteArray("\x7F\xFF\xFE\x7F", 4));

    TsplCommandStream stream;
    stream.bitmap(3, 4, 2, 2, data);
    EXPECT_EQ(stream.bytes(), QByteArray("BITMAP 3,4,2,2,0,\x7F\xFF\xFE\x7F\r\n", 23));
    // Two bytes by three rows need 6 bytes and data has 4. With too few, the printer would take
    // the following commands as picture data.
    EXPECT_THROW(stream.bitmap(0, 0, 2, 3, data), ArgumentError);
}

TEST(LabelTextTools, CrossedClampBoundsFailNamingTheLowerBound)
{
    EXPECT_EQ(tspl::clampChecked(5, 1, 3), 3);
    EXPECT_EQ(tspl::clampChecked(-1, 0, 10), 0);
    // std::clamp has undefined behaviour when the lower bound exceeds the upper, so the checked
    // version has to throw. The message names 84, the bound that did not fit.
    try {
        tspl::clampChecked(50, 84, 46);
        FAIL() << "crossed bounds accepted";
    } catch (const ArgumentError &error) {
        EXPECT_TRUE(error.message().contains(u"84"_qs)) << error.what();
    }
    EXPECT_EQ(tspl::normalizedDpi(0), 203);
    EXPECT_EQ(tspl::normalizedDpi(150), 150);
    EXPECT_EQ(tspl::normalizedDpi(300), 300);
    // Halves round away from zero on the negative side too, so -2.5 gives -3 and not -2.
    EXPECT_EQ(tspl::roundHalfAway(-2.5), -3);
    EXPECT_EQ(tspl::dotsFromMm(50, 203), 400);
}

} // namespace
} // namespace korvane::test
