#include "config/turkish_normalization.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
using namespace Qt::StringLiterals;
namespace {

struct TextCase
{
    QString input;
    QString expected;
};

TEST(TurkishNormalization, UpperCasesTheTurkishWay)
{
    const TextCase cases[] = {
        { u"  istanbul ılıca  "_s, u"İSTANBUL ILICA"_s },
        { u"şükrü çağlar öğüt"_s, u"ŞÜKRÜ ÇAĞLAR ÖĞÜT"_s },
        { u"İzmir IĞDIR"_s, u"İZMİR IĞDIR"_s },
        { u"café 12"_s, u"CAFÉ 12"_s },
        { QString(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TurkishNormalization::toTurkishUpperCase(c.input), c.expected) << c.input;
}

TEST(TurkishNormalization, FoldsTurkishLettersToAscii)
{
    const TextCase cases[] = {
        { u"  İĞNE Şişe ÇÖP Ülkü  "_s, u"igne sise cop ulku"_s },
        { u"ŞÜKRÜ"_s, u"sukru"_s },
        { u"Şükrü"_s, u"sukru"_s },
        { u"IŞIK ışık"_s, u"isik isik"_s },
        // A decomposed İ (I + combining dot above) folds like the composed one.
        { u"I\u0307stanbul"_s, u"istanbul"_s },
        { u" Plain ASCII Text "_s, u"plain ascii text"_s },
        // Other marked letters are only lower-cased.
        { u"CAFÉ Âlâ"_s, u"café âlâ"_s },
        { u"ΣΟΦΊΑ Ω"_s, u"σοφία ω"_s },
        // A letter beyond the Basic Multilingual Plane lower-cases as its pair.
        { u"\U00010400Ş İ"_s, u"\U00010428s i"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TurkishNormalization::normalizeTurkish(c.input), c.expected) << c.input;
}

TEST(TurkishNormalization, UpperCasedNamesFoldLikeTheirOriginal)
{
    const QString names[] = { u"Ayşe Yılmaz"_s, u"ibrahim öztürk"_s, u"Çiğdem Işıklı"_s };
    for (const QString &name : names)
        EXPECT_EQ(TurkishNormalization::normalizeTurkish(
                          TurkishNormalization::toTurkishUpperCase(name)),
                  TurkishNormalization::normalizeTurkish(name))
                << name;
}

// The byte fold the customer search uses takes the texts whose fold is plain ASCII and gives what
// the fold of the decoded text gives; every other character, and any broken UTF-8, is left to it.
TEST(TurkishNormalization, TheAsciiFoldAgreesWithTheFoldOrDeclines)
{
    std::string folded;
    const auto check = [&](const std::string &utf8) {
        if (TurkishNormalization::foldToAscii(utf8, folded))
            EXPECT_EQ(folded,
                      TurkishNormalization::normalizeTurkish(QString::fromUtf8(utf8)).toStdString())
                    << utf8;
    };
    for (char32_t ch = 1; ch <= 0x10FFFF; ch = ch < 0x3000 ? ch + 1 : ch + 97) {
        if (ch >= 0xD800 && ch <= 0xDFFF)
            continue;
        const std::string letter = QString::fromUcs4(&ch, 1).toStdString();
        for (const std::string &text :
             { letter, " Aİ" + letter + "ş ", "\t" + letter + letter + "\n", letter + "I\u0307" })
            check(text);
    }
    for (const char *broken : { "\xC4", "A\xC4", "\xB0x", "\xC4\xC4\xB0", "\xC0\x80", "\xE2\x80" })
        check(broken);

    const struct
    {
        const char *text;
        const char *folded;
    } taken[] = {
        { "  İĞNE Şişe ÇÖP Ülkü  ", "igne sise cop ulku" },
        { "IŞIK ışık", "isik isik" },
        { "I\u0307stanbul \u0307", "istanbul" },
        { "MÜŞTERİ 12\t", "musteri 12" },
        { "", "" },
    };
    for (const auto &c : taken) {
        ASSERT_TRUE(TurkishNormalization::foldToAscii(c.text, folded)) << c.text;
        EXPECT_EQ(folded, c.folded);
    }
    for (const char *left : { "CAFÉ", "ΣΟΦΊΑ", "\u00A0A", "A\u2003", "\U00010400" })
        EXPECT_FALSE(TurkishNormalization::foldToAscii(left, folded)) << left;
}

} // namespace
} // namespace korvane
