/*
 * Builds the dialog that previews a day's closing summary as text and sends it to a phone number
 * or hands it to the platform's share step. The constructor builds the summary once from the
 * report, and both ways out work on copies of that one object. Sending and sharing run as static
 * coroutines whose tasks nobody awaits, so each reports its own outcome through a snack message.
 * Sending keeps the dialog open until the answer is in, while sharing closes it first. The sending
 * flag blocks a second send while one is under way.
 */
#include "presentation/pages/reports/end_of_day_whatsapp_dialog.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/shell/file_sharer.h"
#include "presentation/pages/reports/end_of_day_page.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/settings/settings_providers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace korvane {

namespace {

// Where no share step is installed, sharing fails with a message instead of doing nothing.
class EodWhatsappNoSharer : public FileSharer
{
public:
    QCoro::Task<ShareResult> shareFile(QString, QString, QString) override { return unavailable(); }
    QCoro::Task<ShareResult> shareText(QString, QString) override { return unavailable(); }

private:
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore stored in the task and surfaces where the caller awaits it; without
    // that line the function would throw straight out of the call.
    static QCoro::Task<ShareResult> unavailable()
    {
        throw StateError(QStringLiteral("Bu cihazda paylaşım kullanılamıyor."));
        co_return ShareResult::Dismissed;
    }
};

std::shared_ptr<FileSharer> eodWhatsappSharer(Container &container)
{
    if (auto sharer = container.read(fileSharerProvider))
        return sharer;
    return std::make_shared<EodWhatsappNoSharer>();
}

// An invalid fill, such as a default QColor(), selects the outlined look with dark ink; a valid
// one gives a solid button with white text and icon.
QPushButton *eodWhatsappButton(const QString &text, const QString &icon, const QColor &fill,
                               QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // The object name is the initial label and stays the same when setSending later changes the
    // text.
    button->setObjectName(text);
    button->setMinimumHeight(36);
    const QColor ink = fill.isValid() ? QColor(Qt::white) : AppColors::ink;
    if (!icon.isEmpty())
        button->setIcon(KitIcon::icon(icon, ink, 16));
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                             "none; border-radius: 8px; padding: 6px 12px; } "
                                             "QPushButton:disabled { background: %2; }")
                                      .arg(fill.name(), AppColors::withOpacity(fill, 0.6).name()));
    else
        button->setProperty("kind", QStringLiteral("outlined"));
    return button;
}

} // namespace

EndOfDayWhatsappDialog::EndOfDayWhatsappDialog(Container &container,
                                               const EndOfDayReport &report,
                                               QDate selectedDay,
                                               QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("endOfDayWhatsappDialog"));
    // Stays empty while the settings have not loaded, and the summary is then built without them.
    std::optional<Settings> settings;
    if (const Settings *loaded = container.read(settingsNotifierProvider)->state().valueOrNull())
        settings = *loaded;
    m_summary = EndOfDaySummary::build(report, selectedDay, Clock::instance().now(), settings);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("chat"), AppColors::primary, 22));
    heading->addWidget(icon);
    QLabel *title = KitText::label(QStringLiteral("Gün Sonu Kasa Raporunu Gönder"),
                                   AppTextStyle::titleMedium, this);
    title->setWordWrap(true);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    column->addWidget(KitText::label(
            QStringLiteral("Alıcı Telefon Numarası (İşletme Sahibi / Yönetici):"),
            AppTextStyle::labelMedium, this));
    // Edits stay in this field and do not flow back into m_summary, which is why send takes the
    // number as a separate argument.
    m_recipient = new QLineEdit(m_summary.recipient, this);
    m_recipient->setObjectName(QStringLiteral("whatsappRecipient"));
    m_recipient->setPlaceholderText(QStringLiteral("5XX XXX XX XX"));
    m_recipient->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_recipient->addAction(KitIcon::icon(QStringLiteral("phone"), AppColors::muted, 16),
                           QLineEdit::LeadingPosition);
    column->addWidget(m_recipient);
    column->addWidget(KitText::label(QStringLiteral("Rapor Önizlemesi:"), AppTextStyle::labelMedium,
                                     this));
    m_preview = new QPlainTextEdit(m_summary.text, this);
    m_preview->setObjectName(QStringLiteral("whatsappPreview"));
    m_preview->setReadOnly(true);
    // This has to follow setReadOnly, which replaces the interaction flags. Setting them here lets
    // the text be selected with the keyboard as well as the mouse.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setMinimumHeight(220);
    m_preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                            "border-radius: 8px; padding: 6px; }")
                                     .arg(AppColors::pageBackground.name(),
                                          AppColors::border.name()));
    column->addWidget(m_preview, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    m_cancel = eodWhatsappButton(QStringLiteral("Vazgeç"), QString(), QColor(), this);
    m_share = eodWhatsappButton(QStringLiteral("Paylaş / Başka Uygulama"), QStringLiteral("send"),
                                QColor(), this);
    m_send = eodWhatsappButton(QStringLiteral("WhatsApp ile Gönder"), QStringLiteral("send"),
                               AppColors::primary, this);
    // The indicator is a child of the send button and sits in no layout, so setSending places it
    // by hand.
    m_progress = new CircularProgress(Qt::white, 14, m_send);
    m_progress->hide();
    actions->addWidget(m_cancel);
    actions->addStretch();
    actions->addWidget(m_share);
    actions->addWidget(m_send);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] { close(HostOverlay::Rejected); });
    connect(m_share, &QPushButton::clicked, this, [this] {
        // The pointer and the summary are copied to locals before closing, so the share step needs
        // nothing from the dialog once it has closed.
        Container *box = &m_container;
        const EndOfDaySummary summary = m_summary;
        close(HostOverlay::Rejected);
        share(box, summary);
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_sending)
            return;
        // Only an empty or blank entry is stopped here: "   " trims to nothing and no send starts.
        // Any other text goes on as typed, and a number that is refused comes back as the
        // invalidRecipient outcome.
        if (m_recipient->text().trimmed().isEmpty()) {
            EndOfDayPage::snack(QStringLiteral("Lütfen geçerli bir telefon numarası giriniz."), true);
            return;
        }
        // The sending state must be set first. The coroutine runs at once up to its first
        // suspension and could finish within the call; setting the state afterwards would then
        // leave the button locked.
        setSending(true);
        send(this, &m_container, m_summary, m_recipient->text());
    });
}

OverlayDialog *EndOfDayWhatsappDialog::open(QWidget *host,
                                            Container &container,
                                            const EndOfDayReport &report,
                                            QDate selectedDay)
{
    auto *content = new EndOfDayWhatsappDialog(container, report, selectedDay);
    OverlayDialogOptions options;
    // Wide enough for the three action buttons side by side.
    options.maxCardSize = QSize(620, 640);
    // The content must sit inside an overlay, because close() looks for the enclosing one to end
    // the dialog.
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("endOfDayWhatsappOverlay"));
    dialog->open();
    return dialog;
}

// Switches the send button between idle and busy. The idle label and icon repeat those given in
// the constructor, so change them in both places.
void EndOfDayWhatsappDialog::setSending(bool sending)
{
    m_sending = sending;
    m_send->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("Gönderiliyor...") : QStringLiteral("WhatsApp ile Gönder"));
    m_send->setIcon(sending ? QIcon() : KitIcon::icon(QStringLiteral("send"), Qt::white, 16));
    // The position is worked out on each call because the button's height depends on the layout. A
    // button 36 high with an indicator 14 high gives y = (36 - 14) / 2 = 11.
    m_progress->move(10, (m_send->height() - m_progress->height()) / 2);
    m_progress->setVisible(sending);
}

void EndOfDayWhatsappDialog::close(int result)
{
    // Without an enclosing overlay, as when the widget is constructed directly, this does nothing.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(result);
}

// Static, with its arguments taken by value, so that it can outlive the dialog. The QPointer turns
// null if the dialog is destroyed during the wait, and each use after the wait checks it.
QCoro::Task<> EndOfDayWhatsappDialog::send(QPointer<EndOfDayWhatsappDialog> dialog,
                                           Container *container,
                                           EndOfDaySummary summary,
                                           QString recipient)
{
    using Kind = EndOfDaySummaryOutcome::Kind;
    // Both services are held in locals because the awaited call works on references to them while
    // this coroutine is suspended.
    const auto outbox = container->read(whatsappNotificationOutboxProvider);
    const auto sharer = eodWhatsappSharer(*container);
    // The dialog closes before the share step opens, as it would once the answer is in.
    const EndOfDaySummaryOutcome outcome
            = co_await sendEndOfDaySummary(*outbox, *sharer, summary, recipient);
    // These two outcomes keep the dialog open and unlock the button, so the user can correct the
    // number or try again. Any other outcome closes it as accepted.
    if (outcome.kind == Kind::failed || outcome.kind == Kind::invalidRecipient) {
        if (dialog)
            dialog->setSending(false);
    } else if (dialog) {
        dialog->close(HostOverlay::Accepted);
    }
    // Shown whether or not the dialog still exists, so a user who closed it early still learns the
    // result.
    EndOfDayPage::snack(outcome.notice, outcome.isError());
}

QCoro::Task<> EndOfDayWhatsappDialog::share(Container *container, EndOfDaySummary summary)
{
    const auto sharer = eodWhatsappSharer(*container);
    // No one awaits this task, so an exception leaving it would go unnoticed. Catching everything
    // here turns failures, including the missing-sharer error, into a message. A share that
    // returns normally shows nothing, whatever its result.
    try {
        co_await sharer->shareText(summary.text, summary.shareSubject());
    } catch (...) {
        EndOfDayPage::snack(QStringLiteral("Gönderim hatası: ")
                                    + exceptionMessage(std::current_exception()),
                            true);
    }
}

} // namespace korvane
