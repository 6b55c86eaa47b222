/*
 * Runs the full-screen page on which the shop sets up its SMS and WhatsApp notices. The
 * constructor copies the stored settings into working members, builds the widgets and then starts
 * the loads for SIM permission, interrupted messages and WhatsApp status. User input and finished
 * loads change those members, and refresh() and refreshTemplates() redraw the page from them.
 * Because the page may be closed or destroyed during a wait, the coroutines check an AliveGuard,
 * and where needed isOpen(), before they touch members again. Apart from the modem port, which is
 * set at once and put back on leaving, edits reach the stored settings only through save().
 */
#include "presentation/pages/notifications/sms_settings_sheet.h"

#include "config/theme/app_colors.h"
#include "domain/notifications/message_templates.h"
#include "domain/utils/money_input.h"
#include "infrastructure/network/api_client.h"
#include "platform/async/alive_guard.h"
#include "platform/clock/clock.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "presentation/pages/notifications/evolution_qr_dialog.h"
#include "presentation/pages/notifications/sms_edit_template_dialog.h"
#include "presentation/pages/notifications/sms_settings_sheet_services.h"
#include "presentation/pages/notifications/sms_templates_section.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace korvane {
namespace {

// Asked by loadWhatsAppStatus(), which reads `status`, `phone` and `name` from the answer.
const QString kWhatsAppStatusPath = QStringLiteral("/api/v1/whatsapp/evolution/status");

// The style rule names the frame by its object name because labels are QFrames as well; a plain
// QFrame rule would draw a border around each text in the card.
QFrame *smsSheetCard(QWidget *parent, const QColor &background = AppColors::surface,
                     const QColor &border = AppColors::border)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("smsSheetCard"));
    card->setStyleSheet(QStringLiteral("QFrame#smsSheetCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                                .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return card;
}

// A tinted banner: an icon, a bold title and its text, then optional buttons.
QFrame *smsSheetBanner(const QColor &color, const QString &icon, QLabel **title, QLabel **text,
                       QWidget *parent)
{
    // Both labels are handed back through `title` and `text`, so callers must pass real pointers.
    // They start empty, and the caller or refresh() fills them.
    QFrame *banner = smsSheetCard(parent, AppColors::withOpacity(color, 0.08),
                                  AppColors::withOpacity(color, 0.4));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *mark = new QLabel(banner);
    mark->setPixmap(KitIcon::pixmap(icon, color, 24, 2.0));
    mark->setFixedSize(24, 24);
    // Lets the pixmap fill the fixed 24 x 24 box whatever its own pixel size.
    mark->setScaledContents(true);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    *title = KitText::label(QString(), KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                            color.darker(130), banner);
    (*title)->setWordWrap(true);
    column->addWidget(*title);
    *text = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall), AppColors::ink, banner);
    (*text)->setWordWrap(true);
    column->addWidget(*text);
    // The column must stay the second item of the row: buildBanners() reaches it by that position
    // to add its buttons.
    row->addLayout(column, 1);
    return banner;
}

QLabel *smsSheetHeading(const QString &text, QWidget *parent)
{
    return KitText::label(text, KitText::font(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink,
                          parent);
}

// A switch row: the rounded badge, the label and the switch.
QWidget *smsSheetSwitchRow(const QString &icon, const QString &label, KorvaneSwitch **toggle,
                           QWidget *parent)
{
    // The new switch is returned through `toggle`. The caller sets its state first and connects it
    // afterwards.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(SettingsPageUiHelpers::iOSIconBadge(icon));
    layout->addWidget(KitText::label(label, KitText::font(AppTextStyle::bodyLarge, QFont::DemiBold),
                                     AppColors::ink, row),
                      1);
    *toggle = new KorvaneSwitch(row);
    layout->addWidget(*toggle);
    return row;
}

// A labelled numeric field with its help text under it.
QWidget *smsSheetFormTextField(const QString &label, const QString &help, const QString &hint,
                               QLineEdit **field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                                     AppColors::ink, box));
    *field = new QLineEdit(box);
    (*field)->setPlaceholderText(hint);
    (*field)->setInputMethodHints(Qt::ImhDigitsOnly);
    // The digits-only hint set above merely picks a keyboard on touch devices and rejects nothing,
    // so whoever reads the field must still parse it.
    column->addWidget(*field);
    if (!help.isEmpty())
        column->addWidget(KitText::label(help, KitText::font(AppTextStyle::bodySmall), AppColors::muted,
                                         box));
    return box;
}

// Reads a whole decimal number with outer spaces allowed: " 250 " gives 250. Empty text, "12a" and
// values too large for an int give nothing, which lets callers tell a missing number from 0. A
// minus sign is accepted.
std::optional<int> smsSheetWholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// An empty `kind` or an invalid colour, as a default QColor() is, leaves that part of the button's
// look untouched.
QPushButton *smsSheetButton(const QString &text, const QString &kind, const QColor &color,
                            QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (!kind.isEmpty())
        button->setProperty("kind", kind);
    if (color.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; }")
                                      .arg(color.name()));
    return button;
}

} // namespace

SmsSettingsSheet::SmsSettingsSheet(Container &container, Settings record, TimerSource &timers,
                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_record(std::move(record))
    , m_timers(timers)
{
    setObjectName(QStringLiteral("smsSettingsSheet"));
    // These members are the working copies the widgets change. m_record keeps the values from the
    // opening and is the base that editedRecord() builds on.
    m_listTemplates = parseFlexibleSmsTemplates(m_record.smsTemplate);
    m_smsEnabled = m_record.smsEnabled;
    m_autoDebtReminderEnabled = m_record.smsAutoDebtReminderEnabled;
    m_reminderChannel = m_record.autoDebtReminderChannel;
    m_selectedSubscriptionId = m_record.smsSimSubscriptionId;

    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(16);
    // The builders only create and fill widgets. None of them may cause a refresh(), since that
    // method touches widgets from several builders and would meet null pointers until the last one
    // has run.
    column->addWidget(buildBanners());
    column->addWidget(buildChannelSelector());
    column->addWidget(buildWhatsAppConnectionCard());
    column->addWidget(buildSmsChannelSettings());
    m_templates = new SmsTemplatesSection(m_body);
    column->addWidget(m_templates);
    m_save = new QPushButton(QStringLiteral("Kaydet"), m_body);
    m_save->setObjectName(QStringLiteral("smsSheetSave"));
    m_save->setMinimumHeight(48);
    m_save->setIcon(KitIcon::icon(QStringLiteral("save"), AppColors::onPrimary, 20));
    column->addWidget(m_save);
    column->addStretch(1);

    m_frame = new FullScreenSettingsPage(QStringLiteral("Müşteri Bildirimleri"), m_body, {}, true,
                                         this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this, [this] {
        // Set first, so that answers still on their way find the page closed.
        m_closing = true;
        // The modem choice takes effect as soon as it is made, unlike the other fields. Leaving
        // the page without saving therefore puts back the port that was set when it opened; save()
        // does not come through here, so a saved choice stays.
        if (m_modemRow && smsSheetModemPort() != m_modemAtOpen)
            smsSheetSetModemPort(m_modemAtOpen);
        Q_EMIT closeRequested(false);
    });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // The user may have changed the permissions in the system settings while the app was in the
    // background, so they are read again on return.
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] {
        checkPermissionsAndLoadSims();
    });

    // Gives the page a complete first look from the stored values before any load has answered.
    refreshTemplates();
    refresh();
    // Once drawn, the three loads start side by side.
    QMetaObject::invokeMethod(
            this,
            [this] {
                // None of the three is awaited: each call returns at its first wait and finishes
                // on its own, so a slow status request does not hold up the SIM list. Each one
                // redraws the page when it is done.
                checkPermissionsAndLoadSims();
                loadInterruptedLogs();
                loadWhatsAppStatus();
            },
            Qt::QueuedConnection);
}

SmsSettingsSheet::~SmsSettingsSheet() = default;

QCoro::Task<bool> SmsSettingsSheet::show(QWidget *host, Container &container, TimerSource &timers)
{
    // The page gets its own copy of the settings as they are now. The settings provider must
    // already hold a record, since its value is dereferenced here.
    auto *sheet = new SmsSettingsSheet(container, *container.read(settingsProvider), timers);
    OverlayDialogOptions options;
    options.cardFromWidth = INT_MAX; // always the whole screen
    options.cornerRadius = 0;
    // A tap on the backdrop must not throw away edits.
    options.closeOnBackdropTap = false;
    auto *overlay = new OverlayDialog(host, sheet, options);
    connect(sheet, &SmsSettingsSheet::closeRequested, overlay, [overlay](bool saved) {
        overlay->done(saved ? HostOverlay::Accepted : HostOverlay::Rejected);
    });
    const int result = co_await openOverlay(overlay);
    // True only after a save; any other result counts as false.
    co_return result == HostOverlay::Accepted;
}

// Dialogs opened from this page go over the widget that also hosts the page's own overlay, not
// inside the page. A page that sits in no overlay, or in one without a parent, serves as the host
// itself.
QWidget *SmsSettingsSheet::overlayHost()
{
    HostOverlay *overlay = HostOverlay::containing(this);
    return overlay && overlay->parentWidget() ? overlay->parentWidget() : this;
}

QWidget *SmsSettingsSheet::buildBanners()
{
    auto *box = new QWidget(m_body);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The title never changes, so a local pointer is enough; the text names the limit and is
    // therefore kept as a member for refresh(). In the second banner it is the other way round,
    // because there the title carries the count.
    QLabel *limitTitle = nullptr;
    QFrame *limit = smsSheetBanner(AppColors::error, QStringLiteral("block"), &limitTitle,
                                   &m_limitBannerText, box);
    limit->setObjectName(QStringLiteral("smsSheetLimitBanner"));
    limitTitle->setText(QStringLiteral("SMS Gönderim Limiti Aşıldı!"));
    m_limitBanner = limit;
    column->addWidget(limit);

    QLabel *text = nullptr;
    QFrame *interrupted = smsSheetBanner(AppColors::warning, QStringLiteral("warning"),
                                         &m_interruptedTitle, &text, box);
    interrupted->setObjectName(QStringLiteral("smsSheetInterruptedBanner"));
    text->setText(QStringLiteral("Uygulama beklenmedik şekilde kapandı. Bu SMS'lerin gönderilip "
                                 "gönderilmediği belirsizdir. Tekrar göndermek istiyor musunuz?"));
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_discard = smsSheetButton(QStringLiteral("Yoksay"), QStringLiteral("text"), AppColors::muted,
                               interrupted);
    m_resend = smsSheetButton(QStringLiteral("Tekrar Gönder"), QString(), QColor(), interrupted);
    m_resend->setIcon(KitIcon::icon(QStringLiteral("send"), AppColors::onPrimary, 18));
    buttons->addWidget(m_discard);
    buttons->addWidget(m_resend);
    // Item 1 of the banner's row is its text column, so the buttons land under the text. The cast
    // depends on the order in which smsSheetBanner() fills the row.
    qobject_cast<QVBoxLayout *>(interrupted->layout()->itemAt(1)->layout())->addLayout(buttons);
    m_interruptedBanner = interrupted;
    column->addWidget(interrupted);
    connect(m_resend, &QPushButton::clicked, this, [this] { resendInterruptedLogs(); });
    connect(m_discard, &QPushButton::clicked, this, [this] { discardInterruptedLogs(); });
    return box;
}

QWidget *SmsSettingsSheet::buildChannelSelector()
{
    auto *row = new QWidget(m_body);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Builds one tab. `value` is the channel name: it goes into the object name and into the click
    // handler. `status` receives the small line under the title, which refresh() fills.
    const auto tab = [&](const QString &value, const QString &title, const QString &icon,
                         QLabel **status, QLabel **iconLabel) {
        auto *button = new QPushButton(row);
        button->setObjectName(QStringLiteral("smsSheetTab:") + value);
        // A click flips the checked state by itself, but the handler leads to refresh(), which
        // sets it again from m_selectedChannel. Clicking the chosen tab therefore leaves it
        // chosen.
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(64);
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(14, 8, 14, 8);
        inner->setSpacing(10);
        auto *mark = new QLabel(button);
        mark->setFixedSize(26, 26);
        mark->setScaledContents(true);
        mark->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 26, 2.0));
        // The icon and the labels lie on top of the button; letting mouse events through makes a
        // click on them a click on the tab.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(mark);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *name = KitText::label(title, KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                    AppColors::ink, button);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        *status = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall), AppColors::muted,
                                 button);
        (*status)->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(*status);
        inner->addLayout(texts, 1);
        // Only the WhatsApp tab passes a pointer here, because its icon changes colour with the
        // connection; the SMS tab passes null.
        if (iconLabel)
            *iconLabel = mark;
        connect(button, &QPushButton::clicked, this, [this, value] { setSelectedChannel(value); });
        layout->addWidget(button, 1);
        return button;
    };
    m_smsTab = tab(QStringLiteral("sms"), QStringLiteral("SMS"), QStringLiteral("chat"),
                   &m_smsTabStatus, nullptr);
    m_whatsAppTab = tab(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"), QStringLiteral("phone"),
                        &m_whatsAppTabStatus, &m_whatsAppTabIcon);
    return row;
}

QWidget *SmsSettingsSheet::buildWhatsAppConnectionCard()
{
    QFrame *card = smsSheetCard(m_body);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->addWidget(smsSheetHeading(QStringLiteral("WhatsApp Bildirimleri"), card));
    auto *status = new QHBoxLayout();
    status->setSpacing(8);
    // The spinner and the status icon share the same place, and refresh() shows one of them at a
    // time.
    m_whatsAppLoading = new CircularProgress(AppColors::primary, 16, card);
    status->addWidget(m_whatsAppLoading);
    m_whatsAppStatusIcon = new QLabel(card);
    m_whatsAppStatusIcon->setFixedSize(20, 20);
    m_whatsAppStatusIcon->setScaledContents(true);
    status->addWidget(m_whatsAppStatusIcon);
    m_whatsAppStatus = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                      AppColors::ink, card);
    m_whatsAppStatus->setObjectName(QStringLiteral("smsSheetWhatsAppStatus"));
    m_whatsAppStatus->setWordWrap(true);
    status->addWidget(m_whatsAppStatus, 1);
    column->addLayout(status);
    auto *actions = new QHBoxLayout();
    actions->setSpacing(8);
    m_whatsAppRefresh = smsSheetButton(QStringLiteral("Yenile"), QStringLiteral("outlined"), QColor(),
                                       card);
    m_whatsAppRefresh->setIcon(KitIcon::icon(QStringLiteral("refresh"), AppColors::primary, 18));
    m_whatsAppDisconnect = smsSheetButton(QStringLiteral("Bağlantıyı Kes"), QStringLiteral("text"),
                                          AppColors::error, card);
    actions->addWidget(m_whatsAppRefresh);
    actions->addWidget(m_whatsAppDisconnect);
    actions->addStretch(1);
    column->addLayout(actions);
    m_whatsAppConnect = new QPushButton(QStringLiteral("QR Kod ile Bağlan"), card);
    m_whatsAppConnect->setMinimumHeight(44);
    m_whatsAppConnect->setIcon(KitIcon::icon(QStringLiteral("link"), AppColors::onPrimary, 18));
    column->addWidget(m_whatsAppConnect);
    // The loading flag is set and drawn before the request starts, so the card shows the spinner
    // at once. loadWhatsAppStatus() clears the flag, also when the request fails.
    connect(m_whatsAppRefresh, &QPushButton::clicked, this, [this] {
        m_whatsAppStatusLoading = true;
        refresh();
        loadWhatsAppStatus();
    });
    // Cutting the link goes through the same dialog as making it: for an account already linked,
    // the dialog shows a view with its own disconnect button.
    connect(m_whatsAppDisconnect, &QPushButton::clicked, this, [this] { openPairing(false); });
    connect(m_whatsAppConnect, &QPushButton::clicked, this, [this] { openPairing(false); });
    m_whatsAppCard = card;
    return card;
}

QWidget *SmsSettingsSheet::buildProviderCard()
{
    m_providerCard = new QFrame(m_smsDetails);
    m_providerCard->setObjectName(QStringLiteral("smsSheetProvider"));
    // Asked while building because the card's look depends on it. On other hosts the card is
    // greyed out and disabled, and the modem row takes its place as the way to send.
    const bool android = smsSheetHostIsAndroid(m_container);
    m_providerCard->setEnabled(android);
    m_providerCard->setStyleSheet(
            QStringLiteral("QFrame#smsSheetProvider { background: %1; border: %2px solid %3; "
                           "border-radius: 12px; }")
                    .arg((android ? AppColors::primaryContainer : AppColors::pageBackground).name())
                    .arg(android ? 2 : 1)
                    .arg((android ? AppColors::primary : AppColors::border).name()));
    auto *row = new QHBoxLayout(m_providerCard);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *mark = new QLabel(m_providerCard);
    mark->setPixmap(KitIcon::pixmap(QStringLiteral("device"), android ? AppColors::primary : AppColors::hint,
                                    26, 2.0));
    mark->setFixedSize(26, 26);
    mark->setScaledContents(true);
    row->addWidget(mark);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(KitText::label(QStringLiteral("Cihazın SIM Kartı (Yerel)"),
                                    KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                    android ? AppColors::ink : AppColors::hint, m_providerCard));
    auto *line = KitText::label(QStringLiteral("Android cihazınızdaki hattı kullanarak SMS gönderir."),
                                KitText::font(AppTextStyle::bodySmall),
                                android ? AppColors::muted : AppColors::hint, m_providerCard);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    if (android) {
        auto *check = new QLabel(m_providerCard);
        check->setPixmap(KitIcon::pixmap(QStringLiteral("check_circle"), AppColors::primary, 22, 2.0));
        check->setFixedSize(22, 22);
        check->setScaledContents(true);
        row->addWidget(check);
        m_providerCard->setCursor(Qt::PointingHandCursor);
        // A frame has no clicked signal, so eventFilter() watches for the mouse release. The
        // filter is installed only on Android, where the card is meant to react.
        m_providerCard->installEventFilter(this);
    }
    return m_providerCard;
}

QWidget *SmsSettingsSheet::buildModemRow()
{
    m_modemRow = new QWidget(m_smsDetails);
    auto *column = new QVBoxLayout(m_modemRow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(KitText::label(QStringLiteral("SMS Modemi"),
                                     KitText::font(AppTextStyle::labelLarge, QFont::DemiBold), AppColors::ink,
                                     m_modemRow));
    m_modemChoice = new QComboBox(m_modemRow);
    m_modemChoice->setObjectName(QStringLiteral("smsSheetModem"));
    // Remembered so that leaving without saving can restore it.
    m_modemAtOpen = smsSheetModemPort();
    // "Modem yok" carries an empty string, which is the value for no modem and what refresh()
    // looks for when it decides on the notice.
    m_modemChoice->addItem(QStringLiteral("Modem yok"), QString());
    QStringList ports = smsSheetModemPorts();
    // A stored port that is not present now, for instance with the modem unplugged, is still
    // offered. With "COM5" stored and only "COM3" found, the box lists "Modem yok", "COM5",
    // "COM3", so opening the page does not lose the choice.
    if (!m_modemAtOpen.isEmpty() && !ports.contains(m_modemAtOpen))
        ports.prepend(m_modemAtOpen);
    for (const QString &port : std::as_const(ports))
        m_modemChoice->addItem(port, port);
    m_modemChoice->setCurrentIndex(qMax(0, m_modemChoice->findData(m_modemAtOpen)));
    column->addWidget(m_modemChoice);
    m_modemNotice = KitText::label(QStringLiteral("SMS modemi seçilmedi: SMS gönderilemez. SIM kartlı "
                                                  "modemin bağlı olduğu portu seçin."),
                                   KitText::font(AppTextStyle::bodySmall, QFont::DemiBold),
                                   AppColors::onSecondaryContainer, m_modemRow);
    m_modemNotice->setObjectName(QStringLiteral("smsSheetModemNone"));
    m_modemNotice->setWordWrap(true);
    column->addWidget(m_modemNotice);
    // The choice is the workstation's own and the SIM list follows it at once.
    connect(m_modemChoice, &QComboBox::activated, this, [this](int index) {
        // `activated` fires only for a choice by the user, so setting the index above does not
        // write the port.
        smsSheetSetModemPort(m_modemChoice->itemData(index).toString());
        refresh();
        checkPermissionsAndLoadSims();
    });
    return m_modemRow;
}

QWidget *SmsSettingsSheet::buildSmsChannelSettings()
{
    m_smsSettings = new QWidget(m_body);
    auto *column = new QVBoxLayout(m_smsSettings);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QFrame *card = smsSheetCard(m_smsSettings);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 14, 18, 16);
    inner->setSpacing(12);
    inner->addWidget(smsSheetSwitchRow(QStringLiteral("chat"), QStringLiteral("SMS Bildirimlerini Etkinleştir"),
                                       &m_smsSwitch, card));
    m_smsSwitch->setObjectName(QStringLiteral("smsSheetSmsSwitch"));
    // Set before the connection below: the toggled handler calls refresh(), which needs widgets
    // that do not exist yet at this point.
    m_smsSwitch->setChecked(m_smsEnabled);
    connect(m_smsSwitch, &KorvaneSwitch::toggled, this, [this](bool on) {
        m_smsEnabled = on;
        // The template section is given the SMS switch as part of its context, so it must be
        // rebuilt along with the rest.
        refreshTemplates();
        refresh();
    });

    // Must exist before buildProviderCard() and buildModemRow() are called, as both use it as
    // their parent. refresh() hides it as a whole while SMS is switched off.
    m_smsDetails = new QWidget(card);
    auto *details = new QVBoxLayout(m_smsDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    details->addWidget(smsSheetHeading(QStringLiteral("Yerel SIM Gönderimi"), m_smsDetails));
    details->addWidget(buildProviderCard());
    details->addWidget(buildModemRow());

    m_permissionBox = smsSheetCard(m_smsDetails, AppColors::pageBackground);
    auto *permission = new QHBoxLayout(m_permissionBox);
    permission->setContentsMargins(12, 10, 12, 10);
    permission->setSpacing(10);
    m_permissionProgress = new CircularProgress(AppColors::primary, 16, m_permissionBox);
    permission->addWidget(m_permissionProgress);
    m_permissionText = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall, QFont::DemiBold),
                                      AppColors::ink, m_permissionBox);
    m_permissionText->setObjectName(QStringLiteral("smsSheetPermission"));
    m_permissionText->setWordWrap(true);
    permission->addWidget(m_permissionText, 1);
    m_permissionButton = smsSheetButton(QStringLiteral("İzin Ver"), QStringLiteral("outlined"), QColor(),
                                        m_permissionBox);
    permission->addWidget(m_permissionButton);
    connect(m_permissionButton, &QPushButton::clicked, this, [this] { requestPermissions(); });
    details->addWidget(m_permissionBox);

    m_simRow = new QWidget(m_smsDetails);
    auto *sim = new QVBoxLayout(m_simRow);
    sim->setContentsMargins(0, 0, 0, 0);
    sim->setSpacing(4);
    sim->addWidget(KitText::label(QStringLiteral("Gönderici SIM Kart"),
                                  KitText::font(AppTextStyle::labelLarge, QFont::DemiBold), AppColors::ink,
                                  m_simRow));
    m_simChoice = new QComboBox(m_simRow);
    m_simChoice->setObjectName(QStringLiteral("smsSheetSim"));
    sim->addWidget(m_simChoice);
    // Reacts to the user's choice only. refresh() empties and refills this box each time, and a
    // handler on currentIndexChanged would take those changes for a new selection.
    connect(m_simChoice, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_simChoice->itemData(index);
        // A card without a subscription id carries an invalid value, and choosing it clears the
        // selection instead of storing 0.
        m_selectedSubscriptionId = id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt;
    });
    details->addWidget(m_simRow);

    details->addWidget(smsSheetFormTextField(QStringLiteral("Aylık SMS Gönderim Limiti (Boş = Limitsiz)"),
                                             QString(), QString(), &m_limitCtrl, m_smsDetails));
    m_limitCtrl->setObjectName(QStringLiteral("smsSheetLimit"));
    // Filled before textChanged is connected, because refresh() cannot run until the page is fully
    // built.
    if (m_record.smsMonthlyLimit)
        m_limitCtrl->setText(QString::number(*m_record.smsMonthlyLimit));
    // Each keystroke redraws the usage box and the limit banner against the limit being typed.
    connect(m_limitCtrl, &QLineEdit::textChanged, this, [this] { refresh(); });

    m_usageBox = smsSheetCard(m_smsDetails, AppColors::pageBackground);
    auto *usage = new QVBoxLayout(m_usageBox);
    usage->setContentsMargins(12, 10, 12, 12);
    usage->setSpacing(8);
    auto *usageTop = new QHBoxLayout();
    usageTop->addWidget(KitText::label(QStringLiteral("Bu Ayki SMS Kullanımı"),
                                       KitText::font(AppTextStyle::bodySmall, QFont::DemiBold),
                                       AppColors::ink, m_usageBox),
                        1);
    m_usageFigures = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall, QFont::Bold),
                                    AppColors::primary, m_usageBox);
    m_usageFigures->setObjectName(QStringLiteral("smsSheetUsageFigures"));
    usageTop->addWidget(m_usageFigures);
    usage->addLayout(usageTop);
    m_usageBar = new QProgressBar(m_usageBox);
    m_usageBar->setObjectName(QStringLiteral("smsSheetUsageBar"));
    // The bar counts in thousandths, so refresh() sets the share times 1000.
    m_usageBar->setRange(0, 1000);
    m_usageBar->setTextVisible(false);
    m_usageBar->setFixedHeight(8);
    usage->addWidget(m_usageBar);
    details->addWidget(m_usageBox);
    inner->addWidget(m_smsDetails);
    column->addWidget(card);

    column->addWidget(buildReminder());
    return m_smsSettings;
}

QWidget *SmsSettingsSheet::buildReminder()
{
    QFrame *card = smsSheetCard(m_smsSettings);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(10);
    column->addWidget(smsSheetHeading(QStringLiteral("Müşteri Bakiye İletişimi"), card));
    column->addWidget(new IOSDivider(card, 0));
    column->addWidget(smsSheetSwitchRow(QStringLiteral("bell"), QStringLiteral("Otomatik Bakiye Hatırlatma"),
                                        &m_reminderSwitch, card));
    m_reminderSwitch->setObjectName(QStringLiteral("smsSheetReminderSwitch"));
    // Set before the connection, for the same reason as the SMS switch.
    m_reminderSwitch->setChecked(m_autoDebtReminderEnabled);
    connect(m_reminderSwitch, &KorvaneSwitch::toggled, this, [this](bool on) {
        m_autoDebtReminderEnabled = on;
        refresh();
    });

    m_reminderDetails = new QWidget(card);
    auto *details = new QVBoxLayout(m_reminderDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(10);
    details->addWidget(KitText::label(QStringLiteral("Hatırlatma Kanalı"),
                                      KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                                      AppColors::ink, m_reminderDetails));
    auto *options = new QHBoxLayout();
    options->setSpacing(8);
    // The first value is what is stored as the reminder channel, the second is what the button
    // shows.
    const std::pair<QString, QString> channels[] = {
        { QStringLiteral("sms"), QStringLiteral("Sadece SMS") },
        { QStringLiteral("whatsapp"), QStringLiteral("Sadece WhatsApp") },
        { QStringLiteral("both"), QStringLiteral("Her İkisi (SMS+WA)") },
    };
    for (const auto &[value, label] : channels) {
        auto *option = new QPushButton(label, m_reminderDetails);
        // The channel name after the colon is read back by refresh() and reminderOption(), so the
        // form of this name must not change on its own.
        option->setObjectName(QStringLiteral("smsSheetReminder:") + value);
        option->setCheckable(true);
        option->setCursor(Qt::PointingHandCursor);
        option->setMinimumHeight(40);
        // The lambda keeps its own copy of the value, since `channels` is gone when this method
        // returns.
        connect(option, &QPushButton::clicked, this, [this, value = value] {
            m_reminderChannel = value;
            refresh();
        });
        options->addWidget(option, 1);
        m_reminderOptions.append(option);
    }
    details->addLayout(options);
    auto *fields = new QHBoxLayout();
    fields->setSpacing(10);
    fields->addWidget(smsSheetFormTextField(QStringLiteral("Min. Tutar (TL)"),
                                            QStringLiteral("Bu tutarın üzeri borçlar"),
                                            QStringLiteral("100"), &m_minAmountCtrl, m_reminderDetails),
                      1);
    fields->addWidget(smsSheetFormTextField(QStringLiteral("Vade Süresi (Gün)"),
                                            QStringLiteral("İşlemden X gün sonra"), QStringLiteral("15"),
                                            &m_ageDaysCtrl, m_reminderDetails),
                      1);
    fields->addWidget(smsSheetFormTextField(QStringLiteral("Tekrar Sıklığı (Gün)"),
                                            QStringLiteral("X günde bir tekrar et"), QStringLiteral("7"),
                                            &m_repeatDaysCtrl, m_reminderDetails),
                      1);
    details->addLayout(fields);
    // The field shows whole lira: a stored 149.6 appears as 150. editedRecord() reads the amount
    // back from the field, not from the record.
    m_minAmountCtrl->setText(
            QString::number(static_cast<qint64>(std::round(m_record.smsAutoDebtReminderMinAmount))));
    m_ageDaysCtrl->setText(QString::number(m_record.smsAutoDebtReminderDays));
    m_repeatDaysCtrl->setText(QString::number(m_record.autoDebtReminderRepeatDays));
    column->addWidget(m_reminderDetails);
    return card;
}

bool SmsSettingsSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The SIM provider card is a button only on an Android host.
    if (watched == m_providerCard && event->type() == QEvent::MouseButtonRelease
        && m_providerCard->isEnabled())
        requestPermissions();
    // The event is passed on even after it was used, so the card's normal handling still takes
    // place.
    return QWidget::eventFilter(watched, event);
}

QPushButton *SmsSettingsSheet::reminderOption(const QString &channel) const
{
    // Gives null for a channel that has no button.
    return findChild<QPushButton *>(QStringLiteral("smsSheetReminder:") + channel);
}

void SmsSettingsSheet::setSelectedChannel(const QString &channel)
{
    // Only the view changes here. The list of templates is the same for both channels, but the
    // section shows it for the chosen one and has to be rebuilt.
    m_selectedChannel = channel;
    refreshTemplates();
    refresh();
}

// Works out the figures for the usage box and the limit banner from the limit field, the stored
// counter and today's month, without changing anything.
SmsSettingsSheet::Usage SmsSettingsSheet::usage() const
{
    Usage usage;
    // The typed limit counts at once. Text that is no whole number, an empty field included,
    // leaves the stored limit in these figures.
    usage.limit = smsSheetWholeNumber(m_limitCtrl->text());
    if (!usage.limit)
        usage.limit = m_record.smsMonthlyLimit;
    const int month = Clock::instance().now().date().month();
    // The stored count belongs to the month in smsLimitResetMonth. With 40 messages counted for
    // month 3, April starts from 0 here even though the record still says 40.
    usage.sent = m_record.smsLimitResetMonth == month ? m_record.smsSentThisMonth : 0;
    usage.limitReached = usage.limit && usage.sent >= *usage.limit;
    // The test for at least 1 keeps a limit of 0 out of the division. 80 of 100 gives 0.8, and 130
    // of 100 is held at 1.0 so that the bar stays within its range.
    usage.share = usage.limit && *usage.limit >= 1
            ? std::clamp(double(usage.sent) / double(*usage.limit), 0.0, 1.0)
            : 0.0;
    return usage;
}

// Draws everything except the template section from the members and may be called at any time once
// the page is built. Code that changes one of those members has to call it, as nothing else
// updates the widgets.
void SmsSettingsSheet::refresh()
{
    const bool smsTab = m_selectedChannel != QLatin1String("whatsapp");
    const Usage use = usage();

    m_limitBanner->setVisible(smsTab && m_smsEnabled && use.limitReached);
    // The text is set even while the banner is hidden, so 0 stands in when there is no limit.
    m_limitBannerText->setText(QStringLiteral("Bu ayki limitiniz (") + QString::number(use.limit.value_or(0))
                               + QStringLiteral(" SMS) dolmuştur. Yeni ay başında sayaç otomatik "
                                                "olarak sıfırlanacaktır."));
    m_interruptedBanner->setVisible(smsTab && m_smsEnabled && !m_interruptedLogs.isEmpty());
    m_interruptedTitle->setText(QString::number(m_interruptedLogs.size())
                                + QStringLiteral(" Adet SMS'in Durumu Belirsiz Kaldı"));
    // Both buttons are locked during a resend, so the same messages cannot be sent again or
    // discarded in the middle of it.
    m_resend->setEnabled(!m_isResending);
    m_discard->setEnabled(!m_isResending);

    // The tabs: the chosen one is drawn raised.
    for (QPushButton *tab : { m_smsTab, m_whatsAppTab }) {
        // True for the SMS tab when the SMS channel is shown and for the WhatsApp tab when it is
        // not, so exactly one of the two is chosen.
        const bool chosen = (tab == m_smsTab) == smsTab;
        tab->setChecked(chosen);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; "
                                          "border-radius: 14px; text-align: left; }")
                                   .arg((chosen ? AppColors::surface : AppColors::pageBackground).name())
                                   .arg(chosen ? 2 : 1)
                                   .arg((chosen ? AppColors::primary : AppColors::border).name()));
    }
    m_smsTabStatus->setText(m_smsEnabled ? QStringLiteral("Etkin") : QStringLiteral("Kapalı"));
    m_whatsAppTabStatus->setText(m_whatsAppStatusLoading ? QStringLiteral("Kontrol ediliyor")
                                 : m_whatsAppConnected   ? QStringLiteral("Bağlı")
                                                         : QStringLiteral("Bağlantı gerekli"));
    m_whatsAppTabIcon->setPixmap(KitIcon::pixmap(QStringLiteral("phone"),
                                                 m_whatsAppConnected ? AppColors::primary : AppColors::hint,
                                                 26, 2.0));

    m_whatsAppCard->setVisible(!smsTab);
    m_whatsAppLoading->setVisible(m_whatsAppStatusLoading);
    m_whatsAppStatusIcon->setVisible(!m_whatsAppStatusLoading);
    // Loading comes first and hides the last known state, since that may be about to change. The
    // status icon is hidden in that case and needs no new pixmap.
    if (m_whatsAppStatusLoading) {
        m_whatsAppStatus->setText(QStringLiteral("Bağlantı durumu kontrol ediliyor…"));
        KitText::setColor(m_whatsAppStatus, AppColors::muted);
    } else if (m_whatsAppConnected) {
        m_whatsAppStatus->setText(m_whatsAppAccountLabel.value_or(QStringLiteral("Numara"))
                                  + QStringLiteral(" bağlı ✓"));
        KitText::setColor(m_whatsAppStatus, AppColors::primary);
        m_whatsAppStatusIcon->setPixmap(
                KitIcon::pixmap(QStringLiteral("check_circle"), AppColors::primary, 20, 2.0));
    } else {
        m_whatsAppStatus->setText(QStringLiteral("Bağlı değil — QR ile bağlayın"));
        KitText::setColor(m_whatsAppStatus, AppColors::onSecondaryContainer);
        m_whatsAppStatusIcon->setPixmap(
                KitIcon::pixmap(QStringLiteral("warning"), AppColors::secondary, 20, 2.0));
    }
    // While the status is being checked neither set of buttons shows; afterwards it is either
    // refresh and disconnect, or connect.
    const bool connectedShown = !m_whatsAppStatusLoading && m_whatsAppConnected;
    m_whatsAppRefresh->setVisible(connectedShown);
    m_whatsAppDisconnect->setVisible(connectedShown);
    m_whatsAppConnect->setVisible(!m_whatsAppStatusLoading && !m_whatsAppConnected);

    m_smsSettings->setVisible(smsTab);
    m_smsDetails->setVisible(m_smsEnabled);
    m_permissionProgress->setVisible(m_checkingSimPermissions);
    if (m_checkingSimPermissions) {
        m_permissionText->setText(QStringLiteral("İzin durumu kontrol ediliyor…"));
        KitText::setColor(m_permissionText, AppColors::muted);
    } else if (m_simPermissionsGranted) {
        m_permissionText->setText(QStringLiteral("SMS İzinleri Tanımlı (Gönderime Hazır)"));
        KitText::setColor(m_permissionText, AppColors::primary);
    } else {
        m_permissionText->setText(
                QStringLiteral("SMS gönderebilmek için SMS ve Telefon izinleri gereklidir."));
        KitText::setColor(m_permissionText, AppColors::onSecondaryContainer);
    }
    // Offered only once a check has ended without the permission, so the button does not flash up
    // during each check.
    m_permissionButton->setVisible(!m_simPermissionsGranted && !m_checkingSimPermissions);
    // A host without a SIM of its own asks for no permission: the modem choice says it all.
    const bool android = smsSheetHostIsAndroid(m_container);
    m_modemRow->setVisible(!android);
    m_modemNotice->setVisible(m_modemChoice->currentData().toString().isEmpty());
    // Away from Android the box appears only while a check is running.
    m_permissionBox->setVisible(android || m_checkingSimPermissions);
    m_simRow->setVisible(m_simPermissionsGranted && !m_simCards.isEmpty());
    // The list is rebuilt from scratch on each call, and the selection is then restored from
    // m_selectedSubscriptionId, which is why the choice must be kept there and not in the box.
    m_simChoice->clear();
    for (const SimCard &card : std::as_const(m_simCards)) {
        // Slots are counted from 0 and shown from 1, so slot 0 reads "SIM 1". A card that reports
        // no slot is shown the same way.
        m_simChoice->addItem(QStringLiteral("SIM ") + QString::number(card.simSlotIndex.value_or(0) + 1)
                                     + QStringLiteral(" - ")
                                     + card.displayName.value_or(QStringLiteral("Bilinmeyen Operatör")),
                             card.subscriptionId ? QVariant(*card.subscriptionId) : QVariant());
    }
    // Without a selection, or with an id none of the cards carries, the index is -1 and the box
    // shows no choice.
    m_simChoice->setCurrentIndex(
            m_selectedSubscriptionId ? m_simChoice->findData(*m_selectedSubscriptionId) : -1);

    // A limit of 0 or below has no usage to draw, although the limit banner can still appear for
    // it.
    const bool showUsage = use.limit && *use.limit > 0;
    m_usageBox->setVisible(showUsage);
    if (showUsage) {
        m_usageFigures->setText(QString::number(use.sent) + QStringLiteral(" / ")
                                + QString::number(*use.limit) + QStringLiteral(" SMS"));
        KitText::setColor(m_usageFigures, use.limitReached ? AppColors::error : AppColors::primary);
        // The bar turns to the error colour at the limit and to the secondary colour from 80 %:
        // with a limit of 200 that is from 160 messages on.
        const QColor bar = use.limitReached ? AppColors::error
                : use.share >= 0.8          ? AppColors::secondary
                                            : AppColors::primary;
        // For 45 of 200 messages the share is 0.225 and the bar stands at 225 of 1000.
        m_usageBar->setValue(int(std::lround(use.share * 1000)));
        m_usageBar->setProperty("barColor", bar.name());
        m_usageBar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; "
                                                 "border-radius: 4px; } QProgressBar::chunk { "
                                                 "background: %2; border-radius: 4px; }")
                                          .arg(AppColors::border.name(), bar.name()));
    }

    m_reminderDetails->setVisible(m_autoDebtReminderEnabled);
    for (QPushButton *option : std::as_const(m_reminderOptions)) {
        // The colon is part of the comparison, so a channel name has to match in full and not just
        // the end of another. A stored channel without a button leaves them all unchecked.
        const bool current = option->objectName().endsWith(QLatin1Char(':') + m_reminderChannel);
        option->setChecked(current);
        option->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                             "%3px solid %4; border-radius: 10px; font-weight: 600; }")
                                      .arg((current ? AppColors::primaryContainer : AppColors::surface).name(),
                                           (current ? AppColors::onPrimaryContainer : AppColors::muted).name())
                                      .arg(current ? 2 : 1)
                                      .arg((current ? AppColors::primary : AppColors::border).name()));
    }
}

void SmsSettingsSheet::refreshTemplates()
{
    SmsTemplatesSection::Context context;
    // The section gets a pointer to this page's list, not a copy, so changes it makes there are
    // what save() will store.
    context.list = &m_listTemplates;
    context.channel = m_selectedChannel;
    context.smsEnabled = m_smsEnabled;
    context.whatsAppConnected = m_whatsAppConnected;
    context.changed = [this] {
        // The section's own button started this; draw it again once that click is over.
        QMetaObject::invokeMethod(this, [this] { refreshTemplates(); }, Qt::QueuedConnection);
    };
    // An index opens that entry for editing; no index means a new one.
    context.edit = [this](std::optional<int> index) { editTemplate(index); };
    context.pair = [this] { openPairing(true); };
    m_templates->rebuild(std::move(context));
}

// Edits a copy of the entry and writes it back to the list only after the dialog has closed with a
// save. The result stays in memory until the page itself is saved.
QCoro::Task<> SmsSettingsSheet::editTemplate(std::optional<int> index)
{
    AliveGuard alive(this);
    std::optional<Json> entry;
    // An index beyond the list is treated like none, and the dialog opens for a new template.
    if (index && *index < int(m_listTemplates.size()))
        entry = m_listTemplates[size_t(*index)];
    const QString channel = m_selectedChannel;
    // Shared by this coroutine and the save action, so the place for the result exists for as long
    // as either of them does. It stays empty when the dialog is closed without saving.
    auto saved = std::make_shared<std::optional<Json>>();
    SmsEditTemplateDialog::SaveAction onSave = [saved](Json finished) {
        *saved = std::move(finished);
    };
    QCoro::Task<> editing = SmsEditTemplateDialog::open(overlayHost(), entry, onSave, channel);
    co_await std::move(editing);
    if (!alive || !*saved)
        co_return;
    // The index is tested again because the list may have become shorter during the wait; the
    // entry is then appended. In a list of three, index 1 replaces the second entry, while no
    // index adds a fourth.
    if (index && *index < int(m_listTemplates.size()))
        m_listTemplates[size_t(*index)] = std::move(**saved);
    else
        m_listTemplates.push_back(std::move(**saved));
    refreshTemplates();
}

// The dialog answers true for a linked account, false for none, and nothing when it was dismissed
// otherwise. `fromTemplates` tells whether the call came from the template section or from the
// connection card.
QCoro::Task<> SmsSettingsSheet::openPairing(bool fromTemplates)
{
    AliveGuard alive(this);
    QCoro::Task<std::optional<bool>> pairing
            = EvolutionQRDialog::show(overlayHost(), m_container, m_timers);
    const std::optional<bool> linked = co_await std::move(pairing);
    if (!alive || !isOpen())
        co_return;
    // From the template section the status is asked again whatever the dialog answered, without
    // showing the spinner first.
    if (fromTemplates) {
        co_await loadWhatsAppStatus();
        co_return;
    }
    if (linked == true) {
        m_whatsAppStatusLoading = true;
        refresh();
        co_await loadWhatsAppStatus();
    } else if (linked == false && m_whatsAppConnected) {
        m_whatsAppConnected = false;
        m_whatsAppAccountLabel.reset();
        refreshTemplates();
        refresh();
    }
}

// Runs at the start, after the app resumes, after a modem change and after a permission request.
// It first settles the permission and draws that result, then loads the cards in a second step.
QCoro::Task<> SmsSettingsSheet::checkPermissionsAndLoadSims()
{
    AliveGuard alive(this);
    // The call may come from the resumed signal after the page has been closed; nothing is redrawn
    // then.
    if (isOpen()) {
        m_checkingSimPermissions = true;
        refresh();
    }
    // A failing check is not caught here: it goes to the error log and the box keeps checking.
    const bool granted = co_await smsSheetHasSimPermissions(m_container);
    if (!alive || !isOpen())
        co_return;
    m_simPermissionsGranted = granted;
    m_checkingSimPermissions = false;
    refresh();
    // Without the permission the cards are not asked for. An earlier list stays in memory, but
    // refresh() hides its row.
    if (!granted)
        co_return;
    std::optional<QList<SimCard>> cards;
    try {
        QCoro::Task<std::optional<QList<SimCard>>> listing = smsSheetSimCards(m_container);
        cards = co_await std::move(listing);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("SIM kartlar yüklenemedi: ") + QString::fromUtf8(e.what());
        // The permission result has already been drawn, so a failed listing only means that the
        // earlier cards and selection remain.
        co_return;
    }
    // No list at all is different from an empty one: here the selection is left alone, while an
    // empty list clears it below.
    if (!cards || !alive || !isOpen())
        co_return;
    m_simCards = *cards;
    // Compares against an optional id, so a card without one never matches.
    const auto carries = [&](int id) {
        return std::any_of(m_simCards.cbegin(), m_simCards.cend(),
                           [id](const SimCard &card) { return card.subscriptionId == id; });
    };
    // A selected id that none of the cards carries, for example after the SIM was changed, is
    // replaced by the first card's. With 3 stored and cards 1 and 2 present, 1 is selected. With
    // no cards the selection is cleared, and with nothing selected the first card is taken.
    if (m_selectedSubscriptionId && !carries(*m_selectedSubscriptionId))
        m_selectedSubscriptionId = m_simCards.isEmpty() ? std::nullopt : m_simCards.first().subscriptionId;
    else if (!m_selectedSubscriptionId && !m_simCards.isEmpty())
        m_selectedSubscriptionId = m_simCards.first().subscriptionId;
    refresh();
}

QCoro::Task<> SmsSettingsSheet::requestPermissions()
{
    AliveGuard alive(this);
    m_checkingSimPermissions = true;
    refresh();
    // The outcome of the request is not used; the check that follows asks for the actual state,
    // which also covers a permission granted only in part.
    co_await smsSheetRequestSimPermissions(m_container);
    if (!alive)
        co_return;
    co_await checkPermissionsAndLoadSims();
}

// Updates the connection state and clears the loading flag. It does not set that flag itself;
// callers that want the spinner do so before the call.
QCoro::Task<> SmsSettingsSheet::loadWhatsAppStatus()
{
    AliveGuard alive(this);
    try {
        // Holding the client in a local pointer keeps it alive until the request has finished.
        const std::shared_ptr<ApiClient> api = m_container.read(apiClientProvider);
        QCoro::Task<ApiResponse> request = api->get(kWhatsAppStatusPath);
        const ApiResponse response = co_await std::move(request);
        const Json body = response.json();
        // An answer of the wrong shape is thrown into the same handler as a failed request, so
        // both leave the last known state.
        if (!body.is_object())
            throw std::runtime_error("not an object");
        // Checked before the first member is written, since the page may have gone during the
        // request.
        if (!alive || !isOpen())
            co_return;
        // Only "open" counts as connected; any other status, or none, means not connected.
        m_whatsAppConnected = json::text(body, "status") == QLatin1String("open");
        const QString phone = json::text(body, "phone");
        const QString name = json::text(body, "name");
        // The phone number is preferred, then the name. With neither, refresh() shows "Numara" in
        // their place.
        m_whatsAppAccountLabel = !phone.isEmpty() ? std::optional<QString>(phone)
                : !name.isEmpty()                 ? std::optional<QString>(name)
                                                  : std::nullopt;
    } catch (...) {
        // The card keeps its last known state.
    }
    // Checked once more because a failed request arrives here from the handler without having
    // passed the check above.
    if (!alive || !isOpen())
        co_return;
    // Done after success and failure alike, otherwise a failed request would leave the spinner
    // running.
    m_whatsAppStatusLoading = false;
    refreshTemplates();
    refresh();
}

QCoro::Task<> SmsSettingsSheet::loadInterruptedLogs()
{
    AliveGuard alive(this);
    QList<SmsLogEntry> logs = co_await smsSheetLoadInterruptedLogs(m_container);
    if (!alive || !isOpen())
        co_return;
    // The list is replaced as a whole; an empty one makes refresh() hide the banner.
    m_interruptedLogs = std::move(logs);
    refresh();
}

// Sends the interrupted messages again, reports the two counts and reloads the list, so that the
// banner shows what is still undecided.
QCoro::Task<> SmsSettingsSheet::resendInterruptedLogs()
{
    AliveGuard alive(this);
    if (m_interruptedLogs.isEmpty())
        co_return;
    m_isResending = true;
    refresh();
    QCoro::Task<SmsResendCounts> resending
            = smsSheetResendInterruptedLogs(m_container, m_interruptedLogs);
    const SmsResendCounts counts = co_await std::move(resending);
    if (!alive)
        co_return;
    // The message is skipped when the page was closed in the meantime, but the resend itself has
    // run to its end.
    if (isOpen())
        AppNotificationHost::show({ .text = QStringLiteral("Gönderildi: ") + QString::number(counts.sentCount)
                                            + QStringLiteral(" ✅ | Başarısız: ")
                                            + QString::number(counts.failedCount) + QStringLiteral(" ❌") });
    co_await loadInterruptedLogs();
    if (!alive || !isOpen())
        co_return;
    // Cleared only after the reload, so the buttons stay locked until the banner shows the new
    // list and the old entries cannot be sent a second time.
    m_isResending = false;
    refresh();
}

QCoro::Task<> SmsSettingsSheet::discardInterruptedLogs()
{
    AliveGuard alive(this);
    QCoro::Task<> discarding = smsSheetDiscardInterruptedLogs(m_container, m_interruptedLogs);
    co_await std::move(discarding);
    if (!alive)
        co_return;
    if (isOpen())
        AppNotificationHost::show({ .text = QStringLiteral("Belirsiz durumdaki SMS kayıtları iptal edildi."),
                                    .duration = std::chrono::milliseconds(4000) });
    // The banner goes by the reloaded list and is not simply hidden, so entries that are still
    // open stay visible.
    co_await loadInterruptedLogs();
}

// Builds the record to store from the working members and the text fields. Only what is set in
// `changes` differs from m_record; a field left unset keeps the value from the opening.
Settings SmsSettingsSheet::editedRecord() const
{
    Settings::Changes changes;
    changes.smsEnabled = m_smsEnabled;
    // The local SIM or modem is the one provider this page offers, so it is written regardless of
    // what was stored.
    changes.smsProvider = QStringLiteral("sim");
    changes.smsTemplate = encodeTemplateEntries(m_listTemplates);
    // Without a selection the change stays unset, which keeps the stored SIM and does not clear
    // it.
    if (m_selectedSubscriptionId)
        changes.smsSimSubscriptionId = *m_selectedSubscriptionId;
    const QString limit = m_limitCtrl->text().trimmed();
    // Three cases: an empty field stores the special value for no limit, a whole number stores
    // that number, and other text leaves the stored limit. The special value is needed because an
    // unset change already means "keep".
    if (limit.isEmpty())
        changes.smsMonthlyLimit = Settings::noSmsMonthlyLimit();
    else if (const std::optional<int> value = smsSheetWholeNumber(limit))
        changes.smsMonthlyLimit = *value;
    changes.smsAutoDebtReminderEnabled = m_autoDebtReminderEnabled;
    const MoneyInput::Reading minAmount = MoneyInput::read(m_minAmountCtrl->text());
    // 100 stands in for a field that holds no amount. It is the same number the field shows as its
    // placeholder, as are the 15 and 7 days below, which are used for text that is no whole
    // number.
    changes.smsAutoDebtReminderMinAmount = minAmount.isAmount() ? minAmount.lira() : 100.0;
    changes.smsAutoDebtReminderDays = smsSheetWholeNumber(m_ageDaysCtrl->text()).value_or(15);
    changes.autoDebtReminderChannel = m_reminderChannel;
    changes.autoDebtReminderRepeatDays = smsSheetWholeNumber(m_repeatDaysCtrl->text()).value_or(7);
    return m_record.copyWith(changes);
}

// Stores the edited settings and closes the page only if that worked. It returns false, with the
// page still open and the edits intact, when the minimum amount is refused or the storing fails.
QCoro::Task<bool> SmsSettingsSheet::save()
{
    AliveGuard alive(this);
    if (m_closing)
        co_return false;
    // A minimum debt typed wrong is said so, never stored as some other amount.
    if (const QString refusal = MoneyInput::read(m_minAmountCtrl->text()).refusal;
        !refusal.isEmpty()) {
        AppNotificationHost::show({ .text = QStringLiteral("Hata: ") + refusal,
                                    .backgroundColor = AppColors::error });
        co_return false;
    }
    // Taken before the wait, so what is stored is the page as it stood when the button was
    // pressed.
    Settings next = editedRecord();
    QString failure;
    try {
        // SMS counted while the page was open stay counted: the counter is taken as stored now,
        // not as it was when the page opened.
        const Settings stored = m_container.read(settingsRepositoryProvider)->getSettings();
        // Only the count and its month are taken over from the stored record; the other values
        // come from the page.
        next.smsSentThisMonth = stored.smsSentThisMonth;
        next.smsLimitResetMonth = stored.smsLimitResetMonth;
        const std::shared_ptr<SettingsNotifier> notifier = m_container.read(settingsNotifierProvider);
        QCoro::Task<> storing = notifier->updateSettings(next);
        co_await std::move(storing);
        // The holder keeps its failures in its state; a save that did not land must not close
        // the page as if it had.
        if (notifier->state().hasError())
            failure = notifier->state().error().message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The page was left while the settings were being stored: there is nothing more to show, and
    // the close signal must not be sent a second time.
    if (!alive || m_closing)
        co_return false;
    // Tested for null and not for empty, so that an exception with an empty text still counts as a
    // failure.
    if (!failure.isNull()) {
        AppNotificationHost::show({ .text = QStringLiteral("Hata: ") + failure,
                                    .backgroundColor = AppColors::error });
        co_return false;
    }
    // Set before the signal, so a second click on save is refused and late answers are dropped
    // while the overlay closes.
    m_closing = true;
    Q_EMIT closeRequested(true);
    co_return true;
}

} // namespace korvane
