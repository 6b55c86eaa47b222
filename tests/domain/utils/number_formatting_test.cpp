#include "domain/utils/number_formatting.h"

#include "support/test_support.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvane {
using namespace Qt::StringLiterals;
namespace {

struct FormatCase
{
    double value;
    QString text;
};

TEST(NumberFormatting, TurkishCurrency)
{
    const FormatCase cases[] = {
        { 1234.56, u"₺1.234,56"_s },
        { 0.0, u"₺0,00"_s },
        { 5.0, u"₺5,00"_s },
        { -1234.5, u"-₺1.234,50"_s },
        { 1234567.891, u"₺1.234.567,89"_s },
        { 999.999, u"₺1.000,00"_s },
        { 1.005, u"₺1,00"_s },
        { 2.675, u"₺2,68"_s },
        { -0.125, u"-₺0,13"_s },
        { -0.001, u"₺0,00"_s },
        { std::nan(""), u"₺0,00"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberFormatting::toTurkishCurrency(c.value), c.text) << c.value;
}

TEST(NumberFormatting, TurkishQuantity)
{
    const FormatCase cases[] = {
        { 1500, u"1.500"_s },
        { 1.5, u"1,5"_s },
        { 1234.5678, u"1.234,568"_s },
        { 2.9996, u"3"_s },
        { 0.0005, u"0,001"_s },
        { 0.0004, u"0"_s },
        { 0.0625, u"0,063"_s }, // an exact tie at three decimals goes away from zero
        { -0.0625, u"-0,063"_s },
        { -2.5, u"-2,5"_s },
        { 0.1, u"0,1"_s },
        { 1000000.25, u"1.000.000,25"_s },
        { -1234567, u"-1.234.567"_s },
        { 0, u"0"_s },
        { -0.0004, u"0"_s },
        { std::numeric_limits<double>::infinity(), u"0"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberFormatting::toTurkishQuantity(c.value), c.text) << c.value;
}

} // namespace
} // namespace korvane
