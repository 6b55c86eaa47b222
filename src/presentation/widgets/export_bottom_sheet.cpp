/*
 * Builds a sheet of export rows for one customer and runs the chosen export as a detached
 * coroutine. A click goes through start(), which copies what the action needs into Inputs and
 * marks the sheet busy, then to runAction(), which makes the document, hands it to the sharer or
 * queues the SMS, and reports back. The coroutine holds the sheet through a QPointer and asks
 * after its awaits whether it is still shown before touching it. The rows' look is derived in
 * refreshOptions() from the busy flag, the running id and whether a phone number exists.
 */
#include "presentation/widgets/export_bottom_sheet.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/models/settings.h"
#include "domain/services/detached_task.h"
#include "domain/services/document_export_service.h"
#include "platform/container/container.h"
#include "platform/shell/file_sharer.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/notifications/sms_controller.h"
#include "providers/reports/report_providers.h"
#include "providers/settings/settings_providers.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace korvane {

namespace {

// Drops the sign and writes two decimals with a dot and no grouping, so -1250.5 becomes "1250.50".
// A caller that must tell debt from credit has to say so in words, as the SMS text does.
QString exportSheetAmount(double value)
{
    return QString::number(std::abs(value), 'f', 2);
}

// Passed along as the subject when a statement is shared by the "pdf", "excel" and "share_pdf"
// actions; the WhatsApp action passes an empty subject instead.
QString exportSheetSubject(const CustomerEntity &customer)
{
    return QStringLiteral("Cari Hesap Ekstresi — ") + customer.name;
}

// One option's row: a rounded card that is pressed as a whole; its children lay out the icon,
// the texts and the chevron.
class ExportSheetOptionButton final : public QAbstractButton
{
public:
    ExportSheetOptionButton()
    {
        setCursor(Qt::PointingHandCursor);
        // Hover events make the button repaint when the pointer enters or leaves; paintEvent()
        // picks its fill from underMouse() and would otherwise show a stale one.
        setAttribute(Qt::WA_Hover);
        // A fixed vertical policy keeps the row at its hinted height when the sheet has room to
        // spare.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The layout's hint includes the row margins: a 40 px icon with 10 px above and below asks for
    // 60, which is raised to 64. Taller texts make the row grow beyond that.
    QSize sizeHint() const override
    {
        const QSize content = layout() ? layout()->sizeHint() : QSize(240, 64);
        return { content.width(), std::max(content.height(), 64) };
    }
    // A minimum width of zero lets a narrow sheet squeeze the row, and the subtitle then elides;
    // the height is not given up.
    QSize minimumSizeHint() const override { return { 0, sizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::border, 1));
        // A disabled row keeps the plain fill under the pointer, so it does not look clickable
        // while another action runs.
        painter.setBrush(isEnabled() && underMouse() ? AppColors::pageBackground : AppColors::surface);
        // The half-pixel inset centres the 1 px pen on the pixel grid, which keeps the border
        // sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// One line that ends in an ellipsis when the row is too narrow for it.
class ExportSheetElidedLabel final : public QLabel
{
public:
    explicit ExportSheetElidedLabel(QString text)
        : m_full(std::move(text))
    {
        setText(m_full);
        setMinimumWidth(40);
        // With the Ignored policy the text's own width does not count in the layout, so a long
        // subtitle cannot widen the row. It also means that swapping in the shortened text does
        // not change the width again.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Elides from the stored full text and not from the current one, so that a label that was
        // narrowed gets its words back when it widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

} // namespace

// What an action needs, taken when it starts, so it never reaches back into a sheet that may be
// gone by the time it resumes.
struct ExportBottomSheet::Inputs
{
    CustomerEntity customer;
    QList<FinancialTransactionEntity> movements;
    QString currency;
    QString businessName;
    // Shared ownership keeps the sharer alive until the action has finished, even if the sheet
    // goes first.
    std::shared_ptr<FileSharer> sharer;
    // Set for the "sms" action and left null for the others.
    std::shared_ptr<SmsController> sms;
    // Guarded, since the screen can be destroyed while the PDF is being made; confirmWhatsApp()
    // then looks for another host.
    QPointer<QWidget> screen;
};

// One row of the sheet: icon (or a spinner while it runs), title, subtitle and a chevron.
struct ExportBottomSheet::Option
{
    // Doubles as the button's object name and as the key that start() and runAction() compare, so
    // a renamed id has to change in those places too.
    QString id;
    bool needsPhone = false;
    QAbstractButton *button = nullptr;
    QLabel *icon = nullptr;
    QWidget *spinner = nullptr;
    QLabel *title = nullptr;
    QLabel *chevron = nullptr;
    // Owned by the button once set as its graphics effect, so it must not be deleted through this
    // struct.
    QGraphicsOpacityEffect *fade = nullptr;
};

// The container is kept by reference and read again on each start(), so it must outlive the sheet.
// Customer and movements are the sheet's own copies; later changes to the account do not show
// here.
ExportBottomSheet::ExportBottomSheet(Container &container, CustomerEntity customer,
                                     QList<FinancialTransactionEntity> movements, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
    , m_movements(std::move(movements))
{
    setObjectName(QStringLiteral("exportBottomSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 20);
    layout->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *badge = new QLabel;
    badge->setPixmap(KitIcon::icon(QStringLiteral("upload"), AppColors::primary, 24).pixmap(24, 24));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                 .arg(AppColors::primaryContainer.name()));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = KitText::label(QStringLiteral("Dışa Aktar"), AppTextStyle::titleLarge);
    title->setObjectName(QStringLiteral("sheetTitle"));
    texts->addWidget(title);
    auto *name = KitText::label(m_customer.name, AppTextStyle::bodyMedium);
    name->setObjectName(QStringLiteral("customerName"));
    KitText::setColor(name, AppColors::muted);
    texts->addWidget(name);
    auto *summary = KitText::label(summaryLine(), AppTextStyle::bodySmall);
    summary->setObjectName(QStringLiteral("summary"));
    KitText::setColor(summary, AppColors::muted);
    texts->addWidget(summary);
    head->addLayout(texts, 1);
    layout->addLayout(head);
    layout->addSpacing(10);

    const bool hasPhone = !m_customer.phone.isEmpty();
    const QString noPhone = QStringLiteral("Telefon numarası kayıtlı değil");
    // The id and icon names are plain ASCII and are read as Latin-1 below, while the title holds
    // Turkish letters and has to be read as UTF-8.
    struct Spec
    {
        const char *id;
        const char *icon;
        QColor colour;
        const char *title;
        QString subtitle;
        bool needsPhone;
    };
    // The row order on the sheet is the order of this table. A new entry also needs its own branch
    // in runAction(), or its click would end without doing anything.
    const Spec specs[] = {
        { "whatsapp_pdf", "chat", QColor(0x25, 0xD3, 0x66), "WhatsApp ile PDF Ekstre Gönder",
          hasPhone ? QStringLiteral("Müşteriye PDF ekstre dosyasını WhatsApp'tan ilet") : noPhone,
          true },
        { "pdf", "receipt", QColor(0xE5, 0x39, 0x35), "PDF Cari Hesap Ekstresi",
          QStringLiteral("A4 formatında tam ekstre — paylaş veya yazdır"), false },
        { "excel", "grid", QColor(0x2E, 0x7D, 0x32), "Excel Cari Hesap Ekstresi",
          QStringLiteral("Muhasebe programı uyumlu .xlsx formatı"), false },
        { "sms", "phone", AppColors::info, "SMS ile Bakiye Gönder",
          hasPhone ? m_customer.phone : noPhone, true },
        { "share_pdf", "send", QColor(0x7B, 0x1F, 0xA2), "Diğer Uygulamalarla Paylaş",
          QStringLiteral("WhatsApp, E-posta, Drive ve diğerleri"), false },
    };
    for (const Spec &spec : specs) {
        // A plain struct without a Qt parent, so the destructor frees it; the widgets it points to
        // belong to the widget tree through the layouts.
        auto *option = new Option;
        option->id = QString::fromLatin1(spec.id);
        option->needsPhone = spec.needsPhone;
        option->button = new ExportSheetOptionButton;
        option->button->setObjectName(option->id);
        auto *row = new QHBoxLayout(option->button);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        option->icon = new QLabel;
        option->icon->setFixedSize(40, 40);
        option->icon->setAlignment(Qt::AlignCenter);
        option->icon->setPixmap(KitIcon::icon(QString::fromLatin1(spec.icon), spec.colour, 22)
                                        .pixmap(22, 22));
        // HexArgb writes the alpha into the colour; the default name() would leave it out and the
        // badge would come out solid instead of tinted.
        option->icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                            .arg(AppColors::withOpacity(spec.colour, 0.12).name(
                                                    QColor::HexArgb)));
        // Lets presses pass through to the button, so the whole row acts as one target.
        option->icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(option->icon);
        // A small ring centred where the icon's badge was.
        option->spinner = new QWidget;
        option->spinner->setFixedSize(40, 40);
        option->spinner->setObjectName(QStringLiteral("spinner"));
        auto *ring = new QHBoxLayout(option->spinner);
        ring->setContentsMargins(0, 0, 0, 0);
        auto *progress = new CircularProgress(spec.colour, 22);
        progress->setFixedSize(22, 22);
        ring->addWidget(progress, 0, Qt::AlignCenter);
        // Icon and spinner share the row and have the same 40 by 40 size. refreshOptions() shows
        // exactly one of them, so the texts stay in place when they swap.
        option->spinner->hide();
        row->addWidget(option->spinner);
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        option->title = KitText::label(QString::fromUtf8(spec.title), AppTextStyle::titleSmall);
        option->title->setObjectName(QStringLiteral("title"));
        words->addWidget(option->title);
        auto *subtitle = new ExportSheetElidedLabel(spec.subtitle);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        // The label's text() may be the shortened form, so the uncut subtitle is kept as a
        // property for whoever needs to read it.
        subtitle->setProperty("fullText", spec.subtitle);
        subtitle->setFont(KitText::font(AppTextStyle::bodySmall));
        KitText::setColor(subtitle, AppColors::muted);
        words->addWidget(subtitle);
        for (QLabel *label : { option->title, static_cast<QLabel *>(subtitle) })
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(words, 1);
        option->chevron = new QLabel;
        option->chevron->setObjectName(QStringLiteral("chevron"));
        option->chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(option->chevron);
        // The effect applies to the button together with its children, which fades icon, texts and
        // border as one.
        option->fade = new QGraphicsOpacityEffect(option->button);
        option->fade->setOpacity(1.0);
        option->button->setGraphicsEffect(option->fade);
        // The id is captured by value because the loop's variables are gone when the click comes.
        connect(option->button, &QAbstractButton::clicked, this,
                [this, id = option->id] { start(id); });
        layout->addWidget(option->button);
        m_options.append(option);
    }
    // Gives the rows their first state: the chevrons have no pixmap before this, and the rows that
    // need a phone are greyed if there is none.
    refreshOptions();
}

ExportBottomSheet::~ExportBottomSheet()
{
    // Frees only the structs; the buttons and labels are destroyed afterwards as children of this
    // widget.
    qDeleteAll(m_options);
}

QCoro::Task<> ExportBottomSheet::show(QWidget *screen, Container &container,
                                      CustomerEntity customer,
                                      QList<FinancialTransactionEntity> movements)
{
    auto *content = new ExportBottomSheet(container, std::move(customer), std::move(movements));
    auto *sheet = new BottomSheet(screen, content);
    sheet->setObjectName(QStringLiteral("exportSheet"));
    // Both pointers are set before the overlay opens, so an action started by the first click
    // already finds the sheet it has to close and the screen that hosts the confirmation.
    content->m_sheet = sheet;
    content->m_screen = screen;
    // The overlay's result is dropped: the caller learns that the sheet has closed, not whether
    // something was exported.
    co_await openOverlay(sheet);
}

// Returns null for an id that is not in the table.
QWidget *ExportBottomSheet::option(const QString &actionId) const
{
    for (const Option *option : m_options) {
        if (option->id == actionId)
            return option->button;
    }
    return nullptr;
}

// Three movements and a balance of -1250.5 give "3 hareket — Bakiye: ₺1250.50".
QString ExportBottomSheet::summaryLine() const
{
    return QString::number(m_movements.size()) + QStringLiteral(" hareket — Bakiye: ₺")
            + exportSheetAmount(m_customer.balance);
}

// Recomputes every row from the current state, so it can be called at any time and in any order.
// While "pdf" runs, no row is enabled; the "pdf" row stays at opacity 1.0 with its spinner, and
// the other four drop to 0.4. When idle without a phone number, just "whatsapp_pdf" and "sms" are
// faded.
void ExportBottomSheet::refreshOptions()
{
    const bool hasPhone = !m_customer.phone.isEmpty();
    for (Option *option : m_options) {
        // When idle m_running is empty and matches no id, so no row shows a spinner.
        const bool running = option->id == m_running;
        const bool enabled = !m_busy && (!option->needsPhone || hasPhone);
        option->button->setEnabled(enabled);
        option->icon->setVisible(!running);
        option->spinner->setVisible(running);
        option->chevron->setVisible(!running);
        // Only the options that cannot be used now are greyed; the running one keeps its ink.
        const QColor ink = enabled || running ? AppColors::ink : AppColors::hint;
        KitText::setColor(option->title, ink);
        option->chevron->setPixmap(
                KitIcon::icon(QStringLiteral("chevron_right"), enabled ? AppColors::muted : AppColors::hint, 20)
                        .pixmap(20, 20));
        option->fade->setOpacity(!enabled && !running ? 0.4 : 1.0);
    }
}

// An empty id means idle. Flag and id are changed together here so that isBusy() and
// runningAction() cannot disagree; set them through this method, which also repaints the rows.
void ExportBottomSheet::setRunning(const QString &actionId)
{
    m_busy = !actionId.isEmpty();
    m_running = actionId;
    refreshOptions();
}

bool ExportBottomSheet::isShown() const
{
    // A sheet constructed directly, without show(), has no m_sheet and counts as shown, so its
    // actions still report and reset.
    return !m_sheet || !m_sheet->isFinishing();
}

// Does nothing if the sheet is already closing or was never put in a BottomSheet. Once closing has
// begun isShown() is false, so runAction() skips its final reset and the rows do not flicker back
// to idle during the closing animation.
void ExportBottomSheet::closeSheet()
{
    if (m_sheet && !m_sheet->isFinishing())
        m_sheet->accept();
}

void ExportBottomSheet::showError(const QString &message)
{
    // An error that arrives after the user has closed the sheet is dropped silently.
    if (!isShown())
        return;
    AppNotificationHost::show({ .text = message, .backgroundColor = AppColors::error });
}

void ExportBottomSheet::start(const QString &actionId)
{
    // The rows are disabled while busy, but this check is what keeps a second action from starting
    // whatever the caller.
    if (m_busy)
        return;
    if (actionId == QLatin1String("sms") && m_customer.phone.isEmpty())
        return;
    // Taken in one go before the first await, so the whole action works with one consistent set of
    // values.
    Inputs inputs;
    inputs.customer = m_customer;
    inputs.movements = m_movements;
    // The settings may still be loading; the documents then carry the lira sign.
    const Settings *settings = m_container.read(settingsNotifierProvider)->state().valueOrNull();
    // An empty currency falls back to the lira sign just like missing settings. The business name
    // differs: its fallback word is used only when there are no settings at all.
    inputs.currency = settings && !settings->currency.isEmpty() ? settings->currency
                                                                : QStringLiteral("₺");
    inputs.businessName = settings ? settings->businessName : QStringLiteral("İşletme");
    inputs.sharer = m_container.read(fileSharerProvider);
    if (actionId == QLatin1String("sms"))
        inputs.sms = m_container.read(smsControllerProvider);
    // The sheet's own window stands in when no screen was given or it is already gone.
    inputs.screen = m_screen ? m_screen.data() : window();
    // Must come before runAction() is called: a QCoro task starts running at once, and one that
    // finishes or fails without suspending would reset the state first and then be marked busy for
    // good.
    setRunning(actionId);
    runDetached(runAction(this, actionId, std::move(inputs)),
                QStringLiteral("ExportBottomSheet.") + actionId);
}

// Static and taking its arguments by value, so they live in the coroutine's frame and survive the
// sheet; self turns null when the sheet is destroyed. Failures are gathered as text and shown at
// the end.
QCoro::Task<> ExportBottomSheet::runAction(QPointer<ExportBottomSheet> self, QString actionId,
                                           Inputs inputs)
{
    const auto shown = [&self] { return self && self->isShown(); };
    // Each branch sets the prefix before its first await, so that a failure at any step is
    // reported under the right action.
    QString failurePrefix;
    QString failure;
    try {
        // Lives in the coroutine's frame, and so stays valid across the awaits that use it.
        DocumentExportService service(inputs.sharer);
        const QString subject = exportSheetSubject(inputs.customer);
        if (actionId == QLatin1String("whatsapp_pdf")) {
            failurePrefix = QStringLiteral("WhatsApp PDF gönderilemedi: ");
            auto made = service.exportCustomerStatementPdf(inputs.customer, inputs.movements,
                                                           inputs.currency);
            const QString path = co_await std::move(made);
            // Closing the sheet while the PDF is made cancels this action, since it would
            // otherwise open a dialog over a screen the user has moved on from. The other PDF and
            // Excel actions carry on to sharing.
            if (!shown())
                co_return;
            auto asked = confirmWhatsApp(self, inputs);
            const bool confirmed = co_await std::move(asked);
            if (!confirmed) {
                // Declining keeps the sheet open and frees the rows, so another option can be
                // picked.
                if (shown())
                    self->setRunning(QString());
                co_return;
            }
            // After the confirmation the share goes ahead even if the sheet has closed; just the
            // closing and the notice depend on it.
            auto shared = service.shareFileWithText(
                    path, QString(),
                    QStringLiteral("Sayın ") + inputs.customer.name
                            + QStringLiteral(", güncel cari hesap ekstreniz ekte yer almaktadır. — ")
                            + inputs.businessName);
            co_await std::move(shared);
            if (shown()) {
                self->closeSheet();
                AppNotificationHost::show(
                        { .text = QStringLiteral("✅ PDF Cari Hesap Ekstresi paylaşıma hazırlandı."),
                          .backgroundColor = AppColors::primary,
                          .duration = std::chrono::milliseconds(4000) });
            }
        } else if (actionId == QLatin1String("pdf") || actionId == QLatin1String("excel")) {
            const bool pdf = actionId == QLatin1String("pdf");
            failurePrefix = pdf ? QStringLiteral("PDF oluşturulamadı: ")
                                : QStringLiteral("Excel oluşturulamadı: ");
            // The two tasks have the same type, and only the chosen export is started.
            auto made = pdf ? service.exportCustomerStatementPdf(inputs.customer, inputs.movements,
                                                                 inputs.currency)
                            : service.exportCustomerStatementExcel(inputs.customer,
                                                                   inputs.movements,
                                                                   inputs.currency);
            const QString path = co_await std::move(made);
            auto shared = service.shareFile(path, subject);
            co_await std::move(shared);
            if (shown())
                self->closeSheet();
        } else if (actionId == QLatin1String("sms")) {
            failurePrefix = QStringLiteral("SMS gönderilemedi: ");
            // The amount has lost its sign, so the wording carries it: -80 gives "₺80.00
            // borçludur.", while 80 and 0 end in "alacaklıdır.".
            const QString text = inputs.customer.name + QStringLiteral(", mevcut bakiyeniz: ₺")
                    + exportSheetAmount(inputs.customer.balance)
                    + (inputs.customer.balance >= 0 ? QStringLiteral(" alacaklıdır.")
                                                    : QStringLiteral(" borçludur."));
            // Caught below like any other failure, so the user sees the SMS prefix followed by
            // this text.
            if (!inputs.sms)
                throw std::runtime_error("SMS gönderimi kullanılamıyor.");
            auto queued = inputs.sms->queueSms(inputs.customer.phone, text);
            // Completion means that the message has been queued, which is why the notice speaks of
            // the queue and not of delivery.
            co_await std::move(queued);
            if (shown()) {
                self->closeSheet();
                AppNotificationHost::show(
                        { .text = QStringLiteral("SMS kuyruğa alındı: ") + inputs.customer.phone,
                          .backgroundColor = AppColors::info });
            }
        } else if (actionId == QLatin1String("share_pdf")) {
            failurePrefix = QStringLiteral("Paylaşım başarısız: ");
            auto made = service.exportCustomerStatementPdf(inputs.customer, inputs.movements,
                                                           inputs.currency);
            const QString path = co_await std::move(made);
            auto shared = service.shareFileWithText(
                    path, subject, inputs.customer.name + QStringLiteral(" cari hesap ekstresi ekte."));
            co_await std::move(shared);
            if (shown())
                self->closeSheet();
        }
    } catch (const std::exception &error) {
        // The exception text is read as UTF-8, which the Turkish message thrown above relies on.
        failure = failurePrefix + QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty() && self)
        self->showError(failure);
    // Reached with the sheet still shown mainly after a failure: the rows become usable again for
    // another try. After a success closeSheet() has already made this false.
    if (shown())
        self->setRunning(QString());
}

// Opens a second overlay above the export sheet and answers true only for the send button's
// result.
QCoro::Task<bool> ExportBottomSheet::confirmWhatsApp(QPointer<ExportBottomSheet> self,
                                                     Inputs inputs)
{
    // Prefers the screen, then the sheet's window. With neither left there is nobody to ask, which
    // counts as a refusal.
    QWidget *host = inputs.screen ? inputs.screen.data() : (self ? self->window() : nullptr);
    if (!host)
        co_return false;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("whatsappStatementDialog"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto *title = KitText::label(QStringLiteral("WhatsApp PDF Ekstre Gönder"), AppTextStyle::titleLarge);
    layout->addWidget(title);
    auto *message = KitText::label(QStringLiteral("Sayın ") + inputs.customer.name
                                           + QStringLiteral(" için hazırlanan cari hesap ekstresi PDF "
                                                            "dosyası WhatsApp üzerinden iletilecektir."),
                                   AppTextStyle::bodyMedium);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *recipient = KitText::label(QStringLiteral("Alıcı: ") + inputs.customer.phone,
                                     AppTextStyle::bodyMedium);
    QFont bold = recipient->font();
    bold.setBold(true);
    recipient->setFont(bold);
    recipient->setObjectName(QStringLiteral("recipient"));
    layout->addWidget(recipient);
    auto *balance = KitText::label(QStringLiteral("Güncel Bakiye: ") + inputs.currency
                                           + exportSheetAmount(inputs.customer.balance),
                                   AppTextStyle::bodyMedium);
    balance->setObjectName(QStringLiteral("balance"));
    layout->addWidget(balance);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto textButton = [](const QString &label, const QColor &colour, bool bold) {
        auto *button = new QPushButton(label);
        button->setProperty("kind", "text");
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: %2; }")
                                      .arg(colour.name(), bold ? QStringLiteral("700")
                                                               : QStringLiteral("600")));
        return button;
    };
    auto *cancel = textButton(QStringLiteral("Vazgeç"), AppColors::muted, false);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *send = textButton(QStringLiteral("PDF Ekstreyi Gönder"), QColor(0x1E, 0xA9, 0x52), true);
    send->setObjectName(QStringLiteral("send"));
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    layout->addLayout(buttons);

    // The card is as tall as its texts at its width.
    constexpr int cardWidth = 440;
    // The width is fixed for measuring only: the wrapped message has a different height at each
    // width, so it has to be laid out at 440 before its height is read.
    content->setFixedWidth(cardWidth);
    content->adjustSize();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(cardWidth)
                                                    : content->sizeHint().height();
    // Lifts the fixed width again, so that the dialog may make the card narrower than 440 in a
    // small window.
    content->setMinimumWidth(0);
    content->setMaximumWidth(QWIDGETSIZE_MAX);
    OverlayDialogOptions options;
    options.maxCardSize = QSize(cardWidth, height);
    options.cornerRadius = 16;
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("whatsappStatementOverlay"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &HostOverlay::reject);
    QObject::connect(send, &QPushButton::clicked, dialog, &HostOverlay::accept);
    // Destroying the overlay, for instance along with its host, also reports Rejected, so this
    // await ends even if neither button is pressed.
    const int answer = co_await openOverlay(dialog);
    co_return answer == HostOverlay::Accepted;
}

} // namespace korvane
