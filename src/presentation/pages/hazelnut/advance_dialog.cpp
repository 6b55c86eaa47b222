/*
 * Builds the advance form and carries one confirmation from typed text to a stored payment, a
 * printed receipt and a WhatsApp message. The constructor registers the fields under string names
 * and confirm() reads them back by the same names, so the two must change together. confirm()
 * copies what it needs into locals before it first suspends, because the dialog, the container and
 * the screen can go away while it waits. m_committed marks the point of no return: an error before
 * it releases the form for another try, while a settings or printer error after it leaves the
 * stored payment alone.
 */
#include "presentation/pages/hazelnut/advance_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/clock/clock.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

// Returns the message for the amount field, or none when the text can be paid out. The blank test
// comes first so that an empty field is told it is required instead of getting the parser's own
// refusal.
std::optional<QString> AdvanceDialog::amountError(const QString &text)
{
    const MoneyInput::Reading amount = MoneyInput::read(text);
    if (amount.isBlank())
        return QStringLiteral("Tutar zorunludur.");
    if (!amount.isAmount())
        return amount.refusal;
    // Text that reads as an amount can still be zero or less, which gets its own message.
    if (*amount.kurus <= 0)
        return QStringLiteral("Geçerli tutar giriniz.");
    return std::nullopt;
}

std::optional<double> AdvanceDialog::commitment(const QString &text)
{
    const auto v = HazelnutFormats::parseTyped(text);
    // An infinite or NaN reading counts as no commitment, so confirm() cannot pass one on to the
    // controller or the receipt.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// The container and the screen are held through QPointer and not owned, so confirm() can tell when
// they are gone. The customer is the dialog's own value, so name and phone stay as they were on
// opening.
AdvanceDialog::AdvanceDialog(Container &container, CustomerEntity customer, QPointer<QObject> screen,
                             QWidget *parent)
    : HazelnutFormDialog(QStringLiteral("Fındık Karşılığı Hasat Avansı"), QStringLiteral("handshake"),
                         AppColors::primary, parent)
    , m_container(&container)
    , m_customer(std::move(customer))
    , m_screen(std::move(screen))
{
    setObjectName(QStringLiteral("advanceDialog"));
    addText(m_customer.name + QStringLiteral(" için hasat teslim taahhütlü avans."), AppColors::muted);
    QLabel *info = KitText::label(QStringLiteral("Verilen avans tutarı müşterinin carisine borç olarak "
                                                 "işlenir ve hasatta teslim edeceği fındık bedelinden "
                                                 "mahsup edilir."),
                                  AppTextStyle::bodySmall, this);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("advanceInfo"));
    // The selector matches the object name set above and limits the box style to this label;
    // rename one without the other and the style is lost.
    info->setStyleSheet(QStringLiteral("#advanceInfo { background: %1; border-radius: 10px; padding: 10px 12px; }")
                                .arg(AppColors::secondaryContainer.name()));
    addSection()->addWidget(info);

    beginRow();
    addLineField(QStringLiteral("amount"), QStringLiteral("Ödenecek Avans Tutarı *"), QString(),
                 QStringLiteral("₺"));
    addLineField(QStringLiteral("kg"), QStringLiteral("Taahhüt Edilen Fındık (Kg)"),
                 QStringLiteral("Örn: 1000"), QStringLiteral("kg"));
    endRow();
    // The season starts as the clock's year plus a fixed text, for instance "2026 Hasat Dönemi" on
    // any day of 2026, and the user may overwrite or empty it.
    addLineField(QStringLiteral("season"), QStringLiteral("Hasat Sezonu / Dönem"),
                 QStringLiteral("Örn: 2026 Hasat Sezonu"))
            ->setText(QString::number(Clock::instance().now().date().year())
                      + QStringLiteral(" Hasat Dönemi"));

    QVBoxLayout *method = addSection();
    method->addWidget(KitText::label(QStringLiteral("Avansın Ödenme Şekli:"),
                                     KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                     AppColors::muted, this));
    auto *radios = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    m_cash = new QRadioButton(QStringLiteral("Kasadan Nakit Çıkış"), this);
    m_cash->setObjectName(QStringLiteral("cash"));
    m_bank = new QRadioButton(QStringLiteral("Banka / Havale"), this);
    m_bank->setObjectName(QStringLiteral("bank"));
    group->addButton(m_cash);
    group->addButton(m_bank);
    m_cash->setChecked(true);
    radios->addWidget(m_cash, 1);
    radios->addWidget(m_bank, 1);
    method->addLayout(radios);

    addNote(QStringLiteral("note"), QStringLiteral("Avans Notu / Taahhüt Şartları (Opsiyonel)"),
            QStringLiteral("Örn: Hasatta 1 ton fındık teslim taahhüdü karşılığı verildi."));

    QVBoxLayout *checks = addSection();
    m_print = new QCheckBox(QStringLiteral("Avans Makbuzu Yazdır (Termal Fiş)"), this);
    m_print->setObjectName(QStringLiteral("printReceipt"));
    m_print->setChecked(true);
    checks->addWidget(m_print);
    // A phone made only of spaces counts as none. The option is then disabled, and confirm()
    // ignores a disabled box even if it is ticked.
    const QString phone = m_customer.phone.trimmed();
    m_whatsapp = new QCheckBox(phone.isEmpty() ? QStringLiteral("WhatsApp ile Gönder (Numara Yok)")
                                               : QStringLiteral("WhatsApp ile Makbuz Gönder (") + phone
                                                         + QStringLiteral(")"),
                               this);
    m_whatsapp->setObjectName(QStringLiteral("sendWhatsApp"));
    m_whatsapp->setEnabled(!phone.isEmpty());
    checks->addWidget(m_whatsapp);

    addButtons(QStringLiteral("Avansı Kaydet & Makbuz Üret"), QStringLiteral("check"), AppColors::primary);
    // The button callback cannot await, so the coroutine is started detached and nothing waits for
    // its result.
    setOnConfirm([this] { runDetached(confirm(), QStringLiteral("confirmAdvance")); });
    setFocusProxy(lineField(QStringLiteral("amount")));
}

// The buttons are exclusive and cash starts checked, so asking the bank button alone settles the
// choice. The returned word goes unchanged to the controller, the receipt and the message.
QString AdvanceDialog::paymentMethod() const
{
    return m_bank->isChecked() ? QStringLiteral("bank") : QStringLiteral("cash");
}

// Runs in a fixed order: check, store, print, send, close. Both co_awaits come after storing; from
// the first one on, the dialog may be gone, so only locals and the self pointer may be used there.
QCoro::Task<> AdvanceDialog::confirm()
{
    // Stops a second click while saving or after storing, which would book the advance twice.
    if (m_committed || isSaving() || !m_container)
        co_return;
    const QString amountText = lineField(QStringLiteral("amount"))->text();
    const auto error = amountError(amountText);
    // A valid amount passes an empty text here, which replaces the message of an earlier attempt.
    setError(QStringLiteral("amount"), error.value_or(QString()));
    if (error) {
        KitForm::revealFirstInvalid(this);
        co_return;
    }
    const double amount = MoneyInput::read(amountText).lira();
    const std::optional<double> kg = commitment(lineField(QStringLiteral("kg"))->text());
    const QString season = trimmedText(QStringLiteral("season"));
    const QString noteText = trimmedText(QStringLiteral("note"));
    const std::optional<QString> notes = noteText.isEmpty() ? std::nullopt : std::optional(noteText);
    // Only the receipt and the message get this form of the season; the controller is given the
    // plain text.
    const std::optional<QString> seasonOrNone = season.isEmpty() ? std::nullopt : std::optional(season);
    const QString method = paymentMethod();
    const bool print = m_print->isChecked();
    const bool whatsapp = m_whatsapp->isEnabled() && m_whatsapp->isChecked();
    const CustomerEntity customer = m_customer;
    QPointer<AdvanceDialog> self = this;
    QPointer<Container> box = m_container;
    QPointer<QObject> screen = m_screen;
    const auto controller = m_container->read(hazelnutControllerProvider);
    setSaving(true);
    try {
        // An emptied season is stored empty; the documents then name the current year.
        controller->recordAdvancePayment(customer.id, customer.name, amount, method, kg, season, notes);
    } catch (...) {
        // Read while the exception is still being handled. Since m_committed is still false,
        // releasing the saving state lets the user try again.
        const QString text = HazelnutFormats::currentErrorText();
        if (self) {
            self->setSaving(false);
            // Signed in as someone else since the dialog opened: the refusal, not an error.
            if (!PermissionDeniedDialog::openFor(HazelnutFormats::dialogHost(self),
                                                 std::current_exception()))
                HazelnutFormats::notifyFailure(text);
        }
        co_return;
    }
    // The money is on the farmer's account: nothing below may store it again.
    m_committed = true;
    // A stand-by business name for the papers: if resolving the settings throws, the assignment
    // below does not happen and this value stays in use.
    Settings settings(QStringLiteral("Korvane Fındık"), QString(), QString());
    QString warning;
    try {
        settings = controller->resolvePrinterSettings(std::nullopt);
    } catch (...) {
        // Kept for the closing notification, unlike a printer error, which goes to the log only.
        warning = QStringLiteral("Ayarlar: ") + HazelnutFormats::currentErrorText();
        qWarning().noquote() << QStringLiteral("[AdvanceDialog] ") + warning;
    }
    if (print) {
        try {
            auto printing = controller->printAdvance(customer, amount, method, kg, seasonOrNone, notes, settings);
            co_await printing;
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[AdvanceDialog] Yazıcı hatası: ")
                            + HazelnutFormats::currentErrorText();
        }
    }
    // Tested after printing, because the screen or the container may have gone while the printer
    // was awaited.
    if (whatsapp && screen && box) {
        const QString text = HazelnutReceiptService::formatAdvanceWhatsAppMessage(
                settings.businessName, kg, customer, notes, method, seasonOrNone, amount);
        auto sending = HazelnutMessages::send(screen, *box, QStringLiteral("debt_created"), text,
                                              customer.phone.trimmed());
        co_await sending;
    }
    // Closing comes after printing and sending, so the dialog stays in its saving state until both
    // have ended.
    if (self)
        self->finish(true);
    const QString done = customer.name + QStringLiteral(" adına ") + NumberFormatting::toTurkishCurrency(amount)
            + QStringLiteral(" tutarında fındık avansı kaydedildi.");
    // The payment is stored in both cases; a settings problem only adds its text to the success
    // message and shows it in the warning colour.
    if (warning.isEmpty()) {
        HazelnutFormats::notifySuccess(done);
    } else {
        AppNotification notice;
        notice.text = done + QStringLiteral(" Uyarı: ") + warning;
        notice.backgroundColor = AppColors::warning;
        notice.duration = std::chrono::milliseconds(5000);
        AppNotificationHost::show(std::move(notice));
    }
}

QCoro::Task<> AdvanceDialog::showAddAdvanceDialog(QWidget *host, Container &container, CustomerEntity customer)
{
    // The host is passed as the screen, not as the parent, so the dialog has no parent until
    // openScrolling() receives it.
    auto *dialog = new AdvanceDialog(container, std::move(customer), host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 480);
    co_await shown;
}

} // namespace korvane
