/*
 * Checks widgets that change their shape with the width they get, and overlays that the user can
 * dismiss by mouse. The layout tests resize a shown widget, let pending events run and then read
 * visibility and geometry, mostly one pixel to each side of a breakpoint. The overlay tests first
 * wait until the opening progress reaches 1, since positions are not final before that, and then
 * send mouse input and watch the finished signal.
 */
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/korvane_section_header.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/responsive_switch.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace korvane {
namespace {

TEST(ResponsiveSwitchTest, showsTheLayoutOfTheLargestBreakpointNotAboveTheWidth)
{
    ResponsiveSwitch responsive;
    auto *narrow = new QLabel(QStringLiteral("dar"));
    auto *wide = new QLabel(QStringLiteral("geniş"));
    auto *medium = new QLabel(QStringLiteral("orta"));
    // Added out of order on purpose.
    responsive.addLayout(900, wide);
    // Breakpoint 0 covers every width below 600: at 599 the largest breakpoint not above the width
    // is 0, at 600 it is 600.
    responsive.addLayout(0, narrow);
    responsive.addLayout(600, medium);
    // A wide layout that cannot shrink must not keep the narrow one from being chosen.
    wide->setMinimumWidth(900);
    responsive.show();

    // The last entry shrinks from 1600 back to 599, so the narrow layout must win while the wide
    // one, with its minimum of 900, is current.
    const std::pair<int, QWidget *> cases[] = {
        { 320, narrow }, { 599, narrow }, { 600, medium }, { 899, medium },
        { 900, wide },   { 1600, wide },  { 599, narrow },
    };
    for (const auto &[width, expected] : cases) {
        SCOPED_TRACE(width);
        responsive.resize(width, 300);
        test::processEvents();
        // Qt does not resize a widget below its minimum size, so this fails if the wide layout's
        // minimum of 900 is passed on to the switch.
        EXPECT_EQ(responsive.width(), width);
        EXPECT_EQ(responsive.current(), expected);
        EXPECT_EQ(responsive.layoutFor(width), expected);
        EXPECT_TRUE(expected->isVisible());
        for (QWidget *other : { narrow, medium, wide }) {
            if (other != expected) {
                EXPECT_FALSE(other->isVisible());
            }
        }
    }
}

TEST(KorvaneSectionHeaderTest, actionsMoveUnderTheTitleBelow420)
{
    auto *actions = new QPushButton(QStringLiteral("Yeni Ürün"));
    KorvaneSectionHeader header(QStringLiteral("Ürünler"), QStringLiteral("Korvane OS"), actions);
    header.show();
    auto *title = header.findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    // The eyebrow was given in mixed case and is shown in capitals.
    EXPECT_EQ(header.findChild<QLabel *>(QStringLiteral("eyebrow"))->text(),
              QStringLiteral("KORVANE OS"));

    // heightForWidth returns -1 for a widget without such a dependency; 120 is used then.
    header.resize(420, header.heightForWidth(420) > 0 ? header.heightForWidth(420) : 120);
    test::processEvents();
    EXPECT_TRUE(header.actionsBeside());
    // Beside means that the button starts above the title's lower edge. That edge is mapped into
    // header coordinates, since the title may sit in a nested widget.
    EXPECT_LT(actions->geometry().top(), title->mapTo(&header, QPoint(0, title->height())).y());

    header.resize(419, 200);
    test::processEvents();
    EXPECT_FALSE(header.actionsBeside());
    EXPECT_GE(actions->geometry().top(), title->mapTo(&header, QPoint(0, title->height())).y());
    // QRect::right() is left + width - 1, so a button flush with the right edge ends at width - 1.
    EXPECT_EQ(actions->geometry().right(), header.width() - 1) << "aligned to the right";
}

class OverlayDialogTest : public ::testing::Test
{
protected:
    OverlayDialogOptions options()
    {
        OverlayDialogOptions o;
        // The bound is inclusive: a host 861 wide gets a card, one 860 wide does not.
        o.cardFromWidth = 861; // "above 860"
        o.maxCardSize = QSize(720, 860);
        return o;
    }
    QWidget host;
};

TEST_F(OverlayDialogTest, aCardAbove860OverTheBackdropElseTheWholeHost)
{
    host.resize(861, 700);
    host.show();
    auto *dialog = new OverlayDialog(&host, new QLabel(QStringLiteral("Form")), options());
    dialog->open();
    test::processEvents();
    EXPECT_TRUE(dialog->isCard());
    EXPECT_EQ(dialog->card()->width(), 720);
    // A margin of 24 above and below leaves 652, under the maximum of 860. The width left, 861 -
    // 48 = 813, is over the maximum, so the card is 720 wide.
    EXPECT_EQ(dialog->card()->height(), 700 - 2 * 24);

    host.resize(860, 700);
    test::processEvents();
    EXPECT_FALSE(dialog->isCard());
    EXPECT_EQ(dialog->card()->geometry(), host.rect());
    dialog->reject();
}

TEST_F(OverlayDialogTest, aTapOnTheBackdropClosesATapOnTheCardDoesNot)
{
    host.resize(1200, 900);
    host.show();
    // QPointer turns null when the dialog is destroyed, which the last check relies on.
    QPointer<OverlayDialog> dialog
            = new OverlayDialog(&host, new QLabel(QStringLiteral("Form")), options());
    // -1 stands for "not finished yet".
    int result = -1;
    QObject::connect(dialog, &HostOverlay::finished, &host, [&](int r) { result = r; });
    dialog->open();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->progress() >= 1.0; }));

    QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, dialog->card()->rect().center());
    test::processEvents();
    EXPECT_EQ(result, -1);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(test::waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, HostOverlay::Rejected);
    // Delivers the pending deferred deletion now, without going back to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// Delivers one left-button event synchronously, so its effect can be checked on the next line. The
// global position is worked out from where the widget stands at the time of the call, which
// matters for a panel that moves during the drag.
void sendMouse(QWidget *to, QEvent::Type type, QPoint at)
{
    // Qt reports the buttons still held after the event, so a release carries none.
    const Qt::MouseButtons held
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(
            type, QPointF(at), QPointF(to->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

TEST(BottomSheetTest, draggingTheHandleDownPastAThirdClosesItAShortDragSpringsBack)
{
    QWidget host;
    host.resize(800, 600);
    auto *content = new QWidget();
    // A third of the content's 300 is 100, so the 60 pixel drag below stays short of the limit.
    content->setFixedHeight(300);
    auto *sheet = new BottomSheet(&host, content);
    int result = -1;
    QObject::connect(sheet, &HostOverlay::finished, &host, [&](int r) { result = r; });
    host.show();
    sheet->open();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() >= 1.0; }));
    QWidget *panel = sheet->panel();
    const int openTop = panel->y();
    const QPoint handle(panel->width() / 2, 10);

    sendMouse(panel, QEvent::MouseButtonPress, handle);
    sendMouse(panel, QEvent::MouseMove, handle + QPoint(0, 60));
    EXPECT_EQ(panel->y(), openTop + 60);
    sendMouse(panel, QEvent::MouseButtonRelease, handle + QPoint(0, 60));
    // Read without waiting: the panel must be back in place as soon as the release is handled.
    EXPECT_EQ(panel->y(), openTop);
    EXPECT_EQ(result, -1);

    sendMouse(panel, QEvent::MouseButtonPress, handle);
    // Half the panel's height is past the third that closes the sheet.
    sendMouse(panel, QEvent::MouseMove, handle + QPoint(0, panel->height() / 2));
    sendMouse(panel, QEvent::MouseButtonRelease, handle + QPoint(0, panel->height() / 2));
    EXPECT_TRUE(test::waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, HostOverlay::Rejected);
}

} // namespace
} // namespace korvane
