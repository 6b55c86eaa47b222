/*
 * Checks what a page header, the layout that carries it and a bar of filter chips show at given
 * widths and settings, and what they report when used. Each test builds its own widgets, so no
 * state passes between them. The usual course is to show the widget, change a setting, let the
 * events run and then read visibility, since a child counts as visible only while its ancestors
 * are shown. Clicks and typed keys go to the real child widgets, and the results are collected
 * through callbacks or a signal spy.
 */
#include "presentation/widgets/pos_filter_bar.h"
#include "presentation/widgets/pos_header.h"
#include "presentation/widgets/pos_page_layout.h"
#include "support/test_support.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A header shown at `width`, laid out.
std::unique_ptr<PosHeader> shownHeader(int width, QWidget *filters = nullptr)
{
    auto header = std::make_unique<PosHeader>(QStringLiteral("Müşteriler"));
    // The filters go in before the first show, so the header is laid out with them from the start.
    // A null pointer stands for a header without filters.
    header->setFilters(filters);
    header->resize(width, 200);
    header->show();
    // Lets the pending layout and show events run, so callers can read positions and visibility
    // straight away.
    processEvents();
    return header;
}

TEST(PosHeaderTest, TurnsCompactBelow600AndWideFrom600)
{
    // The two widths are neighbours on either side of the limit, so a comparison that is off by
    // one fails in one of the rounds.
    for (const auto &[width, compact] : { std::pair { 599, true }, std::pair { 600, false } }) {
        SCOPED_TRACE(width);
        auto header = shownHeader(width);
        EXPECT_EQ(header->isCompact(), compact);
        const QMargins margins = header->layout()->contentsMargins();
        EXPECT_EQ(margins.left(), compact ? 16 : 24);
        EXPECT_EQ(margins.top(), compact ? 8 : 16);
        // The wide form carries the caption above the title.
        auto *eyebrow = header->findChild<QLabel *>(QStringLiteral("eyebrow"));
        // The caption has to exist at both widths and is only hidden in the compact form. The
        // title label goes the opposite way, visible at 599 and hidden at 600.
        ASSERT_NE(eyebrow, nullptr);
        EXPECT_EQ(eyebrow->isVisible(), !compact);
        EXPECT_EQ(header->titleLabel()->isVisible(), compact);
        EXPECT_TRUE(header->settingsButton()->isVisible());
    }
}

TEST(PosHeaderTest, FilterRowFollowsTheWidthClassAndTheSearch)
{
    // Compact: the closed toggle offers the filters and the row waits for the search to open.
    auto compact = shownHeader(480, new QLabel(QStringLiteral("filtreler")));
    // The toggle's object name carries the icon it currently shows, which lets the test tell the
    // filter icon from the search icon without looking at pixels.
    EXPECT_EQ(compact->searchToggle()->objectName(), QStringLiteral("searchToggle:filter"));
    EXPECT_EQ(compact->searchToggle()->toolTip(), QStringLiteral("Ara ve filtrele"));
    EXPECT_FALSE(compact->filters()->isVisible());
    EXPECT_FALSE(compact->searchField()->isVisible());
    compact->setSearchOpen(true);
    processEvents();
    EXPECT_TRUE(compact->searchField()->isVisible());
    EXPECT_TRUE(compact->filters()->isVisible());
    // The open search field stands above the filter row. The two y values can be compared only
    // while both widgets share a parent.
    EXPECT_LT(compact->searchField()->y(), compact->filters()->y());
    EXPECT_EQ(compact->searchToggle()->toolTip(), QStringLiteral("Aramayı kapat"));

    // Wide: the row is always there and the closed toggle is the search icon.
    auto wide = shownHeader(1000, new QLabel(QStringLiteral("filtreler")));
    EXPECT_EQ(wide->searchToggle()->objectName(), QStringLiteral("searchToggle:search"));
    EXPECT_TRUE(wide->filters()->isVisible());
    EXPECT_FALSE(wide->searchField()->isVisible());
    EXPECT_LE(wide->searchField()->maximumWidth(), PosHeader::kSearchMaxWidth);
}

TEST(PosHeaderTest, OffersOnlyTheButtonsItWasGivenTheMeansFor)
{
    auto header = shownHeader(800);
    header->setSearchOffered(false);
    header->setShowRefresh(true);
    processEvents();
    EXPECT_FALSE(header->searchToggle()->isVisible());
    EXPECT_FALSE(header->refreshButton()->isVisible()) << "refresh without a handler";
    // The field follows the open flag alone, offered or not.
    header->setSearchOpen(true);
    processEvents();
    EXPECT_TRUE(header->searchField()->isVisible());

    int refreshes = 0;
    // Refresh was asked for earlier, while there was no handler. Supplying one now is enough to
    // make the button appear, so the header has to remember the request and decide again here.
    header->setOnRefresh([&] { ++refreshes; });
    processEvents();
    ASSERT_TRUE(header->refreshButton()->isVisible());
    EXPECT_EQ(header->refreshButton()->toolTip(), QStringLiteral("Yenile"));
    header->refreshButton()->click();
    EXPECT_EQ(refreshes, 1);
    // Sync badge and realtime dot: their places exist, the dot's only when asked for.
    EXPECT_FALSE(header->realtimeDotSlot()->isVisible());
    header->setShowRealtimeStatus(true);
    processEvents();
    // isVisibleTo asks whether the slot would show inside the header, whatever the state of the
    // header's own window.
    EXPECT_TRUE(header->realtimeDotSlot()->isVisibleTo(header.get()));
}

TEST(PosHeaderTest, ClearButtonReportsTheEmptyTextOnce)
{
    auto header = shownHeader(800);
    header->setSearchOpen(true);
    QTest::keyClicks(header->searchField(), QStringLiteral("ay"));
    // The spy is attached after the typing, so the edits from the two letters are not counted and
    // only the clear button's report remains.
    QSignalSpy edits(header.get(), &PosHeader::searchTextEdited);
    auto *clear = header->searchField()->findChild<QToolButton *>();
    ASSERT_NE(clear, nullptr);
    processEvents();
    clear->click();
    // Clearing reports once for the whole text, not once per removed letter. This has to be an
    // ASSERT because the next line reads the first entry, which must exist.
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toString(), QString());
}

TEST(PosPageLayoutTest, RealtimeStatusShowsTheDotAndTheBanner)
{
    PosPageLayout frame(QStringLiteral("Ana Sayfa"));
    frame.resize(480, 600);
    frame.show();
    EXPECT_FALSE(frame.realtimeBannerSlot()->isVisible());
    // One call on the frame turns on both its own banner and the dot in its header, so the frame
    // must pass the setting on.
    frame.setShowRealtimeStatus(true);
    processEvents();
    EXPECT_TRUE(frame.realtimeBannerSlot()->isVisible());
    EXPECT_TRUE(frame.header()->realtimeDotSlot()->isVisible());
    EXPECT_TRUE(frame.settingsButton()->isVisible());
}

TEST(PosFilterBarTest, ShowsZeroCountsAndReportsEveryTap)
{
    QStringList taps;
    // Each chip is given as value, label, count, colour and icon. The value is what the callback
    // receives when the chip is tapped.
    PosFilterBar bar({ { QStringLiteral("all"), QStringLiteral("Tümü"), 4, QColor(0x11875D), {} },
                       { QStringLiteral("ready"), QStringLiteral("Hazır"), 0, QColor(0xDC2626),
                         QStringLiteral("check") } },
                     QStringLiteral("all"),
                     [&](const QString &value) { taps << value; });
    bar.resize(400, 40);
    bar.show();
    processEvents();
    ASSERT_EQ(bar.chips().size(), 2);
    EXPECT_TRUE(bar.chips()[0]->isSelected());
    EXPECT_FALSE(bar.chips()[1]->isSelected());
    // The pill with 0 takes room like any other count.
    PosFilterChipData bare = bar.chips()[1]->data();
    bare.icon.clear();
    bare.label.clear();
    EXPECT_GT(PosFilterChip(bare).sizeHint().width(), 24);
    QImage image(bar.chips()[1]->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.chips()[1]->render(&image);
    EXPECT_NE(image.pixelColor(image.width() - 20, image.height() / 2), QColor(Qt::white))
            << "the count pill is drawn";

    // A tap on the chip that is already selected is reported too, so three clicks give three
    // entries.
    bar.chips()[0]->click();
    bar.chips()[0]->click();
    bar.chips()[1]->click();
    EXPECT_EQ(taps, (QStringList { "all", "all", "ready" }));
    // The bar changes nothing until its owner says so.
    EXPECT_TRUE(bar.chips()[0]->isSelected());
    // The owner answers the taps by passing the chips again with a new selected value. The chips
    // are then fetched afresh from the bar, as pointers taken earlier might not outlive this call.
    bar.setChips({ { QStringLiteral("all"), QStringLiteral("Tümü"), 4, QColor(0x11875D), {} },
                   { QStringLiteral("ready"), QStringLiteral("Hazır"), 0, QColor(0xDC2626), {} } },
                 QStringLiteral("ready"));
    EXPECT_TRUE(bar.chips()[1]->isSelected());
}

} // namespace
} // namespace korvane::test
