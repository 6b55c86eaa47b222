/*
 * Confirms one debt reminder to a customer and sends it by WhatsApp, SMS or both. The free
 * coroutine at the end checks phone and balance, gathers settings, portal link and services, and
 * opens the dialog with them. The dialog's widgets are built before its overlay base, because the
 * card's size is measured from the finished content. The chosen channel runs through setChannel()
 * into the preview, and send() hands that same channel to the SMS controller. Both coroutines hold
 * guarded pointers across their suspensions, since the screen or the dialog can be destroyed
 * meanwhile.
 */
#include "presentation/pages/customers/debt_reminder_dialog.h"

#include "config/environment_config.h"
#include "config/theme/app_colors.h"
#include "domain/notifications/balance_reminder_message.h"
#include "domain/services/portal_link_generator.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/security/statement_signing_key.h"
#include "platform/errors/diagnostics.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "providers/auth/auth_providers.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/settings/settings_providers.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Stands in for an empty message in the preview and nowhere else; send() passes the channel and
// the inputs to the controller, not the preview's text.
const QString kEmptyTemplatePreview = QStringLiteral("(Mesaj şablonu boş)");

// The colour is optional: the "no open debt" notice passes nullopt, as it reports neither a
// success nor an error.
AppNotification reminderNotice(const QString &text, std::optional<QColor> colour)
{
    AppNotification notification;
    notification.text = text;
    notification.backgroundColor = std::move(colour);
    notification.duration = std::chrono::milliseconds(4000);
    return notification;
}

// The oldest debt date wins and the latest one is the fallback; with neither set the row reads
// "Belirsiz". A debt of 5 March 2024 shows as "05.03.2024".
QString openDebtDateText(const CustomerEntity &customer)
{
    const std::optional<QDateTime> &date
            = customer.oldestDebtDate ? customer.oldestDebtDate : customer.latestDebtDate;
    return date ? date->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("Belirsiz");
}

// The style is bound to the object name because QLabel is itself a QFrame: a plain QFrame selector
// would also draw the border around the labels inside the box. HexArgb keeps the colours' alpha.
QFrame *reminderBox(const QColor &background, const QColor &border, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("reminderBox"));
    box->setStyleSheet(
            QStringLiteral("QFrame#reminderBox { background: %1; border: 1px solid %2;"
                           " border-radius: 10px; }")
                    .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return box;
}

// The caption doubles as the object name and stays so when the text changes, so the send button
// keeps its name while it reads "Gönderiliyor...". An empty kind leaves the property unset.
QPushButton *reminderButton(const QString &text, const QString &kind, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    if (!kind.isEmpty())
        button->setProperty("kind", kind);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Used for the card and again in showPreview(), which derives the text's width from it; the two
// must stay the same number.
constexpr int kReminderCardWidth = 520;
// The preview scrolls beyond this height, so a long template keeps the buttons in view.
constexpr int kPreviewMaxHeight = 220;

// As tall as the content needs at the card's width, up to 720.
OverlayDialogOptions reminderDialogOptions(QWidget *content)
{
    OverlayDialogOptions options;
    // The content must be complete, preview included, when this runs, because its height is
    // measured here once. A fitted height of 640 is kept, while 900 is cut to 720.
    options.maxCardSize
            = QSize(kReminderCardWidth,
                    qMin(720, OverlayDialog::fittedCardSize(content, kReminderCardWidth).height()));
    options.cornerRadius = 18;
    return options;
}

// An empty setting means WhatsApp. Other values pass through unchecked, even one the drop-down
// does not list.
QString initialReminderChannel(const Settings &settings)
{
    return settings.autoDebtReminderChannel.isEmpty() ? QStringLiteral("whatsapp")
                                                      : settings.autoDebtReminderChannel;
}

// Prefers a main window's central widget to the window itself, so the overlay lies over the
// content area. A null context gives a null host.
QWidget *reminderDialogHost(QWidget *context)
{
    QWidget *host = context ? context->window() : nullptr;
    if (auto *window = qobject_cast<QMainWindow *>(host); window && window->centralWidget())
        host = window->centralWidget();
    return host;
}

} // namespace

// The dialog's widgets, gathered in a struct of their own so that they can exist before the
// OverlayDialog base is constructed. The pointers are plain ones: destroying Parts frees the
// struct and leaves the widgets to their Qt parents.
struct DebtReminderDialog::Parts
{
    QWidget *content = nullptr;
    QComboBox *channel = nullptr;
    QLabel *preview = nullptr;
    QScrollArea *previewScroll = nullptr;
    QPushButton *send = nullptr;
    QPushButton *pdf = nullptr;
    QPushButton *cancel = nullptr;
    QWidget *progress = nullptr;

    explicit Parts(const Inputs &inputs)
    {
        // Created without a parent, since there is no dialog yet; the private constructor passes
        // it to OverlayDialog.
        content = new QWidget;
        content->setObjectName(QStringLiteral("debtReminderDialog"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(14);

        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        auto *bell = new QLabel(content);
        bell->setPixmap(KitIcon::pixmap(QStringLiteral("bell"), AppColors::primary, 26, 2.0));
        bell->setFixedSize(26, 26);
        bell->setScaledContents(true);
        head->addWidget(bell);
        auto *title = KitText::label(QStringLiteral("Borç Hatırlatıcısı Gönder"),
                                     KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                     AppColors::ink,
                                     content);
        title->setWordWrap(true);
        head->addWidget(title, 1);
        column->addLayout(head);

        auto *summary = reminderBox(AppColors::pageBackground, AppColors::border, content);
        auto *grid = new QGridLayout(summary);
        grid->setContentsMargins(14, 12, 14, 12);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(8);
        const auto addRow = [&](const QString &label, const QString &value, const QColor &colour) {
            // The row is read once, before anything is added: adding the caption raises
            // rowCount(), and a second read would put the value one row below its caption.
            const int row = grid->rowCount();
            grid->addWidget(KitText::label(label,
                                           KitText::font(AppTextStyle::bodyMedium),
                                           AppColors::muted,
                                           summary),
                            row,
                            0);
            auto *valueLabel
                    = KitText::label(value,
                                     KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                     colour,
                                     summary);
            // The value label is named after its caption, for instance "Telefon:", which lets a
            // single value be found among the rows.
            valueLabel->setObjectName(label);
            valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            valueLabel->setWordWrap(true);
            grid->addWidget(valueLabel, row, 1);
        };
        addRow(QStringLiteral("Müşteri:"), inputs.customer.name, AppColors::ink);
        addRow(QStringLiteral("Telefon:"), inputs.customer.phone, AppColors::ink);
        // The amount arrives as a positive number; showManualDebtReminderDialog() has already
        // turned the negative balance around.
        addRow(QStringLiteral("Kalan Açık Borç:"),
               NumberFormatting::plainLira(inputs.amount),
               AppColors::error);
        addRow(QStringLiteral("Açık Borç Tarihi:"),
               openDebtDateText(inputs.customer),
               AppColors::ink);
        grid->setColumnStretch(1, 1);
        column->addWidget(summary);

        const QFont caption = KitText::font(AppTextStyle::labelLarge, QFont::DemiBold);
        column->addWidget(KitText::label(
                QStringLiteral("Gönderim Kanalı"), caption, AppColors::ink, content));
        channel = new QComboBox(content);
        channel->setObjectName(QStringLiteral("reminderChannel"));
        // The item data is the channel key that setChannel() looks up and the controller receives.
        // The visible texts can change freely, the keys cannot.
        channel->addItem(QStringLiteral("WhatsApp Mesajı"), QStringLiteral("whatsapp"));
        channel->addItem(QStringLiteral("SMS Bildirimi"), QStringLiteral("sms"));
        channel->addItem(QStringLiteral("Her İkisi (WhatsApp + SMS)"), QStringLiteral("both"));
        column->addWidget(channel);

        column->addWidget(KitText::label(
                QStringLiteral("İletilecek Mesaj Önizlemesi"), caption, AppColors::ink, content));
        auto *previewBox = reminderBox(AppColors::surface, AppColors::border, content);
        auto *previewLayout = new QVBoxLayout(previewBox);
        previewLayout->setContentsMargins(14, 12, 14, 12);
        auto *previewBody = new QWidget;
        auto *previewBodyLayout = new QVBoxLayout(previewBody);
        previewBodyLayout->setContentsMargins(0, 0, 0, 0);
        preview = KitText::label(QString(), AppTextStyle::bodyMedium, previewBody);
        preview->setObjectName(QStringLiteral("reminderPreview"));
        preview->setWordWrap(true);
        // Without this QLabel guesses the format, and a message containing something like markup
        // would be rendered instead of shown as it is written.
        preview->setTextFormat(Qt::PlainText);
        preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        previewBodyLayout->addWidget(preview);
        previewScroll = KitScrollArea::vertical(previewBody, AppColors::surface, previewBox);
        previewLayout->addWidget(previewScroll);
        column->addWidget(previewBox);

        auto *warning = reminderBox(AppColors::secondaryContainer, AppColors::secondary, content);
        auto *warningLayout = new QVBoxLayout(warning);
        warningLayout->setContentsMargins(14, 10, 14, 10);
        auto *warningText = KitText::label(QStringLiteral("Bu müşteriye borç hatırlatıcı bildirim "
                                                          "göndermek istediğinizden emin misiniz?"),
                                           KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                           AppColors::onSecondaryContainer,
                                           warning);
        warningText->setWordWrap(true);
        warningLayout->addWidget(warningText);
        column->addWidget(warning);
        // Takes up spare height, so the rows above keep their size if the card is taller than they
        // need.
        column->addStretch(1);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        cancel = reminderButton(QStringLiteral("Vazgeç"), QStringLiteral("text"), content);
        pdf = reminderButton(QStringLiteral("PDF Ekstre"), QStringLiteral("outlined"), content);
        send = reminderButton(QStringLiteral("Hatırlatıcıyı Gönder"), QString(), content);
        send->setIcon(KitIcon::icon(QStringLiteral("send"), AppColors::onPrimary, 18));
        // The layout sits on the button itself and places the ring over its left edge, 16 px in. A
        // button paints its own text independently of this layout, so setSending() has to move the
        // text aside with padding.
        auto *sendLayout = new QHBoxLayout(send);
        sendLayout->setContentsMargins(16, 0, 0, 0);
        // Drawn in the disabled button's text colour: it only shows while the button is disabled.
        progress = new CircularProgress(AppColors::hint, 16, send);
        progress->hide();
        sendLayout->addWidget(progress, 0, Qt::AlignLeft | Qt::AlignVCenter);
        sendLayout->addStretch(1);
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        buttons->addWidget(pdf);
        buttons->addWidget(send);
        column->addLayout(buttons);
    }

    void showPreview(const QString &text)
    {
        // The text goes in first, because the height below is measured from it.
        preview->setText(text);
        // The box's width inside the card: the card's and the box's margins.
        const int width = kReminderCardWidth - 2 * 24 - 2 * 14;
        // The width is computed, not read from the label, since the first call comes before any
        // layout has run: 520 - 48 - 28 = 444. A text 90 high gets 90, one of 600 gets 220 and
        // scrolls, and an empty one still gets 20.
        previewScroll->setFixedHeight(
                qBound(20, preview->heightForWidth(width), kPreviewMaxHeight));
    }
};

// Delegates so that buildParts() runs before the base class is constructed. The inputs are copied
// here on purpose: the order in which arguments are evaluated is not fixed, so moving them could
// leave buildParts() with emptied inputs.
DebtReminderDialog::DebtReminderDialog(QWidget *host, Inputs inputs)
    : DebtReminderDialog(host, inputs, buildParts(inputs))
{ }

// Defined here, where Parts is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
DebtReminderDialog::~DebtReminderDialog() = default;

// Static, because no dialog object exists yet; for the same reason the template variables are
// worked out here and again in the constructor. The caller takes ownership of the returned struct.
DebtReminderDialog::Parts *DebtReminderDialog::buildParts(const Inputs &inputs)
{
    auto *parts = new Parts(inputs);
    // The first preview is in place before the card's height is taken from the content.
    parts->showPreview(previewOf(
            inputs,
            initialReminderChannel(inputs.settings),
            balanceReminderVariables(
                    inputs.settings, inputs.customer.name, inputs.amount, inputs.statementLink)));
    return parts;
}

// The base is built from the raw pointer before m_parts takes it over. The inputs are moved into
// m_inputs, so the body must read m_inputs and not the emptied parameter.
DebtReminderDialog::DebtReminderDialog(QWidget *host, Inputs inputs, Parts *parts)
    : OverlayDialog(host, parts->content, reminderDialogOptions(parts->content))
    , m_parts(parts)
    , m_inputs(std::move(inputs))
    , m_channelBox(parts->channel)
    , m_send(parts->send)
    , m_pdf(parts->pdf)
    , m_cancel(parts->cancel)
    , m_progress(parts->progress)
{
    // Computed once: customer, amount and link stay fixed while the dialog is open, and a change
    // of channel merely selects another message for the same variables.
    m_variables = balanceReminderVariables(
            m_inputs.settings, m_inputs.customer.name, m_inputs.amount, m_inputs.statementLink);
    setChannel(initialReminderChannel(m_inputs.settings));

    // activated fires on a user's choice and not on setCurrentIndex(), so the call inside
    // setChannel() does not come back here.
    connect(m_channelBox, &QComboBox::activated, this, [this](int index) {
        setChannel(m_channelBox->itemData(index).toString());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Closes with the result code alone; the statement is opened by showManualDebtReminderDialog()
    // once it sees that code.
    connect(m_pdf, &QPushButton::clicked, this, [this] { done(PdfStatement); });
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
}

// m_channel decides what is previewed and sent, and the drop-down follows it. A key the drop-down
// lacks leaves its selection as it was, while the preview still uses that key.
void DebtReminderDialog::setChannel(const QString &channel)
{
    m_channel = channel;
    const int index = m_channelBox->findData(channel);
    if (index >= 0)
        m_channelBox->setCurrentIndex(index);
    refreshPreview();
}

// Static so that buildParts() can call it before the dialog exists. The template resolver is
// dereferenced unchecked, so inputs.templates must not be null.
QString DebtReminderDialog::previewOf(const Inputs &inputs,
                                      const QString &channel,
                                      const TemplateVariables &variables)
{
    const QString text = balanceReminderMessage(
            *inputs.templates, channel, inputs.settings, variables, inputs.statementLink);
    return text.isEmpty() ? kEmptyTemplatePreview : text;
}

QString DebtReminderDialog::previewText() const
{
    return previewOf(m_inputs, m_channel, m_variables);
}

void DebtReminderDialog::refreshPreview()
{
    m_parts->showPreview(previewText());
}

// Switches the whole dialog between idle and sending. send() turns it on before it suspends and
// off again only after an exception; after a normal return the dialog closes while still in the
// sending state.
void DebtReminderDialog::setSending(bool sending)
{
    m_sending = sending;
    for (QPushButton *button : { m_send, m_pdf, m_cancel })
        button->setEnabled(!sending);
    // The channel is locked too, so the preview keeps showing the channel that is being sent.
    m_channelBox->setEnabled(!sending);
    // Keeps the overlay from being dismissed while the request is running, in step with the
    // disabled cancel button.
    setDismissible(!sending);
    m_send->setText(sending ? QStringLiteral("Gönderiliyor...")
                            : QStringLiteral("Hatırlatıcıyı Gönder"));
    m_send->setIcon(sending ? QIcon()
                            : KitIcon::icon(QStringLiteral("send"), AppColors::onPrimary, 18));
    m_progress->setVisible(sending);
    // Room for the progress ring in front of the text.
    m_send->setStyleSheet(sending ? QStringLiteral("QPushButton { padding-left: 44px; }")
                                  : QString());
}

QCoro::Task<void> DebtReminderDialog::send()
{
    // The method is public, so the disabled button alone does not prevent a second send. A dialog
    // that is already closing starts none either.
    if (m_sending || isFinishing())
        co_return;
    // The dialog can be destroyed while the controller works. After the co_await its members are
    // reached only through this pointer.
    QPointer<DebtReminderDialog> self(this);
    setSending(true);
    // A copy of its own keeps the controller alive for the whole call, even if the dialog and its
    // inputs go first.
    const std::shared_ptr<SmsController> controller = m_inputs.controller;
    try {
        const DebtReminderResult result = co_await controller->sendCustomerDebtReminder(
                m_channel, m_inputs.customer, m_inputs.settings, m_inputs.statementLink);
        // Closes on any returned result, including one where both channels failed; only an
        // exception leaves the dialog open. The notices below need no dialog and appear even if it
        // is gone.
        if (self && !self->isFinishing())
            self->accept();
        // One delivered channel counts as success and the text names those that worked: "both"
        // with a failed WhatsApp reads "(SMS)", with two successes "(WhatsApp + SMS)".
        if (result.waSuccess || result.smsSuccess) {
            QStringList channels;
            if (result.waSuccess)
                channels << QStringLiteral("WhatsApp");
            if (result.smsSuccess)
                channels << QStringLiteral("SMS");
            AppNotificationHost::show(reminderNotice(
                    QStringLiteral("✅ Borç hatırlatması başarıyla iletildi (")
                            + channels.join(QStringLiteral(" + ")) + QStringLiteral(")."),
                    AppColors::primary));
        } else {
            AppNotificationHost::show(reminderNotice(
                    QStringLiteral(
                            "⚠️ Hatırlatma iletilemedi. Lütfen WhatsApp QR bağlantısını "
                            "(Ayarlar > WhatsApp) veya SMS ayarlarınızı kontrol ediniz."),
                    AppColors::error));
        }
    } catch (...) {
        const QString error = ErrorInfo::from(std::current_exception()).text;
        // Gives the buttons back so that the user can try again or cancel.
        if (self && !self->isFinishing())
            self->setSending(false);
        AppNotificationHost::show(
                reminderNotice(QStringLiteral("Hatırlatma gönderilirken hata oluştu: ") + error,
                               AppColors::error));
    }
}

// The phone and balance checks run before the first suspension, so a refusal appears at once.
// Exceptions from the later steps, the statement callback included, end as an error notice and do
// not reach the caller.
QCoro::Task<void> showManualDebtReminderDialog(QWidget *context,
                                               const CustomerEntity &customer,
                                               std::function<void()> pdfStatement,
                                               Container &container,
                                               double balance)
{
    // The customer is copied before the first suspension: the caller's record may not outlive it.
    const CustomerEntity reminded = customer;
    QString digits = reminded.phone;
    // Only digits count as a number: a phone field holding "-" or a word is refused like an empty
    // one. The stored phone itself is not altered.
    digits.removeIf([](QChar c) { return !c.isDigit(); });
    if (digits.isEmpty()) {
        AppNotificationHost::show(reminderNotice(
                QStringLiteral(
                        "Müşterinin kayıtlı telefon numarası bulunmuyor. Hatırlatma gönderilemez."),
                AppColors::error));
        co_return;
    }
    // A debt is a negative balance, and up to one hundredth counts as none because the value is a
    // double: -0.01 is refused, while -150 goes on with an amount of 150.
    if (balance >= -0.01) {
        AppNotificationHost::show(reminderNotice(
                QStringLiteral("Bu müşterinin güncel açık borcu bulunmamaktadır."), std::nullopt));
        co_return;
    }

    // Loading the link generator suspends, and the page or the container may be destroyed
    // meanwhile.
    const QPointer<QWidget> screen(context);
    const QPointer<Container> box(&container);
    try {
        // Settings and user are read before the suspension and held by shared pointers, so they
        // stay valid after it.
        const std::shared_ptr<Settings> settings = container.read(settingsProvider);
        const std::shared_ptr<std::optional<AuthUser>> user = container.read(currentUserProvider);
        std::optional<PortalLinkGenerator> links = co_await loadPortalLinkGenerator(
                container.read(statementKeyStoreProvider),
                EnvironmentConfig::current().customerPortalBaseUrl);
        // Ends without a notice, as the screen that asked is gone. A null context ends here as
        // well.
        if (!screen || !box)
            co_return;

        // Stays empty when no link generator could be had; the reminder then goes ahead without a
        // link.
        std::optional<QString> statementLink;
        if (links)
            statementLink = links->statementUrlFor(
                    StatementCompanyKey::of(*user, settings->businessName), reminded.id);
        // The settings are copied into the dialog, so the preview and the sent reminder work from
        // the same values even if the settings change while it is open.
        auto *dialog = new DebtReminderDialog(reminderDialogHost(screen),
                                              { .customer = reminded,
                                                .settings = *settings,
                                                .amount = -balance,
                                                .statementLink = std::move(statementLink),
                                                .templates = box->read(templateResolverProvider),
                                                .controller = box->read(smsControllerProvider) });
        // Suspends until the dialog has closed, so the statement opens after it and not on top of
        // it. The callback may be empty.
        const int result = co_await openOverlay(dialog);
        if (result == DebtReminderDialog::PdfStatement && pdfStatement)
            pdfStatement();
    } catch (...) {
        AppNotificationHost::show(reminderNotice(
                QStringLiteral("Hata: ") + ErrorInfo::from(std::current_exception()).text,
                AppColors::error));
    }
}

} // namespace korvane
