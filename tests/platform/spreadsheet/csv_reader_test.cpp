/*
 * Pins down how CsvReader cuts text into records and how it picks a separator from the text alone.
 * Both tests walk a table of inputs with their expected results, so a new rule means one more row.
 * Reading is given its separator by the caller and guessing is checked apart from it.
 */
#include "platform/spreadsheet/csv_reader.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Records = QList<QStringList>;

TEST(CsvReaderTest, ReadsQuotedFieldsAndRecordEnds)
{
    struct Case
    {
        const char *label;
        QString text;
        Records expected;
    };
    const Case cases[] = {
        { "plain, no final line break",
          QStringLiteral("a,b\nc,d"),
          { { "a", "b" }, { "c", "d" } } },
        { "separator, line break and doubled quote inside quotes",
          QStringLiteral("\"Kaya, Ali\",\"Satır 1\r\nSatır 2\",\"5\"\" ekran\"\r\n"),
          { { "Kaya, Ali", "Satır 1\r\nSatır 2", "5\" ekran" } } },
        { "CRLF, LF and a lone CR end records",
          QStringLiteral("a\r\nb\nc\rd"),
          { { "a" }, { "b" }, { "c" }, { "d" } } },
        { "empty fields and a trailing separator",
          QStringLiteral("a,,\n,b"),
          { { "a", "", "" }, { "", "b" } } },
        { "empty lines are no records",
          QStringLiteral("\n\na\r\n\r\nb\n\n"),
          { { "a" }, { "b" } } },
        { "a quote inside an unquoted field is a character",
          QStringLiteral("5\" ekran,x"),
          { { "5\" ekran", "x" } } },
        { "blanks before an opening quote dropped, text after the closing one kept",
          QStringLiteral("a, \"b,c\" d"),
          { { "a", "b,c d" } } },
        { "an unclosed quote runs to the end", QStringLiteral("a,\"b\nc"), { { "a", "b\nc" } } },
        { "fields put together from pieces, record after record, each its own text",
          QStringLiteral(
                  "\"a\"\"b\",x \"y\" z\n\"longer \"\"one\"\" here\" tail,\"q\"r\n\"s\"\"t\""),
          { { "a\"b", "x \"y\" z" }, { "longer \"one\" here tail", "qr" }, { "s\"t" } } },
        { "empty text", QString(), {} },
    };
    for (const Case &c : cases) {
        // Puts the row's label into a failure message, since one EXPECT line serves the whole
        // table.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CsvReader::read(c.text, QLatin1Char(',')), c.expected);
    }
    // With ';' as separator the tab is plain text and the quoted ';' does not split, so the tail
    // after the closing quote joins the field.
    EXPECT_EQ(CsvReader::read(QStringLiteral("a;\"b;c\"\tx"), QLatin1Char(';')),
              (Records { { "a", "b;c\tx" } }));
}

TEST(CsvReaderTest, GuessesTheSeparatorFromTheFirstRecord)
{
    struct Case
    {
        QString text;
        char16_t expected;
    };
    // Separators count outside quotes and in the first record: the ';' in "Ad; Soyad" is passed
    // over, and the three commas after the line break in a;b\nc,d,e,f do not beat the one ';'
    // before it. One of each in a;b,c gives ';', and text with no separator gives the comma.
    const Case cases[] = {
        { QStringLiteral("Ad;Telefon\n"), u';' },
        { QStringLiteral("a,b;c,d"), u',' },
        { QStringLiteral("\"Ad; Soyad\",Telefon"), u',' },
        { QStringLiteral("İsim\tTelefon\tE-posta"), u'\t' },
        { QStringLiteral("a;b\nc,d,e,f"), u';' },
        { QStringLiteral("a;b,c"), u';' },
        { QStringLiteral("Telefon"), u',' },
        { QString(), u',' },
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvReader::guessSeparator(c.text), QChar(c.expected)) << c.text.toStdString();
}

} // namespace
} // namespace korvane
