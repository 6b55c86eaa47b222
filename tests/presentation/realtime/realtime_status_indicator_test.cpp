/*
 * Checks how the connection status is shown in the page frame and how status reports travel to it.
 * In the first test one ConnectionStateNotifier feeds both a dot and a banner inside
 * PosPageLayout, and setting its state must change the two together at a wide and a narrow size.
 * The second puts realtimeStatusRelay in front of the notifier and checks that reports arrive on a
 * later turn of the event loop, in order and without repeats.
 */
#include "presentation/widgets/pos_page_layout.h"
#include "presentation/widgets/realtime_status_indicator.h"
#include "providers/sync/realtime_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

namespace korvane {
namespace {

TEST(RealtimeStatusIndicator, DotAndBannerFollowTheStatus)
{
    const struct
    {
        RealtimeStatus status;
        const char *name;
        QColor dot;
        QString tip;
        // Only the connected dot breathes; it is also the one status without a banner.
        bool breathing;
        QString banner; // empty: the banner takes no space
        QColor bannerInk;
    } cases[] = {
        { RealtimeStatus::connected, "connected", QColor(0x16, 0xA3, 0x4A), "Canlı Bağlantı", true, {}, {} },
        { RealtimeStatus::disconnected, "disconnected", QColor(0xEF, 0x44, 0x44), "Bağlantı Kesildi", false,
          "Bağlantı Kesildi. Canlı veri akışı durduruldu.", QColor(0x99, 0x1B, 0x1B) },
        { RealtimeStatus::connecting, "connecting", QColor(0xEA, 0xB3, 0x08),
          "Sunucuyla bağlantı kesildi. Yeniden bağlanılıyor...", false,
          "Sunucuyla bağlantı kesildi. Yeniden bağlanılıyor...", QColor(0x85, 0x4D, 0x0E) },
        { RealtimeStatus::reconnecting, "reconnecting", QColor(0xEA, 0xB3, 0x08),
          "Sunucuyla bağlantı kesildi. Yeniden bağlanılıyor...", false,
          "Sunucuyla bağlantı kesildi. Yeniden bağlanılıyor...", QColor(0x85, 0x4D, 0x0E) },
    };
    auto state = std::make_shared<ConnectionStateNotifier>();
    PosPageLayout frame(QStringLiteral("Ana Sayfa"));
    auto *body = new QLabel(QStringLiteral("Gövde"));
    frame.setBody(body);
    frame.showRealtimeStatus(state);
    auto *dot = frame.findChild<RealtimeStatusIndicator *>(QStringLiteral("realtimeDot"));
    auto *banner = frame.findChild<RealtimeStatusIndicator *>(QStringLiteral("realtimeBanner"));
    ASSERT_TRUE(dot && banner);
    for (const auto &c : cases) {
        state->setState(c.status);
        for (const QSize size : { QSize(1366, 768), QSize(390, 700) }) {
            // Grabbing at the given size comes before the checks because visibility, heights and
            // mapped positions depend on the frame being shown and laid out.
            const QImage shot = test::grabToPng(&frame, size,
                    QStringLiteral("realtime_%1_%2").arg(QString::fromUtf8(c.name)).arg(size.width()));
            EXPECT_TRUE(dot->isVisible()) << c.name;
            EXPECT_EQ(dot->shownColor(), c.dot) << c.name;
            EXPECT_EQ(dot->toolTip(), c.tip) << c.name;
            EXPECT_EQ(dot->isBreathing(), c.breathing) << c.name;
            EXPECT_EQ(banner->isVisible(), !c.banner.isEmpty()) << c.name;
            EXPECT_EQ(banner->bannerText(), c.banner) << c.name;
            if (!c.banner.isEmpty()) {
                EXPECT_EQ(banner->shownColor(), c.bannerInk) << c.name;
                EXPECT_EQ(banner->findChildren<QLabel *>().last()->text(), c.banner);
                EXPECT_LE(banner->height(), 40) << c.name << ": a thin strip";
                // The dot's colour is drawn at its centre.
                const QPoint centre = dot->mapTo(&frame, dot->rect().center());
                // The centre is in logical coordinates while the image holds device pixels, so it
                // is scaled: at a ratio of 2, point (10, 10) is read at (20, 20). name() compares
                // the colours as #rrggbb and leaves alpha out.
                EXPECT_EQ(QColor(shot.pixel(centre * shot.devicePixelRatio())).name(), c.dot.name()) << c.name;
            } else {
                // With the banner hidden, the body starts one pixel below the header, so a hidden
                // banner that still took up height would push it down and fail.
                EXPECT_EQ(body->mapTo(&frame, QPoint(0, 0)).y(),
                          frame.header()->height() + 1) << "the strip takes no space while connected";
            }
        }
    }
    // Passing null takes both indicators out at once: the search right after it runs without an
    // event loop turn in between.
    frame.showRealtimeStatus(nullptr);
    EXPECT_FALSE(frame.findChild<RealtimeStatusIndicator *>());
}

TEST(RealtimeStatusIndicator, StatusesSetWithinOneTurnArriveLaterInOrder)
{
    auto state = std::make_shared<ConnectionStateNotifier>();
    RealtimeStatusIndicator dot(state, true);
    QList<RealtimeStatus> seen;
    // The slot reads the state when the signal fires, so seen records what a listener finds at
    // each change.
    QObject::connect(state.get(), &StateNotifierBase::changed, &dot, [&] { seen.append(state->state()); });
    const ConnectionManager::StatusCallback relay = realtimeStatusRelay(state);
    // Five reports lead to three changes: the first disconnected matches the state the notifier
    // already has, and the second reconnecting repeats the one before it. The disconnected in the
    // middle must survive, so reports are not merged into the latest one.
    relay(RealtimeStatus::disconnected);
    relay(RealtimeStatus::connecting);
    relay(RealtimeStatus::disconnected);
    relay(RealtimeStatus::reconnecting);
    relay(RealtimeStatus::reconnecting);
    EXPECT_TRUE(seen.isEmpty()) << "nothing within the manager's turn";
    // The queued reports are delivered here, after the relay calls have returned.
    test::processEvents();
    EXPECT_EQ(seen,
              (QList<RealtimeStatus> { RealtimeStatus::connecting, RealtimeStatus::disconnected,
                                       RealtimeStatus::reconnecting }));
    EXPECT_EQ(dot.shownStatus(), RealtimeStatus::reconnecting);
    EXPECT_EQ(dot.toolTip(), RealtimeStatusIndicator::kReconnectingText);
}

} // namespace
} // namespace korvane
