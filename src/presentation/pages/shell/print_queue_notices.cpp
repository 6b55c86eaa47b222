#include "presentation/pages/shell/print_queue_notices.h"

#include "domain/services/detached_task.h"
#include "platform/container/container.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "providers/printing/printing_providers.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

namespace korvane {

namespace {

// The theme's action colour reads poorly on the red and orange strips.
const QColor kPrintNoticeActionColour = Qt::white;

} // namespace

std::optional<AppNotification> printQueueNotice(const PrintCoordinatorEvent &event,
                                                std::function<void()> openPrintQueue,
                                                std::function<void(const QString &jobId)> checkPaper)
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
    case PrintCoordinatorEventType::awaitingUserCheck: {
        notice.text = event.message;
        notice.backgroundColor = QColor(0xE6, 0x51, 0x00);
        notice.duration = 6s;
        // Only the user can tell whether the paper came out, so the action asks them about
        // this very job; the queue screen has no way to settle it.
        std::function<void()> check = std::move(openPrintQueue);
        if (checkPaper && !event.jobId.isEmpty())
            check = [checkPaper = std::move(checkPaper), jobId = event.jobId] { checkPaper(jobId); };
        notice.action = AppNotificationAction { QStringLiteral("Doğrula"),
                                                std::move(check),
                                                kPrintNoticeActionColour };
        return notice;
    }
    default:
        return std::nullopt;
    }
}

ConfirmDialog *askWhetherPrinted(QWidget *host,
                                 std::function<void()> printed,
                                 std::function<void()> notPrinted)
{
    auto *dialog = new ConfirmDialog(host,
                                     { .title = QStringLiteral("Fiş yazdırıldı mı?"),
                                       .message = QStringLiteral(
                                               "Fiş yazıcıdan eksiksiz çıktıysa \"Yazdırıldı\" "
                                               "deyin; çıkmadıysa ya da yarım kaldıysa fiş "
                                               "yeniden yazdırılır."),
                                       .confirmLabel = QStringLiteral("Yazdırıldı"),
                                       .cancelLabel = QStringLiteral("Yazdırılmadı"),
                                       .accent = AppColors::primary });
    dialog->setObjectName(QStringLiteral("printCheckDialog"));
    // Escape and the backdrop reject as well; only the button itself means "not printed". The
    // click is taken as it comes: the dialog may already have finished under it (no closing
    // motion, or closed before its opening one moved).
    QObject::connect(dialog->cancelButton(), &QPushButton::clicked, dialog, std::move(notPrinted));
    QObject::connect(
            dialog, &HostOverlay::finished, dialog, [printed = std::move(printed)](int result) {
                if (result == HostOverlay::Accepted)
                    printed();
            });
    dialog->open();
    return dialog;
}

std::function<void(const QString &jobId)> printCheckAction(QWidget *host, Container &container)
{
    return [host = QPointer<QWidget>(host), box = QPointer<Container>(&container)](
                   const QString &jobId) {
        if (!host || !box)
            return;
        const std::shared_ptr<PrintingRepository> repository = box->read(printingRepositoryProvider);
        const std::weak_ptr<PrintingRuntime> runtime = box->read(printingRuntimeProvider);
        // The job may have been settled meanwhile (a second notice of it, the print test): the
        // store refuses the move and the user reads why.
        const auto settle = [](const std::function<void()> &move) {
            try {
                move();
            } catch (const PrintingConfigurationException &error) {
                AppNotification notice;
                notice.text = error.message();
                notice.backgroundColor = QColor(0xB7, 0x1C, 0x1C);
                notice.duration = std::chrono::seconds(5);
                AppNotificationHost::show(std::move(notice));
                return false;
            }
            return true;
        };
        askWhetherPrinted(
                host,
                [=] { settle([&] { repository->resolvePhysicalConfirmation(jobId); }); },
                [=] {
                    if (!settle([&] { repository->requeueUnprinted(jobId); }))
                        return;
                    if (const auto alive = runtime.lock())
                        runDetached(alive->processNow(), QStringLiteral("printCheckAction"));
                });
    };
}

} // namespace korvane
