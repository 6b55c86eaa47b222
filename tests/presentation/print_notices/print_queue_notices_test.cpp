/*
 * Checks which print queue events become notices, and what those notices show and do. The first
 * test calls printQueueNotice directly and runs the returned action by hand to see which of the
 * two callbacks it reaches. The second passes notices to AppNotificationHost::show and samples
 * pixels of the drawn strip.
 */
#include "presentation/pages/shell/print_queue_notices.h"
#include "presentation/widgets/app_notification_host.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(PrintQueueNoticesTest, AFailedJobOpensTheQueueAndAnUncertainOneAsksAboutThatJob)
{
    using namespace std::chrono_literals;
    const struct
    {
        PrintCoordinatorEventType type;
        // A failed job's message gets a "Yazıcı Hatası: " prefix, while the uncertain one is shown
        // as it came.
        QString text;
        QColor colour;
        std::chrono::milliseconds duration;
        QString action;
        bool asksAboutTheJob;
    } cases[] = {
        { PrintCoordinatorEventType::failed,
          "Yazıcı Hatası: Yazıcıya bağlanılamadı",
          QColor(0xB7, 0x1C, 0x1C),
          5s,
          "Kuyruk",
          false },
        { PrintCoordinatorEventType::awaitingUserCheck,
          "Yazıcıya bağlanılamadı",
          QColor(0xE6, 0x51, 0x00),
          6s,
          "Doğrula",
          true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        // Both counters are fresh for each case, so a call made in one case cannot satisfy the
        // next.
        int opened = 0;
        QStringList asked;
        const auto notice = printQueueNotice(
                { c.type, QStringLiteral("Yazıcıya bağlanılamadı"), QStringLiteral("job-7") },
                [&] { ++opened; },
                [&](const QString &jobId) { asked.append(jobId); });
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, c.text);
        EXPECT_EQ(notice->backgroundColor, c.colour);
        EXPECT_EQ(notice->duration, c.duration);
        ASSERT_TRUE(notice->action.has_value());
        EXPECT_EQ(notice->action->label, c.action);
        EXPECT_EQ(notice->action->textColor, QColor(Qt::white)) << "readable on the strip";
        // Running the handler shows its target: the failed case must leave opened at 1 and asked
        // empty, the uncertain one opened at 0 and asked holding just job-7. Comparing both also
        // catches a handler that calls the two.
        notice->action->handler();
        EXPECT_EQ(opened, c.asksAboutTheJob ? 0 : 1);
        EXPECT_EQ(asked, c.asksAboutTheJob ? QStringList { "job-7" } : QStringList {});
    }
    // Progress events and a scheduled retry give no notice at all.
    for (const auto type : { PrintCoordinatorEventType::claimed,
                             PrintCoordinatorEventType::rendered,
                             PrintCoordinatorEventType::delivered,
                             PrintCoordinatorEventType::retryScheduled })
        EXPECT_FALSE(printQueueNotice({ type, QStringLiteral("x") }, [] {}, {}).has_value());
}

// Both notices as the cashier sees them over a screen.
TEST(PrintQueueNoticesTest, NoticesOverAScreen)
{
    auto *screen = new QLabel(QStringLiteral("Satış ekranı"));
    screen->setAlignment(Qt::AlignCenter);
    AppNotificationHost host(screen);
    const QString message = QStringLiteral("Yazıcıya bağlanılamadı (127.0.0.1:9100)");
    // show() takes no host argument, so the host has to exist before this call. The two notices
    // queue: the failed one is on the strip while the uncertain one waits for showNext().
    AppNotificationHost::show(
            *printQueueNotice({ PrintCoordinatorEventType::failed, message }, [] {}, {}));
    AppNotificationHost::show(
            *printQueueNotice({ PrintCoordinatorEventType::awaitingUserCheck,
                                QStringLiteral("Fiş yazdırılmış olabilir; kâğıdı kontrol edin.") },
                              [] {},
                              {}));

    // The grab comes before the edge lookup so that x() is read from the strip as laid out at this
    // size. edge() runs again after the second grab, since the other text may move the strip.
    QImage image = grabToPng(&host, QSize(1366, 768), QStringLiteral("print_notice_failed_1366"));
    // Just inside the strip's left edge, held to the middle of the top.
    const auto edge = [&] {
        return QPoint(host.findChild<QWidget *>(QStringLiteral("notificationStrip"))->x() + 4, 20);
    };
    EXPECT_EQ(image.pixelColor(edge()), QColor(0xB7, 0x1C, 0x1C));
    host.showNext();
    image = grabToPng(&host, QSize(1366, 768), QStringLiteral("print_notice_uncertain_1366"));
    EXPECT_EQ(image.pixelColor(edge()), QColor(0xE6, 0x51, 0x00));
}

} // namespace
} // namespace korvane::test
