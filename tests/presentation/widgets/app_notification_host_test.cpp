/*
 * Checks which notification is shown, which ones wait and which are dropped, and how the strip
 * lies over the screen and over dialogs. The static show hands a notification to the mounted host,
 * or to a pending list while there is none, and the next host to mount takes that list over. The
 * mounted host and the pending list are therefore shared between tests, so each test has to leave
 * no host and nothing pending behind. A table of steps covers the queue rules; the tests after it
 * cover a second host, durations, stacking and actions.
 */
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A duration of 0 keeps the notification until it is closed, so the queue cases do not depend on
// time.
AppNotification note(const QString &text, std::chrono::milliseconds duration = 0ms)
{
    AppNotification n;
    n.text = text;
    n.duration = duration;
    return n;
}

// The notification being shown is not part of this list.
QStringList waitingTexts(const AppNotificationHost &host)
{
    QStringList texts;
    for (const AppNotification &n : host.waiting())
        texts << n.text;
    return texts;
}

// Asks isHidden instead of isVisible because the queue cases never show the host: a label in an
// unshown parent is not visible even when it was not hidden. A missing or hidden label gives an
// empty text.
QString waitingBadge(const AppNotificationHost &host)
{
    const auto *label = host.findChild<QLabel *>(QStringLiteral("notificationWaiting"));
    return label && !label->isHidden() ? label->text() : QString();
}

// One step of a scenario: hand over before any host exists, create the host, hand over to it,
// or close the shown notification.
struct Step
{
    // before and show make the same call and differ only in standing ahead of or after mount. next
    // needs an earlier mount.
    enum Op { before, mount, show, next } op;
    // Read by before and show; the other steps leave it empty.
    QString text;
};

struct QueueCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    std::vector<Step> steps;
    QString shown; // empty: nothing shown
    // In the order in which they will be shown.
    QStringList waiting;
    // "+" and the number of waiting notifications, or empty when none waits.
    QString badge;
};

// Holds no state of its own; it only ties the parameter type to the tests.
class NotificationQueue : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P(NotificationQueue, endsWithTheExpectedShownAndWaiting)
{
    const QueueCase &c = GetParam();
    // A host or a pending notification left by an earlier test would mix into this case, so the
    // case stops here.
    ASSERT_EQ(AppNotificationHost::mounted(), nullptr);
    ASSERT_EQ(AppNotificationHost::pendingCount(), 0);
    // Empty until the mount step, and destroyed at the end of the case so that the next one finds
    // no host.
    std::unique_ptr<AppNotificationHost> host;
    for (const Step &step : c.steps) {
        switch (step.op) {
        case Step::before:
        case Step::show:
            AppNotificationHost::show(note(step.text));
            break;
        case Step::mount:
            host = std::make_unique<AppNotificationHost>();
            break;
        // Closes the shown notification and moves on to the first waiting one, if there is one.
        case Step::next:
            host->showNext();
            break;
        }
    }
    ASSERT_TRUE(host);
    // Mounting takes over the whole pending list, including when some of it is then dropped.
    EXPECT_EQ(AppNotificationHost::pendingCount(), 0);
    // With nothing shown there is no notification to read, and the empty text stands for that.
    EXPECT_EQ(host->shown() ? host->shown()->text : QString(), c.shown);
    EXPECT_EQ(waitingTexts(*host), c.waiting);
    EXPECT_EQ(waitingBadge(*host), c.badge);
}

using S = Step;
// The rules differ before and after the mount. Of five handed over before it, a is shown, b, c and
// d wait and the newest, e, is lost; repeats are kept. After it, a text that is already shown or
// waiting is dropped, but is accepted again once its notification has closed. A mounted host holds
// four waiting: with a shown and b to e waiting, f pushes out b, the oldest waiting one, and a
// stays.
INSTANTIATE_TEST_SUITE_P(
        Rules,
        NotificationQueue,
        ::testing::Values(
                QueueCase { "fiveBeforeMountKeepFour",
                            { { S::before, "a" },
                              { S::before, "b" },
                              { S::before, "c" },
                              { S::before, "d" },
                              { S::before, "e" },
                              { S::mount, {} } },
                            "a",
                            { "b", "c", "d" },
                            "+3" },
                QueueCase { "duplicatesBeforeMountAreAllKept",
                            { { S::before, "a" }, { S::before, "a" }, { S::mount, {} } },
                            "a",
                            { "a" },
                            "+1" },
                QueueCase { "afterMountPendingDrainsInOrder",
                            { { S::before, "a" },
                              { S::before, "b" },
                              { S::before, "c" },
                              { S::before, "d" },
                              { S::before, "e" },
                              { S::mount, {} },
                              { S::next, {} },
                              { S::next, {} },
                              { S::next, {} } },
                            "d",
                            {},
                            "" },
                QueueCase { "repeatOfShownIsDropped",
                            { { S::mount, {} }, { S::show, "a" }, { S::show, "a" } },
                            "a",
                            {},
                            "" },
                QueueCase {
                        "repeatOfWaitingIsDropped",
                        { { S::mount, {} }, { S::show, "a" }, { S::show, "b" }, { S::show, "b" } },
                        "a",
                        { "b" },
                        "+1" },
                QueueCase { "sameTextAcceptedOnceClosed",
                            { { S::mount, {} },
                              { S::show, "a" },
                              { S::show, "b" },
                              { S::next, {} },
                              { S::show, "a" } },
                            "b",
                            { "a" },
                            "+1" },
                QueueCase { "fullQueueDropsOldestWaiting",
                            { { S::mount, {} },
                              { S::show, "a" },
                              { S::show, "b" },
                              { S::show, "c" },
                              { S::show, "d" },
                              { S::show, "e" },
                              { S::show, "f" } },
                            "a",
                            { "c", "d", "e", "f" },
                            "+4" },
                QueueCase { "closingTheLastShowsNothing",
                            { { S::mount, {} }, { S::show, "a" }, { S::next, {} } },
                            "",
                            {},
                            "" }),
        [](const auto &info) { return std::string(info.param.name); });

// The host created first stays the mounted one, and creating it is enough: neither host is made
// visible here.
TEST(AppNotificationHostTest, aSecondHostStaysEmptyWhileOneIsMounted)
{
    AppNotificationHost first;
    AppNotificationHost second;
    AppNotificationHost::show(note(QStringLiteral("Kaydedildi")));
    EXPECT_EQ(AppNotificationHost::mounted(), &first);
    EXPECT_TRUE(first.shown());
    EXPECT_FALSE(second.shown());
}

TEST(AppNotificationHostTest, notificationsAfterTheHostIsGoneWaitForTheNextHost)
{
    {
        // Destroyed at the end of this block, which leaves no host mounted.
        AppNotificationHost gone;
    }
    AppNotificationHost::show(note(QStringLiteral("Yazıcıya ulaşılamadı")));
    EXPECT_EQ(AppNotificationHost::pendingCount(), 1);
    // Creating the host takes the pending notification over, which also leaves the list empty for
    // later tests.
    AppNotificationHost host;
    ASSERT_TRUE(host.shown());
    EXPECT_EQ(host.shown()->text, QStringLiteral("Yazıcıya ulaşılamadı"));
}

TEST(AppNotificationHostTest, eachNotificationGetsItsFullDurationFromWhenItIsShown)
{
    AppNotificationHost host;
    host.resize(600, 400);
    // Without a notification this is the widget's own show. The close button has to be on screen
    // for the mouse click below.
    host.show();
    // The first one stays until closed; no clock runs for the second one while it waits.
    AppNotificationHost::show(note(QStringLiteral("ilk"), 0ms));
    AppNotificationHost::show(note(QStringLiteral("ikinci"), 300ms));
    test::processEvents();
    ASSERT_EQ(host.shown()->text, QStringLiteral("ilk"));
    EXPECT_EQ(waitingTexts(host), QStringList { QStringLiteral("ikinci") });
    for (const QTimer *timer : host.findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive()) << "nothing counts down while the first one is shown";

    auto *close = host.findChild<QToolButton *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Bildirimi kapat"));
    // Closing the first one shows the second within the click, without waiting for events.
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(host.shown());
    EXPECT_EQ(host.shown()->text, QStringLiteral("ikinci"));
    const auto *timer = host.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    // The 300 ms begin when the notification is shown. A clock that had run since the hand-over
    // would have less left, and a stopped timer would report -1.
    EXPECT_GT(timer->remainingTime(), 200);

    // Nobody closes the second one; its own timer does.
    EXPECT_TRUE(test::waitUntil([&] { return !host.shown(); }));
    // The strip collapses once the last one has closed.
    EXPECT_TRUE(test::waitUntil([&] { return host.stripHeight() == 0; }));
}

// 683 is the middle of the 1366 wide host, where the banner lies, while 30 and 1330 are close to
// the two edges.
TEST(AppNotificationHostTest, theStripLiesOverTheScreenWithoutMovingIt)
{
    // Becomes a child of the host, which deletes it.
    auto *screen = new QWidget();
    AppNotificationHost host(screen);
    host.resize(1366, 768);
    host.show();
    AppNotificationHost::show(note(QStringLiteral("Satış kaydedildi")));
    // The strip grows to its height over time, so the positions are checked once it is at least 56
    // high.
    ASSERT_TRUE(test::waitUntil([&] { return host.stripHeight() >= 56; }));
    test::processEvents();
    // The screen still fills the whole host from the top: the strip covers part of it and does not
    // push it down.
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 1366, 768));
    // The banner is on top: a press on it reaches the banner, not the screen below.
    EXPECT_NE(host.childAt(QPoint(683, 10)), screen);
    // The header's corners stay the screen's: a back arrow, a "Yeni Ürün" button.
    EXPECT_EQ(host.childAt(QPoint(30, 20)), screen);
    EXPECT_EQ(host.childAt(QPoint(1330, 20)), screen);
    host.showNext();
    EXPECT_TRUE(test::waitUntil([&] { return host.stripHeight() == 0; }));
    // With the strip collapsed, the same point belongs to the screen again.
    EXPECT_EQ(host.childAt(QPoint(683, 10)), screen);
}

// Tries both orders: a notice that arrives over an open dialog, and a dialog that opens under a
// notice already up.
TEST(AppNotificationHostTest, aNoticeGivenWhileADialogIsOpenIsSeenAboveIt)
{
    // As in the program: the host fills a window, and dialogs open over the whole window.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without margins the host fills the window, so points in the window and in the host are the
    // same.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new QWidget();
    layout->addWidget(new AppNotificationHost(screen));
    window.resize(1366, 768);
    window.show();
    test::processEvents();
    auto *dialog = new ConfirmDialog(&window,
                                     { .title = QStringLiteral("Yeni aygıt ekle"),
                                       .message = QStringLiteral("-"),
                                       .confirmLabel = QStringLiteral("Kaydet"),
                                       .cancelLabel = QStringLiteral("Vazgeç") });
    // Returns while the dialog is still open, so the test can go on with the dialog in place.
    dialog->open();
    AppNotificationHost::show(note(QStringLiteral("Fiş yazıcısı erişilebilir")));
    ASSERT_TRUE(
            test::waitUntil([&] { return AppNotificationHost::mounted()->stripHeight() >= 56; }));
    test::processEvents();
    const QWidget *top = window.childAt(QPoint(683, 10));
    ASSERT_NE(top, nullptr);
    // The point may hit the dialog itself or something inside it; neither may be on top here.
    EXPECT_FALSE(dialog->isAncestorOf(top) || top == dialog) << "the notice lies under the dialog";
    // A dialog opened while a notice is up does not cover it either.
    auto *second = new ConfirmDialog(&window,
                                     { .title = QStringLiteral("Emin misiniz?"),
                                       .message = QStringLiteral("-"),
                                       .confirmLabel = QStringLiteral("Evet"),
                                       .cancelLabel = QStringLiteral("Hayır") });
    second->open();
    test::processEvents();
    top = window.childAt(QPoint(683, 10));
    EXPECT_FALSE(second->isAncestorOf(top) || top == second);
    // Beside the notice the dialog still covers the screen.
    const QWidget *corner = window.childAt(QPoint(30, 20));
    // The strip takes only the middle. At the corner the newest dialog still has to lie on top of
    // the screen.
    EXPECT_TRUE(corner == second || second->isAncestorOf(corner));
}

// The action's exception reaches the caller, yet the banner closes as it does after a success.
TEST(AppNotificationHostTest, anActionRunsAndClosesItsBannerAlsoWhenItFails)
{
    AppNotificationHost host;
    int runs = 0;
    AppNotification failing = note(QStringLiteral("Fatura kesilemedi"));
    // Counts before it throws, so a failed run is included in runs.
    failing.action = AppNotificationAction { QStringLiteral("Tekrar Dene"),
                                             [&] {
                                                 ++runs;
                                                 throw std::runtime_error("portal down");
                                             },
                                             std::nullopt };
    AppNotification working = note(QStringLiteral("Satış kaydedildi"));
    working.action
            = AppNotificationAction { QStringLiteral("Fatura Kes"), [&] { ++runs; }, std::nullopt };
    AppNotificationHost::show(failing);
    AppNotificationHost::show(working);
    // Gives the host something to show after the second action, which makes the closing of that
    // banner visible.
    AppNotificationHost::show(note(QStringLiteral("son")));

    EXPECT_THROW(host.triggerAction(), std::runtime_error);
    ASSERT_TRUE(host.shown());
    EXPECT_EQ(host.shown()->text, QStringLiteral("Satış kaydedildi"));
    host.triggerAction();
    // One run for each of the two actions: the failed one was not repeated.
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(host.shown());
    EXPECT_EQ(host.shown()->text, QStringLiteral("son"));
}

} // namespace
} // namespace korvane
