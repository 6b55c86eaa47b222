#include "presentation/pages/shell/print_queue_notices.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(PrintQueueNoticesTest, FailedAndUncertainJobsBecomeNoticesThatOpenTheQueue)
{
    using namespace std::chrono_literals;
    const struct
    {
        PrintCoordinatorEventType type;
        QString text;
        QColor colour;
        std::chrono::milliseconds duration;
        QString action;
    } cases[] = {
        { PrintCoordinatorEventType::failed,
          "Yazıcı Hatası: Yazıcıya bağlanılamadı",
          QColor(0xB7, 0x1C, 0x1C),
          5s,
          "Kuyruk" },
        { PrintCoordinatorEventType::awaitingUserCheck,
          "Yazıcıya bağlanılamadı",
          QColor(0xE6, 0x51, 0x00),
          6s,
          "Doğrula" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        int opened = 0;
        const auto notice = printQueueNotice({ c.type, QStringLiteral("Yazıcıya bağlanılamadı") },
                                             [&] { ++opened; });
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->text, c.text);
        EXPECT_EQ(notice->backgroundColor, c.colour);
        EXPECT_EQ(notice->duration, c.duration);
        ASSERT_TRUE(notice->action.has_value());
        EXPECT_EQ(notice->action->label, c.action);
        notice->action->handler();
        EXPECT_EQ(opened, 1);
    }
    for (const auto type : { PrintCoordinatorEventType::claimed,
                             PrintCoordinatorEventType::rendered,
                             PrintCoordinatorEventType::delivered,
                             PrintCoordinatorEventType::retryScheduled })
        EXPECT_FALSE(printQueueNotice({ type, QStringLiteral("x") }, [] {}).has_value());
}

} // namespace
} // namespace korvane::test
