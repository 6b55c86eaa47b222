/*
 * Checks the texts, colours and border of the payment summary bar for a sale split between cash,
 * card and credit. Amounts pass through MixedPaymentCalculator::calculate, fromSplit turns the
 * result into display values, and the static tile functions are compared with expected texts
 * before a real bar receives the same values. One test fills the values by hand to probe the
 * rounding limit, and the last renders images at two widths.
 */
#include "config/theme/app_colors.h"
#include "domain/services/mixed_payment_calculator.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

namespace korvane {
namespace {

// One case: the three amounts entered, then what a sale of 100 must show for them. An empty change
// also means that the bar hides its change line.
struct KarmaRow
{
    const char *name;
    double cash;
    double card;
    double debt;
    bool balanced;
    QString paidValue;
    QString paidSubtitle;
    QString caption;
    QString value;
    QString badge;
    QColor valueColor;
    QString change;
};

KarmaSummaryValues karmaValuesFor(const KarmaRow &row)
{
    // The same total must go to the calculator and to fromSplit, or the tiles would mix two
    // different sales. The final true keeps the credit part; with false the "cash and credit" row
    // would lose its 50.
    const MixedPaymentResult split
            = MixedPaymentCalculator::calculate(row.cash, row.card, row.debt, 100.0);
    return KarmaSummaryValues::fromSplit(100.0, split, true);
}

TEST(KarmaPaymentSummaryBar, ShowsEachSplitOfAHundredLira)
{
    const QColor amber { 0xB4, 0x53, 0x09 };
    // clang-format off
    const KarmaRow rows[] = {
        { "cash and card", 60, 40, 0, true, "₺100.00", "", "KALAN", "₺0.00", "Tamam",
          AppColors::primary, "" },
        { "cash and credit", 50, 0, 50, true, "₺50.00", "+₺50.00 Vadeli", "VADELİ BORÇ",
          "₺50.00", "Vadeli", amber, "" },
        { "cash short", 70, 0, 0, false, "₺70.00", "", "KALAN", "₺30.00", "Eksik",
          AppColors::error, "" },
        { "cash over", 120, 0, 0, true, "₺100.00", "", "KALAN", "₺0.00", "Tamam",
          AppColors::primary, "Para Üstü: ₺20.00" },
    };
    // clang-format on
    for (const KarmaRow &row : rows) {
        SCOPED_TRACE(row.name);
        // For "cash over", 120 against a total of 100 must show 100 paid, 0 remaining and 20
        // change, and still count as balanced.
        const KarmaSummaryValues values = karmaValuesFor(row);
        EXPECT_EQ(values.balanced, row.balanced);
        EXPECT_EQ(KarmaPaymentSummaryBar::totalTile(values).value, QStringLiteral("₺100.00"));
        const KarmaSummaryTile paid = KarmaPaymentSummaryBar::paidTile(values);
        EXPECT_EQ(paid.value, row.paidValue);
        EXPECT_EQ(paid.subtitle, row.paidSubtitle);
        const KarmaSummaryTile third = KarmaPaymentSummaryBar::thirdTile(values);
        EXPECT_EQ(third.caption, row.caption);
        EXPECT_EQ(third.value, row.value);
        EXPECT_EQ(third.badge, row.badge);
        EXPECT_EQ(third.valueColor, row.valueColor);
        EXPECT_EQ(KarmaPaymentSummaryBar::changeText(values), row.change);

        KarmaPaymentSummaryBar bar;
        bar.setValues(values);
        // The bar is never shown, so isVisible would be false in both cases; isVisibleTo tells
        // whether the line would appear along with the bar.
        EXPECT_EQ(bar.changeLine()->isVisibleTo(&bar), !row.change.isEmpty());
        EXPECT_EQ(bar.borderColor() == AppColors::primary, row.balanced);
        EXPECT_EQ(bar.borderWidth(), row.balanced ? 2 : 1);
    }
}

TEST(KarmaPaymentSummaryBar, AmountsWithinNineThousandthsCountAsZero)
{
    // Filled by hand so that the tiny amounts reach the tiles exactly as written. A credit of
    // 0.009 must not switch the caption to "VADELİ BORÇ", and a remainder of 0.005 must not raise
    // the "Eksik" badge.
    KarmaSummaryValues values;
    values.total = 100.0;
    values.paid = 99.995;
    values.remaining = 0.005;
    values.credit = 0.009;
    values.change = 0.009;
    const KarmaSummaryTile third = KarmaPaymentSummaryBar::thirdTile(values);
    EXPECT_EQ(third.caption, QStringLiteral("KALAN"));
    EXPECT_TRUE(third.badge.isEmpty());
    EXPECT_EQ(third.valueColor, AppColors::ink);
    EXPECT_TRUE(KarmaPaymentSummaryBar::paidTile(values).subtitle.isEmpty());
    EXPECT_TRUE(KarmaPaymentSummaryBar::changeText(values).isEmpty());

    // Balanced with the same crumbs of credit: the plain "Tamam" state, not the credit one.
    values.balanced = true;
    EXPECT_EQ(KarmaPaymentSummaryBar::thirdTile(values).badge, QStringLiteral("Tamam"));
}

TEST(KarmaPaymentSummaryBar, CreditCountsOnlyWithACustomer)
{
    const MixedPaymentResult split = MixedPaymentCalculator::calculate(50, 0, 50, 100);
    EXPECT_DOUBLE_EQ(KarmaSummaryValues::fromSplit(100, split, true).credit, 50.0);
    EXPECT_DOUBLE_EQ(KarmaSummaryValues::fromSplit(100, split, false).credit, 0.0);
}

TEST(KarmaPaymentSummaryBar, Screenshots)
{
    QWidget page;
    page.setStyleSheet(QStringLiteral("background: #F5F7F5;"));
    auto *column = new QVBoxLayout(&page);
    const double splits[][3] = { { 60, 40, 0 }, { 50, 0, 50 }, { 70, 0, 0 }, { 120, 0, 0 } };
    for (const auto &split : splits) {
        auto *bar = new KarmaPaymentSummaryBar(&page);
        bar->setValues(KarmaSummaryValues::fromSplit(
                100, MixedPaymentCalculator::calculate(split[0], split[1], split[2], 100), true));
        column->addWidget(bar);
    }
    // A large total shrinks to its tile instead of wrapping.
    auto *large = new KarmaPaymentSummaryBar(&page);
    // Paying 1,000,000 of 1,234,567.89 leaves 234,567.89 open, so more than one tile has to fit a
    // long amount.
    large->setValues(KarmaSummaryValues::fromSplit(
            1234567.89, MixedPaymentCalculator::calculate(1000000, 0, 0, 1234567.89), true));
    column->addWidget(large);
    column->addStretch(1);
    test::grabToPng(&page, QSize(600, 560), QStringLiteral("karma_summary_bar_600"));
    test::grabToPng(&page, QSize(390, 560), QStringLiteral("karma_summary_bar_390"));
}

} // namespace
} // namespace korvane
