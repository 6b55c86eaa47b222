#include "domain/utils/money_input.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const char *const kMinus = "Tutar eksi olamaz.";
const char *const kCharacters = "Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül "
                                "içerebilir (örn. 1.250,50).";
const char *const kCommas = "Tutarda yalnızca bir virgül olabilir (örn. 1.250,50).";
const char *const kGroups = "Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın "
                            "(örn. 1.250,50).";
const char *const kDecimals = "Virgülden sonra en fazla iki hane (kuruş) yazılabilir.";
const char *const kNoDigits = "Geçerli bir tutar giriniz (örn. 1.250,50).";
const char *const kTooLarge = "Tutar en fazla 999.999.999.999,99 ₺ olabilir.";

TEST(MoneyInput, ReadsTurkishAmountsAndRefusesEverythingElseWithItsReason)
{
    struct Case
    {
        const char *text;
        qint64 kurus; // -1: not an amount
        const char *refusal; // for a text that is not an amount; nullptr for a blank one
    };
    const Case cases[] = {
        { "1.500", 150000, nullptr }, // the point parts thousands
        { "1500", 150000, nullptr },
        { "1.500,25", 150025, nullptr },
        { " 1.234.567,8 ", 123456780, nullptr },
        { "0,5", 50, nullptr },
        { ",5", 50, nullptr },
        { "12,", 1200, nullptr },
        { "99,99", 9999, nullptr },
        { "0", 0, nullptr },
        { "0,00", 0, nullptr },
        { "007,10", 710, nullptr },
        { "999.999.999.999,99", 99999999999999, nullptr },
        { "", -1, nullptr },
        { "   ", -1, nullptr },
        { "99,995", -1, kDecimals },
        { "1.500,255", -1, kDecimals },
        { "1.50", -1, kGroups }, // never a decimal point
        { "1.5", -1, kGroups },
        { "150.5", -1, kGroups },
        { "1.5000", -1, kGroups },
        { "1234.567", -1, kGroups },
        { ".500", -1, kGroups },
        { "0.500", -1, kGroups }, // half a lira with a point, not five hundred
        { "01.500", -1, kGroups },
        { "1..500", -1, kGroups },
        { "1.500.", -1, kGroups },
        { "1,500.00", -1, kGroups },
        { "1,2,3", -1, kCommas },
        { "-5", -1, kMinus },
        { "abc", -1, kCharacters },
        { "12a5", -1, kCharacters },
        { "1 500", -1, kCharacters },
        { "₺5", -1, kCharacters },
        { "+5", -1, kCharacters },
        { "1e3", -1, kCharacters },
        { ",", -1, kNoDigits },
        { "1000000000000", -1, kTooLarge },
        { "1.000.000.000.000,00", -1, kTooLarge },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const MoneyInput::Reading reading = MoneyInput::read(QString::fromUtf8(c.text));
        if (c.kurus >= 0) {
            ASSERT_TRUE(reading.isAmount()) << reading.refusal.toStdString();
            EXPECT_EQ(*reading.kurus, c.kurus);
            EXPECT_DOUBLE_EQ(reading.lira(), double(c.kurus) / 100.0);
        } else {
            EXPECT_FALSE(reading.isAmount());
            EXPECT_EQ(reading.refusal, c.refusal ? QString::fromUtf8(c.refusal) : QString());
            EXPECT_EQ(reading.isBlank(), c.refusal == nullptr);
            EXPECT_EQ(reading.lira(), 0.0);
        }
    }
}

TEST(MoneyInput, TheTypingFilterKeepsWhatCanStillBecomeAnAmount)
{
    const struct
    {
        const char *text;
        const char *kept;
    } cases[] = {
        { "1.500", "1.500" },
        { "1.500,25", "1.500,25" },
        { "1.500,255", "1.500,25" },
        { "99,995", "99,99" },
        { "1,2,3", "1,2" },
        { "-5", "" },
        { "12a5", "12" },
        { "1.5", "1.5" }, // left for the reading to refuse
        { "1250,758 TL", "1250,75" },
        { ",5", ",5" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneyInput::leadingText(QString::fromUtf8(c.text)), QString::fromUtf8(c.kept))
                << c.text;
}

TEST(MoneyInput, WhatTheProgramWritesIntoAFieldReadsBack)
{
    for (const qint64 kurus : { qint64(0), qint64(5), qint64(150025), qint64(99999999999999) }) {
        const QString text = MoneyInput::kurusEntryText(kurus);
        EXPECT_EQ(MoneyInput::read(text).kurus, kurus) << text.toStdString();
    }
    EXPECT_EQ(MoneyInput::entryText(1500.25), QStringLiteral("1500,25"));
    EXPECT_EQ(MoneyInput::entryText(0.1 + 0.2), QStringLiteral("0,30"));
    EXPECT_EQ(MoneyInput::kurusEntryText(-300), QStringLiteral("-3,00"));
}

} // namespace
} // namespace korvane
