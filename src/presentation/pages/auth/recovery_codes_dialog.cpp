/*
 * Builds the dialog body from the text lines and the codes, opens it on an overlay and suspends
 * the caller until that overlay has finished. The copy button only touches the clipboard and
 * raises a notification; the other button accepts the overlay, which ends the wait. A caller that
 * awaits show can therefore rely on the user having been through the dialog before its next step
 * runs.
 */
#include "presentation/pages/auth/recovery_codes_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/auth/auth_dialogs.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

// Texts and codes are taken by value, so the coroutine frame owns them while it is suspended.
QCoro::Task<> RecoveryCodesDialog::show(QWidget *context, Texts texts, QStringList codes)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const QString &line : texts.lines) {
        // The marker is two characters long and is cut off before display: "**Bu kodlar" shows as
        // a bold "Bu kodlar".
        auto *label = new QLabel(line.startsWith(QStringLiteral("**")) ? line.mid(2) : line);
        label->setWordWrap(true);
        if (line.startsWith(QStringLiteral("**"))) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        column->addWidget(label);
    }
    auto *list = new QLabel(codes.join(QLatin1Char('\n')));
    list->setObjectName(QStringLiteral("recoveryCodes"));
    // Lets the user mark and copy single codes by mouse, besides the button that copies the whole
    // list.
    list->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = list->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setPixelSize(15);
    list->setFont(mono);
    list->setStyleSheet(QStringLiteral("QLabel { background: #F5F7F5; border: 1px solid #DFE6E1;"
                                       " border-radius: 10px; padding: 12px; color: #19231F; }"));
    column->addWidget(list);

    auto *copy = new QPushButton(QStringLiteral("Kodları Kopyala"));
    copy->setObjectName(QStringLiteral("copyCodes"));
    copy->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #11875D; color: #11875D;"
                                       " border-radius: 10px; padding: 8px 14px; font-weight: 600;"
                                       " background: white; }"));
    auto *done = new QPushButton(QStringLiteral("Kodları Kaydettim ve Devam Et"));
    done->setObjectName(QStringLiteral("codesSaved"));
    done->setStyleSheet(QStringLiteral("QPushButton { background: #11875D; color: white; border: 0;"
                                       " border-radius: 10px; padding: 9px 16px; font-weight: 700; }"));
    QWidget *content = AuthDialogs::frame(QStringLiteral("key"), AppColors::primary, texts.title,
                                          body, { copy, done });
    HostOverlay *overlay = AuthDialogs::open(context, content, QSize(520, 640));
    overlay->setDismissible(false);
    // The handler holds its own copy of the codes and joins them as the label does, so the
    // clipboard gets one code per line.
    QObject::connect(copy, &QPushButton::clicked, copy, [codes] {
        QApplication::clipboard()->setText(codes.join(QLatin1Char('\n')));
        AppNotificationHost::show(AppNotification {
                .text = QStringLiteral("Kurtarma kodları panoya kopyalandı!"),
                .backgroundColor = AppColors::primary,
                .duration = std::chrono::milliseconds(2000) });
    });
    // A guarded pointer turns null when the overlay is destroyed, so a late click does nothing.
    QPointer<HostOverlay> open = overlay;
    QObject::connect(done, &QPushButton::clicked, overlay, [open] {
        if (open)
            open->accept();
    });
    // Control does not return to the event loop between connecting the buttons and this wait, so a
    // click cannot finish the overlay unnoticed.
    auto closed = qCoro(overlay, &HostOverlay::finished);
    co_await closed;
}

} // namespace korvane
