/*
 * Supplies the business name and sends a WhatsApp text, turning failures to read the providers
 * into a fallback or a notice instead of an exception. Sending first gets the outbox from the
 * container, then awaits the receipt service, whose notices are passed to the notification strip,
 * and returns its result.
 */
#include "presentation/pages/hazelnut/hazelnut_messages.h"

#include "config/theme/app_colors.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/notifications/notification_providers.h"
#include "providers/settings/settings_providers.h"

namespace korvane {

QString HazelnutMessages::businessName(Container &container)
{
    try {
        const QString name = container.read(settingsProvider)->businessName.trimmed();
        // A name that is blank after trimming also falls through to the default, without a warning
        // being logged.
        if (!name.isEmpty())
            return name;
    } catch (...) {
        qCWarning(lcUi).noquote()
                << QStringLiteral(
                           "[HazelnutMessages] İşletme adı okunamadı, varsayılan ad kullanılıyor: ")
                        + HazelnutFormats::currentErrorText();
    }
    return QStringLiteral("Korvane Fındık");
}

QCoro::Task<bool> HazelnutMessages::send(QPointer<QObject> screen, Container &container, QString eventKey,
                                         QString text, QString phone)
{
    std::shared_ptr<IWhatsappNotificationOutbox> outbox;
    try {
        // The read can throw before any sending has begun, so it has its own handler, which
        // reports the error and returns false.
        outbox = container.read(whatsappNotificationOutboxProvider);
    } catch (...) {
        // The screen may already be gone, and then the failure is not shown.
        if (screen)
            HazelnutFormats::notifyFailureText(QStringLiteral("WhatsApp iletim hatası: ")
                                               + HazelnutFormats::currentErrorText());
        co_return false;
    }
    auto sending = HazelnutReceiptService::sendWhatsApp(
            screen, std::move(eventKey), std::move(text), outbox, std::move(phone),
            [](HazelnutWhatsappNotice notice) {
                AppNotification n;
                n.text = notice.text;
                n.duration = std::chrono::milliseconds(notice.durationMs);
                // Success and info set their own colour; other tones keep the notification's
                // default.
                if (notice.tone == HazelnutWhatsappNotice::Tone::success)
                    n.backgroundColor = HazelnutFormats::successGreen;
                else if (notice.tone == HazelnutWhatsappNotice::Tone::info)
                    n.backgroundColor = AppColors::info;
                AppNotificationHost::show(std::move(n));
            });
    const bool sent = co_await sending;
    co_return sent;
}

} // namespace korvane
