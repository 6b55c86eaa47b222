#include "infrastructure/printing/printing_renderers_layout.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

namespace layout = escpos_layout;

TEST(EscPosLayout, FixedDecimalsRoundHalfAwayFromZeroOnTheStoredValue)
{
    struct Case
    {
        double value;
        int decimals;
        const char *text;
    };
    const std::vector<Case> cases {
        { 12.5, 2, "12.50" },
        { 12.25, 1, "12.3" },
        { 0.125, 2, "0.13" },
        { 1.005, 2, "1.00" }, // stored just below 1.005
        { 2.675, 2, "2.67" },
        { 9.995, 2, "9.99" },
        { 9.9951, 2, "10.00" },
        { 99.999, 2, "100.00" },
        { 0, 2, "0.00" },
        { -150, 2, "-150.00" },
        { -2.5, 0, "-3" },
        { 55.0 / 50 * 100, 1, "110.0" },
        { 1234567.891, 2, "1234567.89" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout::fixed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
}

TEST(EscPosLayout, QuantityWholeOrShortest)
{
    EXPECT_EQ(layout::quantity(2.0), u"2");
    EXPECT_EQ(layout::quantity(1.5), u"1.5");
    EXPECT_EQ(layout::quantity(0.25), u"0.25");
    EXPECT_EQ(layout::quantity(0.1 + 0.2), u"0.30000000000000004");
    EXPECT_EQ(layout::quantity(-3), u"-3");
}

TEST(EscPosLayout, FitAndColumns)
{
    EXPECT_EQ(layout::fit(QStringLiteral("abcdef"), 6), u"abcdef");
    EXPECT_EQ(layout::fit(QStringLiteral("abcdefg"), 6), u"abc...");
    EXPECT_EQ(layout::fit(QStringLiteral("abcdefg"), 2), u"ab");

    EXPECT_EQ(layout::columns(QStringLiteral("Borc:"), QStringLiteral("0.00"), 32),
              QStringLiteral("Borc:") + QString(23, u' ') + QStringLiteral("0.00"));
    // The left side gives way to the right, which is never cut.
    EXPECT_EQ(layout::columns(QString(40, u'a'), QStringLiteral("12.50 TL"), 32),
              QString(20, u'a') + QStringLiteral("... 12.50 TL"));
    EXPECT_EQ(layout::columns(QStringLiteral("x"), QString(40, u'9'), 32),
              u"x" + QString(40, u'9'));
    EXPECT_EQ(layout::columns(QString(), QStringLiteral("14:07"), 10), u"     14:07");
}

TEST(EscPosLayout, ItemRows)
{
    EXPECT_EQ(layout::columns4(QStringLiteral("2"),
                               QStringLiteral("Findik Ici 500g"),
                               QStringLiteral("12.50"),
                               QStringLiteral("25.00")),
              u"2  Findik Ici 50  12.50    25.00");
    EXPECT_EQ(layout::columns4(QStringLiteral("1000"),
                               QStringLiteral("Su"),
                               QStringLiteral("1234567.00"),
                               QStringLiteral("1.00")),
              u"1000Su           1234567.00     1.00");
    EXPECT_EQ(layout::productRow(QStringLiteral(" Cay Bardagi Ince Belli 6li "),
                                 QStringLiteral("1.5"),
                                 QStringLiteral("12.50"),
                                 QStringLiteral("18.75")),
              u"Cay Bardagi Ince Belli   1.5   12.50       18.75");
}

TEST(EscPosLayout, MetaGridRow)
{
    EXPECT_EQ(layout::metaGridRow(QStringLiteral("S.No: #ab12cd34"),
                                  QStringLiteral("Tarih:"),
                                  QStringLiteral("05.03.24"),
                                  48),
              u"S.No: #ab12cd34                 Tarih:  05.03.24");
    EXPECT_EQ(
            layout::metaGridRow(QString(), QStringLiteral("Saat:"), QStringLiteral("14:07:09"), 48),
            QString(32, u' ') + QStringLiteral("Saat :  14:07:09"));
    EXPECT_EQ(layout::metaGridRow(QStringLiteral("Mus.: ") + QString(40, u'M'),
                                  QStringLiteral("Borc:"),
                                  QStringLiteral("1234567.00"),
                                  48),
              u"Mus.: " + QString(25, u'M') + u" Borc :  1234567.");
    EXPECT_EQ(layout::metaGridRow(QStringLiteral("Mus.: Ali"), QString(), QString(), 48),
              QStringLiteral("Mus.: Ali").leftJustified(48));
}

TEST(EscPosLayout, Wrap)
{
    EXPECT_EQ(layout::wrap(QStringLiteral("  "), 10), QStringList());
    EXPECT_EQ(layout::wrap(QStringLiteral("bir iki\tuc  dort"), 7),
              (QStringList { QStringLiteral("bir iki"), QStringLiteral("uc dort") }));
    EXPECT_EQ(layout::wrap(QStringLiteral("a abcdefghijkl b"), 5),
              (QStringList { QStringLiteral("a"),
                             QStringLiteral("abcde"),
                             QStringLiteral("fghij"),
                             QStringLiteral("kl"),
                             QStringLiteral("b") }));
}

TEST(EscPosRead, ValuesFollowTheReadingRules)
{
    const Json doc = Json::parse(R"({"a":" x ","n":12.5,"i":3,"t":"4.5","bad":"abc","nul":null,
        "flag":"true","yes":true,"no":false,"whole":3.0})");
    EXPECT_EQ(escpos_read::text(doc, "a"), u"x");
    EXPECT_EQ(escpos_read::rawText(doc, "a"), u" x ");
    EXPECT_EQ(escpos_read::text(doc, "nul"), QString());
    EXPECT_EQ(escpos_read::rawText(doc, "whole"), u"3.0");
    EXPECT_EQ(escpos_read::rawText(doc, "i"), u"3");
    EXPECT_EQ(escpos_read::decimal(doc, "n"), 12.5);
    EXPECT_EQ(escpos_read::decimal(doc, "t"), 4.5);
    EXPECT_EQ(escpos_read::decimal(doc, "bad"), 0);
    EXPECT_EQ(escpos_read::decimal(doc, "missing"), 0);
    EXPECT_TRUE(escpos_read::isTrue(doc, "yes"));
    EXPECT_FALSE(escpos_read::isTrue(doc, "flag"));
    EXPECT_TRUE(escpos_read::notFalse(doc, "flag"));
    EXPECT_FALSE(escpos_read::notFalse(doc, "no"));
    EXPECT_EQ(escpos_read::integer(Json(80.9)), 80);
    EXPECT_EQ(escpos_read::integer(Json("80")), 80);
    EXPECT_EQ(escpos_read::integer(Json("80mm")), 58);
}

} // namespace
} // namespace korvane
