/*
 * Builds the form that edits one message template and turns the result back into a JSON entry. The
 * constructor derives the starting event and text from the given entry, lays out the fields and
 * connects them, so later changes arrive as widget signals. The name and text live in their
 * widgets until finishedEntry() reads them, while the chosen event is kept in m_selectedEvent.
 * save() checks the fields, passes the entry to the save action and only then asks to be closed.
 * open() wraps the form in an overlay and waits until that overlay is gone.
 */
#include "presentation/pages/notifications/sms_edit_template_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/notifications/message_templates.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The longest text the counter accepts without a warning. The number is also written out in the
// counter's label and in the info box, so a change here must be made there too.
constexpr int kSmsLimit = 160;
// The event used when an entry brings no id, or one the event box cannot offer.
const QString kSaleCreated = QStringLiteral("sale_created");

// A key holding JSON null counts as missing, while an empty string counts as set. The tests run in
// this order because the value may be looked up only once the entry is known to be an object that
// has the key.
bool smsEditTemplateIsSet(const Json &entry, const char *key)
{
    return entry.is_object() && entry.contains(key) && !entry[key].is_null();
}

// The stored SMS text: `sms_template`, else `template`.
QString smsEditTemplateSmsText(const Json &entry)
{
    // An `sms_template` that is present but empty still decides, so `template` does not bring an
    // older text back.
    return smsEditTemplateIsSet(entry, "sms_template") ? json::text(entry, "sms_template")
                                                       : json::text(entry, "template");
}

QLabel *smsEditTemplateFieldLabel(const QString &text, QWidget *parent)
{
    return KitText::label(text,
                          KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                          AppColors::ink,
                          parent);
}

// Starts hidden and empty; save() fills in the message and shows or hides the label on each
// attempt.
QLabel *smsEditTemplateError(const QString &name, QWidget *parent)
{
    auto *label = KitText::label(
            QString(), KitText::font(AppTextStyle::bodySmall), AppColors::error, parent);
    label->setObjectName(name);
    label->hide();
    return label;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each token also forms its chip's object name and must therefore be unique.
const std::vector<SmsEditTemplateDialog::Variable> &SmsEditTemplateDialog::variables()
{
    static const std::vector<Variable> all {
        { "{customer}", "Müşteri" },
        { "{amount}", "Tutar" },
        { "{paid}", "Ödenen" },
        { "{debt}", "Kalan Borç" },
        { "{payment_status}", "Ödeme Durumu" },
        { "{discount}", "İndirim" },
        { "{id}", "Fiş/İşlem No" },
        { "{items}", "Ürünler" },
        { "{note}", "Sipariş Notu" },
        { "{business}", "İşletme Adı" },
        { "{date}", "İşlem Tarihi" },
        { "{phone}", "Telefon" },
        { "{net_kg}", "Net Kilo" },
        { "{rendiment}", "Randıman" },
        { "{receipt_no}", "Makbuz No" },
        { "{total_escrow_kg}", "Toplam Emanet" },
        { "{cut_kg}", "Kesilen Kilo" },
        { "{effective_price}", "Net Fiyat" },
        { "{settlement_type}", "Ödeme Şekli" },
    };
    return all;
}

// Both an absent entry and a given one pass through `given`, which is an empty object for a new
// template, so the code below reads keys without asking which case it has.
SmsEditTemplateDialog::SmsEditTemplateDialog(std::optional<Json> entry,
                                             SaveAction onSave,
                                             QString channel,
                                             QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_onSave(std::move(onSave))
    , m_whatsApp(channel == QLatin1String("whatsapp"))
{
    setObjectName(QStringLiteral("smsEditTemplateDialog"));
    const Json given = m_entry.value_or(Json::object());
    const QString id = json::text(given, "id");
    m_selectedEvent = id.isEmpty() ? kSaleCreated : canonicalEventId(id);

    QString text;
    if (!m_whatsApp) {
        text = smsEditTemplateSmsText(given);
    } else {
        // A stored WhatsApp text is shown only if it is not blank, differs from the SMS text and
        // does not begin with one of the two openings tested here. Otherwise the built-in text is
        // taken, looked up by the raw id first, then by the selected event, and left empty if
        // neither has one. For example, a stored "Merhaba {customer}" gives way to the built-in
        // text. Both sides are trimmed, so a copy of the SMS text that differs only in outer
        // spaces still counts as a copy.
        const QString own = json::text(given, "whatsapp_template").trimmed();
        const QString sms = smsEditTemplateSmsText(given).trimmed();
        if (smsEditTemplateIsSet(given, "whatsapp_template") && !own.isEmpty() && own != sms
            && !own.startsWith(QLatin1String("Merhaba "))
            && !own.startsWith(QLatin1String("Sayın {customer}, {id} numaralı")))
            text = own;
        else
            text = builtInWhatsappTemplate(id).value_or(
                    builtInWhatsappTemplate(m_selectedEvent).value_or(QString()));
    }
    // Events without an editor label are left out of the event box below, so such an entry falls
    // back to the sale event. This comes after the text was chosen, which lets the text still
    // follow the entry's own event.
    const NotificationTemplateEvent *offered = findNotificationTemplateEvent(m_selectedEvent);
    if (!offered || !offered->editorLabel)
        m_selectedEvent = kSaleCreated;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(22, 16, 14, 10);
    const bool isNew = !m_entry.has_value();
    m_title = KitText::label(m_whatsApp ? (isNew ? QStringLiteral("Yeni WhatsApp Şablonu")
                                                 : QStringLiteral("WhatsApp Şablonunu Düzenle"))
                                        : (isNew ? QStringLiteral("Yeni SMS Şablonu")
                                                 : QStringLiteral("SMS Şablonunu Düzenle")),
                             KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                             AppColors::ink,
                             this);
    header->addWidget(m_title, 1);
    QToolButton *close = KitIcon::closeButton(
            this, AppColors::muted, QStringLiteral("smsEditTemplateClose"), QStringLiteral("Kapat"));
    header->addWidget(close);
    outer->addLayout(header);

    auto *body = new QWidget;
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(22, 4, 22, 12);
    form->setSpacing(8);

    const QColor accent = m_whatsApp ? AppColors::primary : AppColors::info;
    auto *info = KitText::label(
            m_whatsApp ? QStringLiteral("WhatsApp mesajlarında karakter sınırı yoktur. Emojiler, "
                                        "satır başları, *kalın* ve _italik_ metin serbestçe "
                                        "kullanılabilir.")
                       : QStringLiteral("Standart SMS sınırı 160 karakterdir. Fazla karakterler "
                                        "ek SMS olarak ücretlendirilebilir."),
            KitText::font(AppTextStyle::bodySmall),
            AppColors::ink,
            body);
    info->setObjectName(QStringLiteral("smsEditTemplateInfo"));
    info->setWordWrap(true);
    info->setContentsMargins(12, 10, 12, 10);
    // The colours carry their opacity, so they are written with the alpha part (HexArgb); the
    // plain name() would drop it and give a solid box.
    info->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                       "border-radius: 10px; }")
                                .arg(AppColors::withOpacity(accent, 0.08).name(QColor::HexArgb),
                                     AppColors::withOpacity(accent, 0.3).name(QColor::HexArgb)));
    form->addWidget(info);
    form->addSpacing(6);

    form->addWidget(smsEditTemplateFieldLabel(QStringLiteral("Şablon Adı"), body));
    m_name = new QLineEdit(json::text(given, "name"), body);
    m_name->setObjectName(QStringLiteral("smsEditTemplateName"));
    form->addWidget(m_name);
    m_nameError = smsEditTemplateError(QStringLiteral("smsEditTemplateNameError"), body);
    form->addWidget(m_nameError);

    form->addSpacing(4);
    form->addWidget(smsEditTemplateFieldLabel(QStringLiteral("Tetikleyici Durum (Olay)"), body));
    m_event = new QComboBox(body);
    m_event->setObjectName(QStringLiteral("smsEditTemplateEvent"));
    // The item shows the label and carries the event id as its data, which the handler below
    // copies into m_selectedEvent.
    for (const NotificationTemplateEvent &event : notificationTemplateEvents()) {
        if (event.editorLabel)
            m_event->addItem(QString::fromUtf8(event.editorLabel), QString::fromUtf8(event.eventId));
    }
    // findData() answers -1 for an unknown id, which qMax turns into the first item. The index is
    // set before the signal is connected, so filling the form does not run the handler.
    m_event->setCurrentIndex(qMax(0, m_event->findData(m_selectedEvent)));
    connect(m_event, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_selectedEvent = m_event->itemData(index).toString();
    });
    form->addWidget(m_event);

    form->addSpacing(4);
    form->addWidget(smsEditTemplateFieldLabel(
            m_whatsApp ? QStringLiteral("WhatsApp Mesaj Şablonu (Karakter Sınırı Yok)")
                       : QStringLiteral("SMS Mesaj Şablonu"),
            body));
    m_text = new QPlainTextEdit(body);
    m_text->setObjectName(QStringLiteral("smsEditTemplateText"));
    m_text->setPlaceholderText(
            m_whatsApp ? QStringLiteral("örn:\n🧾 *Sipariş Bilgisi*\nSayın *{customer}*,\n{id} "
                                        "numaralı siparişiniz alındı.\n*{business}*")
                       : QStringLiteral("örn: Sn. {customer}, {amount} TL ödemeniz alındı."));
    // The text goes in before the signals and event filters below are attached, so the
    // constructor's own filling does not count as the user having placed a cursor.
    m_text->setPlainText(text);
    const int lines = m_whatsApp ? 6 : 3;
    // Fixed at 3 text lines for SMS and 6 for WhatsApp, plus 18 px; with a line spacing of 16 px
    // that makes 66 and 114 px. Longer texts scroll inside the field.
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * lines + 18);
    // Two filters are needed: focus events reach the text field itself, while mouse presses reach
    // its viewport.
    m_text->installEventFilter(this);
    m_text->viewport()->installEventFilter(this);
    form->addWidget(m_text);
    m_textError = smsEditTemplateError(QStringLiteral("smsEditTemplateTextError"), body);
    form->addWidget(m_textError);
    // On the WhatsApp channel m_counter stays null, and updateCounter() relies on that to do
    // nothing.
    if (!m_whatsApp) {
        m_counter = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall), AppColors::muted,
                                   body);
        m_counter->setObjectName(QStringLiteral("smsEditTemplateCounter"));
        m_counter->setAlignment(Qt::AlignRight);
        form->addWidget(m_counter);
    }
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { updateCounter(); });
    // The cursor also moves when code changes the text, so a move counts as the user's only while
    // the field has the focus.
    connect(m_text, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_text->hasFocus())
            m_textHadCursor = true;
    });

    form->addSpacing(4);
    form->addWidget(smsEditTemplateFieldLabel(QStringLiteral("Kullanılabilir Değişkenler:"), body));
    auto *chips = new QWidget(body);
    auto *flow = new KitFlowLayout(chips, 6);
    for (const Variable &variable : variables()) {
        auto *chip = new QPushButton(QString::fromUtf8(variable.label), chips);
        // chip() finds the button again through this name, so the prefix must be the same in both
        // places.
        chip->setObjectName(QStringLiteral("chip:") + QString::fromUtf8(variable.token));
        // Without focus of its own, a clicked chip leaves the keyboard focus in the text field,
        // and typing goes on right after the inserted token.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(QString::fromUtf8(variable.token));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px "
                                           "solid %3; border-radius: 12px; padding: 4px 10px; "
                                           "font-weight: 600; min-height: 0; }")
                                    .arg(AppColors::withOpacity(accent, 0.08).name(QColor::HexArgb),
                                         accent.darker(120).name(),
                                         AppColors::withOpacity(accent, 0.25).name(QColor::HexArgb)));
        const QString token = QString::fromUtf8(variable.token);
        connect(chip, &QPushButton::clicked, this, [this, token] { insertToken(token); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    form->addWidget(chips);
    form->addStretch(1);
    // Only the form scrolls; the header and the button row sit outside the scroll area and stay in
    // view.
    outer->addWidget(KitScrollArea::vertical(body, AppColors::surface, this), 1);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(22, 10, 22, 16);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_cancel->setProperty("kind", "text");
    m_cancel->setObjectName(QStringLiteral("smsEditTemplateCancel"));
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Kaydet"), this);
    m_save->setObjectName(QStringLiteral("smsEditTemplateSave"));
    m_save->setIcon(KitIcon::icon(QStringLiteral("save"), AppColors::onPrimary, 18));
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    // The close button and "İptal" only report false; neither touches the save action.
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // The text was set before textChanged was connected, so the first count has to be asked for
    // here.
    updateCounter();
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// overlay's result is not passed on: a saved entry has already reached the caller through `onSave`
// by the time the wait ends.
QCoro::Task<> SmsEditTemplateDialog::open(QWidget *host,
                                          std::optional<Json> entry,
                                          SaveAction onSave,
                                          QString channel)
{
    auto *content = new SmsEditTemplateDialog(std::move(entry), std::move(onSave), channel);
    OverlayDialogOptions options;
    options.maxCardSize = QSize(600, 860);
    options.cornerRadius = 20;
    auto *overlay = new OverlayDialog(host, content, options);
    connect(content, &SmsEditTemplateDialog::closeRequested, overlay, [overlay](bool saved) {
        overlay->done(saved ? HostOverlay::Accepted : HostOverlay::Rejected);
    });
    co_await openOverlay(overlay);
}

// Gives null when no chip carries the token; the braces are part of it, as in "{amount}".
QPushButton *SmsEditTemplateDialog::chip(const QString &token) const
{
    return findChild<QPushButton *>(QStringLiteral("chip:") + token);
}

bool SmsEditTemplateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only notes that the user has been in the field. The event is passed on in every case, so the
    // field keeps its normal focus and mouse handling.
    if ((watched == m_text || watched == m_text->viewport())
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
        m_textHadCursor = true;
    return QWidget::eventFilter(watched, event);
}

// A field nobody has entered has its cursor at position 0, so without the flag the first token
// would land before the text. With "Sn. " untouched, the chip "{customer}" gives "Sn. {customer}",
// and a following "{amount}" goes directly behind it.
void SmsEditTemplateDialog::insertToken(const QString &token)
{
    QTextCursor cursor = m_text->textCursor();
    if (!m_textHadCursor)
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(token);
    // textCursor() returned a copy; without setting it back, the visible cursor would not take
    // over the position after the token.
    m_text->setTextCursor(cursor);
    m_textHadCursor = true;
}

void SmsEditTemplateDialog::updateCounter()
{
    if (!m_counter)
        return;
    // Counts UTF-16 units of the text as typed, so an emoji outside the basic range counts as two,
    // and outer spaces count although saving trims them. 160 is still within the limit and 161 is
    // over it; going over changes the colour and the property but does not stop save().
    const qsizetype length = m_text->toPlainText().size();
    m_counter->setText(QString::number(length) + QStringLiteral(" / 160 karakter (1 SMS)"));
    KitText::setColor(m_counter, length > kSmsLimit ? AppColors::warning : AppColors::muted);
    m_counter->setProperty("overLimit", length > kSmsLimit);
}

Json SmsEditTemplateDialog::finishedEntry() const
{
    // Work starts from a copy of the given entry, so keys this form does not know survive the
    // edit. `given` stays unchanged beside it, so that the rules below can ask what was stored
    // before.
    const Json given = m_entry.value_or(Json::object());
    Json entry = given;
    entry["id"] = m_selectedEvent;
    entry["name"] = m_name->text().trimmed();
    const QString text = m_text->toPlainText().trimmed();
    if (m_whatsApp) {
        entry["whatsapp_template"] = text;
        entry["whatsapp_enabled"] = smsEditTemplateIsSet(given, "whatsapp_enabled")
                ? given["whatsapp_enabled"]
                : Json(true);
        // The SMS side is kept when the WhatsApp text is edited: `sms_template` stays if set, else
        // it takes the old `template`, else it is empty. `template` then mirrors it. An entry with
        // only `template` "A" ends with "A" in both keys.
        if (!smsEditTemplateIsSet(entry, "sms_template"))
            entry["sms_template"] = smsEditTemplateIsSet(given, "template") ? given["template"]
                                                                             : Json("");
        entry["template"] = entry["sms_template"];
    } else {
        entry["sms_template"] = text;
        entry["template"] = text;
        // The switch comes from `sms_enabled`, else from the older-style `enabled`, else it is on,
        // and both keys end up equal. An entry with only `enabled` false therefore stays off.
        entry["sms_enabled"] = smsEditTemplateIsSet(given, "sms_enabled") ? given["sms_enabled"]
                : smsEditTemplateIsSet(given, "enabled")                  ? given["enabled"]
                                                                          : Json(true);
        entry["enabled"] = entry["sms_enabled"];
        // The key is added empty rather than left out; opened on the WhatsApp channel, such an
        // entry shows the built-in text.
        if (!smsEditTemplateIsSet(entry, "whatsapp_template"))
            entry["whatsapp_template"] = "";
    }
    return entry;
}

// Returns true only for the one call that hands the entry over. A call that fails validation
// changes nothing but the error display, so the user can correct the fields and try again.
bool SmsEditTemplateDialog::save()
{
    if (m_saved)
        return false;
    const bool nameMissing = m_name->text().trimmed().isEmpty();
    const bool textMissing = m_text->toPlainText().trimmed().isEmpty();
    // Both fields are judged before anything is decided, so two missing values show two errors,
    // and an error from an earlier attempt disappears once its field is filled.
    m_nameError->setText(QStringLiteral("Şablon adı gerekli"));
    m_nameError->setVisible(nameMissing);
    KitForm::setInvalid(m_name, nameMissing);
    m_textError->setText(QStringLiteral("Şablon içeriği gerekli"));
    m_textError->setVisible(textMissing);
    KitForm::setInvalid(m_text, textMissing);
    if (nameMissing || textMissing) {
        KitForm::revealFirstInvalid(this);
        return false;
    }
    // Set before the save action runs, so a second click or a call from inside that action cannot
    // hand the entry over twice. The action runs before the close signal, which means the caller
    // has the entry when open() finishes.
    m_saved = true;
    if (m_onSave)
        m_onSave(finishedEntry());
    Q_EMIT closeRequested(true);
    return true;
}

} // namespace korvane
