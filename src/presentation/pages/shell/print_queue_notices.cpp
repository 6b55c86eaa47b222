#include "presentation/pages/shell/print_queue_notices.h"

namespace korvane {

namespace {

// The theme's action colour reads poorly on the red and orange strips.
const QColor kPrintNoticeActionColour = Qt::white;

} // namespace

std::optional<AppNotification> printQueueNotice(const PrintCoordinatorEvent &event,
                                                std::function<void()> openPrintQueue)
{
    using namespace std::chrono_literals;
    AppNotification notice;
    switch (event.type) {
    case PrintCoordinatorEventType::failed:
        notice.text = QStringLiteral("Yazıcı Hatası: ") + event.message;
        notice.backgroundColor = QColor(0xB7, 0x1C, 0x1C);
        notice.duration = 5s;
        notice.action = AppNotificationAction { QStringLiteral("Kuyruk"),
                                                std::move(openPrintQueue),
                                                kPrintNoticeActionColour };
        return notice;
    case PrintCoordinatorEventType::awaitingUserCheck:
        notice.text = event.message;
        notice.backgroundColor = QColor(0xE6, 0x51, 0x00);
        notice.duration = 6s;
        notice.action = AppNotificationAction { QStringLiteral("Doğrula"),
                                                std::move(openPrintQueue),
                                                kPrintNoticeActionColour };
        return notice;
    default:
        return std::nullopt;
    }
}

} // namespace korvane
