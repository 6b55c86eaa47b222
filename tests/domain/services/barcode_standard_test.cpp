/*
 * Pins down how a code is brought to its stored form, how the 12-digit and zero-led 13-digit
 * spellings of one code map to each other, and which spellings a lookup tries. Each test is a
 * table run through static functions of BarcodeStandard, so the cases share no state and their
 * order does not matter.
 */
#include "domain/services/barcode_standard.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Outer blanks and a trailing .0 go first, then a 13-digit code led by 0 loses that zero:
// 0012345678905.0 becomes 012345678905. The .0 stays when letters or nothing precede it. In these
// rows the catalog form differs only in padding 7 digits to 8.
TEST(BarcodeStandard, StoredForm)
{
    const struct
    {
        const char *code;
        const char *normalized;
        const char *readyCatalog;
    } cases[] = {
        { "  0012345678905  ", "012345678905", "012345678905" },
        { "8690000000001", "8690000000001", "8690000000001" },
        { "869123.0", "869123", "869123" },
        { "AB12.0", "AB12.0", "AB12.0" },
        { "0012345678905.0", "012345678905", "012345678905" },
        { "00012345678905", "00012345678905", "00012345678905" }, // 14 digits stay
        { "123", "123", "123" },
        { "1234567", "1234567", "01234567" },
        { "1234567.0", "1234567", "01234567" },
        { "123456", "123456", "123456" },
        { "ABCDEFG", "ABCDEFG", "ABCDEFG" },
        { ".0", ".0", ".0" },
        { "", "", "" },
    };
    for (const auto &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(BarcodeStandard::normalize(code), QString::fromLatin1(c.normalized)) << c.code;
        EXPECT_EQ(BarcodeStandard::normalizeReadyCatalog(code), QString::fromLatin1(c.readyCatalog))
                << c.code;
    }
}

TEST(BarcodeStandard, Equivalent)
{
    const struct
    {
        const char *code;
        const char *other; // nullptr: none
    } cases[] = {
        { "012345678905", "0012345678905" },
        { "0012345678905", "012345678905" },
        { " 012345678905 ", "0012345678905" },
        { "1012345678905", nullptr },
        { "01234567890A", nullptr },
        { "12345678", nullptr },
        { "", nullptr },
    };
    for (const auto &c : cases) {
        const auto other = BarcodeStandard::equivalent(QString::fromLatin1(c.code));
        if (c.other)
            EXPECT_EQ(other, QString::fromLatin1(c.other)) << c.code;
        else
            EXPECT_EQ(other, std::nullopt) << c.code;
    }
}

// Candidates come in order and without repeats: the normalized code, the trimmed input if
// different, then the equivalent. Blank input still gives one empty candidate.
TEST(BarcodeStandard, LookupCandidates)
{
    const struct
    {
        const char *code;
        QStringList candidates;
    } cases[] = {
        { "0012345678905", { "012345678905", "0012345678905" } },
        { "012345678905", { "012345678905", "0012345678905" } },
        { " 012345678905.0 ", { "012345678905", "012345678905.0", "0012345678905" } },
        { "123.0", { "123", "123.0" } },
        { "8690000000001", { "8690000000001" } },
        { "  ", { "" } },
        { "", { "" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(BarcodeStandard::lookupCandidates(QString::fromLatin1(c.code)), c.candidates)
                << c.code;
}

} // namespace
} // namespace korvane
