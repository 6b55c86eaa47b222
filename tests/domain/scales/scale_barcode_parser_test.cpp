/*
 * Pins how 13-digit scale barcodes are recognised, checked and split into a product code and a
 * weight. The tests go from the check digit through the test for a candidate to tryParse, which
 * gives no result for a code that is no candidate but a result marked invalid for a wrong check
 * digit. Callers have to keep these two outcomes apart.
 */
#include "domain/services/scale_barcode_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The code with its right check digit.
QString withCheckDigit(const QString &first12)
{
    return first12 + QString::number(ScaleBarcodeParser::calculateEan13CheckDigit(first12));
}

TEST(ScaleBarcodeParserTest, CheckDigit)
{
    // Digits in odd places count once and those in even places three times: 10 + 3 * 8 = 34, and 6
    // is missing to the next ten.
    EXPECT_EQ(ScaleBarcodeParser::calculateEan13CheckDigit(QStringLiteral("200012301234")), 6);
    EXPECT_EQ(ScaleBarcodeParser::calculateEan13CheckDigit(QStringLiteral("400638133393")), 1);
    // Eleven digits, thirteen digits, a letter, an empty text and a full-width digit: exactly
    // twelve ASCII digits are accepted, and -1 cannot be mistaken for a check digit.
    for (const char *bad : { "20001230123", "2000123012345", "20001230123x", "", "２00012301234" })
        EXPECT_EQ(ScaleBarcodeParser::calculateEan13CheckDigit(QString::fromUtf8(bad)), -1) << bad;

    EXPECT_TRUE(ScaleBarcodeParser::verifyEan13Checksum(QStringLiteral("2000123012346")));
    EXPECT_FALSE(ScaleBarcodeParser::verifyEan13Checksum(QStringLiteral("2000123012347")));
    // The checksum test does not trim, whereas the candidate test below accepts spaces around the
    // code.
    EXPECT_FALSE(ScaleBarcodeParser::verifyEan13Checksum(QStringLiteral(" 2000123012346")));
}

TEST(ScaleBarcodeParserTest, Candidates)
{
    struct Case
    {
        const char *code;
        bool candidate;
    };
    // A candidate has thirteen digits after trimming and starts with 20 to 29; 19 and 30 lie just
    // outside. The check digit plays no part: 2500000000000 passes although its check digit would
    // be 3.
    const Case cases[] = {
        { "2000123012346", true },   { " 2900123012346 ", true }, { "2500000000000", true },
        { "1900123012346", false },  { "3000123012346", false },  { "200012301234", false },
        { "20001230123460", false }, { "20001230123a6", false },  { "", false },
        { "+200012301234", false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScaleBarcodeParser::isScaleBarcodeCandidate(QString::fromUtf8(c.code)),
                  c.candidate)
                << c.code;
        if (!c.candidate) {
            EXPECT_FALSE(ScaleBarcodeParser::tryParse(QString::fromUtf8(c.code))) << c.code;
        }
    }
}

TEST(ScaleBarcodeParserTest, WeightAndLookupCodes)
{
    struct Case
    {
        QString code;
        int grams;
        QStringList lookupCodes;
    };
    // After two leading digits come five for the product and five for the grams: 20 00123 01234 6
    // is product 00123 with 1234 g. The lookup codes are, in this order, the five digits, the same
    // without leading zeros if that differs, and the first seven digits. A product of only zeros
    // keeps one zero.
    const Case cases[] = {
        { QStringLiteral(" 2000123012346 "),
          1234,
          { QStringLiteral("00123"), QStringLiteral("123"), QStringLiteral("2000123") } },
        { withCheckDigit(QStringLiteral("211234500500")),
          500,
          { QStringLiteral("12345"), QStringLiteral("2112345") } },
        { withCheckDigit(QStringLiteral("220000099999")),
          99999,
          { QStringLiteral("00000"), QStringLiteral("0"), QStringLiteral("2200000") } },
        { withCheckDigit(QStringLiteral("270004200000")),
          0,
          { QStringLiteral("00042"), QStringLiteral("42"), QStringLiteral("2700042") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const auto result = ScaleBarcodeParser::tryParse(c.code);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->checksumValid);
        EXPECT_EQ(result->weightGrams, c.grams);
        EXPECT_EQ(result->priceKurus, 0);
        EXPECT_EQ(result->type, ScaleBarcodeType::weightEmbedded);
        EXPECT_EQ(result->lookupCodes, c.lookupCodes);
    }
}

TEST(ScaleBarcodeParserTest, WrongCheckDigitIsAResultWithoutLookupCodes)
{
    const auto result = ScaleBarcodeParser::tryParse(QStringLiteral("2000123012347"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->checksumValid);
    // The digits would read as 1234 g, but with a wrong check digit no weight is given out.
    EXPECT_EQ(result->weightGrams, 0);
    EXPECT_TRUE(result->lookupCodes.isEmpty());
}

} // namespace
} // namespace korvane
