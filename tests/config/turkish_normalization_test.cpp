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

} // namespace
} // namespace korvane
