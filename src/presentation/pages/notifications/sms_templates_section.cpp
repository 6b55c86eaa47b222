#include "presentation/pages/notifications/sms_templates_section.h"

#include "config/theme/app_colors.h"
#include "domain/notifications/message_templates.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_status_badge.h"
#include "presentation/widgets/korvane_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

bool smsTemplatesIsSet(const Json &entry, const char *key)
{
    return entry.contains(key) && !entry[key].is_null();
}

// The entry's SMS switch: `sms_enabled`, else whether `enabled` is true.
bool smsTemplatesSmsOn(const Json &entry)
{
    const Json &value = smsTemplatesIsSet(entry, "sms_enabled") ? entry["sms_enabled"]
                                                                : entry.value("enabled", Json());
    return value == true;
}

bool smsTemplatesWhatsAppSwitchable(const QString &eventId)
{
    const NotificationTemplateEvent *event = findNotificationTemplateEvent(eventId);
    return event && event->whatsappSwitchInList;
}

// The entries the shop always keeps: the four short ids and the retired discount entry.
bool smsTemplatesDeletable(const QString &id)
{
    static const QStringList kept { QStringLiteral("sale"), QStringLiteral("discount"),
                                    QStringLiteral("debt"), QStringLiteral("collection"),
                                    QStringLiteral("order") };
    return !kept.contains(id);
}

} // namespace

SmsTemplatesSection::SmsTemplatesSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("smsTemplatesSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout();
    m_title = KitText::label(QString(),
                             KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                             AppColors::ink,
                             this);
    header->addWidget(m_title, 1);
    m_add = new QPushButton(QStringLiteral("Şablon Ekle"), this);
    m_add->setObjectName(QStringLiteral("smsTemplatesAdd"));
    m_add->setProperty("kind", "outlined");
    m_add->setIcon(KitIcon::icon(QStringLiteral("add"), AppColors::primary, 18));
    header->addWidget(m_add);
    column->addLayout(header);
    m_hint = KitText::label(
            QString(), KitText::font(AppTextStyle::bodySmall), AppColors::muted, this);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_column = column;
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_context.edit)
            m_context.edit(std::nullopt);
    });
}

void SmsTemplatesSection::rebuild(Context context)
{
    m_context = std::move(context);
    const bool whatsApp = m_context.channel == QLatin1String("whatsapp");
    m_title->setText(whatsApp ? QStringLiteral("WhatsApp Otomasyonları")
                              : QStringLiteral("SMS Otomasyonları"));
    m_hint->setText(whatsApp
                            ? QStringLiteral("Hangi işlemlerde WhatsApp bildirimi gideceğini seçin ve "
                                             "mesajınızı serbestçe (karakter sınırı olmadan, emoji "
                                             "ve zengin metin desteğiyle) düzenleyin.")
                            : QStringLiteral("Hangi işlemlerde otomatik SMS gönderileceğini seçin ve "
                                             "müşteriye gidecek metni düzenleyin (SMS karakter "
                                             "sınırına dikkat ediniz)."));
    // Each drawing starts from a fresh holder; the old one goes with its cards.
    m_cards.clear();
    if (m_holder) {
        // Out of sight at once: the old cards go with the next turn of the event loop.
        m_holder->hide();
        m_column->removeWidget(m_holder);
        m_holder->deleteLater();
    }
    m_holder = new QWidget(this);
    m_cardsLayout = new QVBoxLayout(m_holder);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    m_column->addWidget(m_holder);
    const Json &list = *m_context.list;
    if (list.empty()) {
        auto *empty = KitText::label(
                QStringLiteral("Tanımlı şablon bulunamadı. Lütfen yeni şablon ekleyin."),
                AppTextStyle::bodyMedium,
                m_holder);
        empty->setObjectName(QStringLiteral("smsTemplatesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 16, 0, 16);
        m_cardsLayout->addWidget(empty);
        return;
    }
    for (int i = 0; i < int(list.size()); ++i) {
        QWidget *card = buildCard(i);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
}

QWidget *SmsTemplatesSection::buildCard(int index)
{
    const Json &entry = (*m_context.list)[size_t(index)];
    const bool whatsApp = m_context.channel == QLatin1String("whatsapp");
    const QString id = json::text(entry, "id");
    const QString eventId = canonicalEventId(id);

    bool on = false;
    bool switchable = false;
    QString switchText;
    bool pairLink = false;
    QString text;
    if (!whatsApp) {
        on = smsTemplatesSmsOn(entry);
        switchable = m_context.smsEnabled;
        switchText = on ? QStringLiteral("SMS Gönderimi Açık") : QStringLiteral("SMS Gönderimi Kapalı");
        text = smsTemplatesIsSet(entry, "sms_template") ? json::text(entry, "sms_template")
                                                        : json::text(entry, "template");
    } else {
        on = entry.value("whatsapp_enabled", Json()) == true;
        const bool supported = smsTemplatesWhatsAppSwitchable(eventId);
        switchable = m_context.whatsAppConnected && supported;
        if (!supported) {
            switchText = QStringLiteral("Bu işlem için desteklenmiyor");
        } else if (m_context.whatsAppConnected) {
            switchText = on ? QStringLiteral("WhatsApp Bildirimi Açık")
                            : QStringLiteral("WhatsApp Bildirimi Kapalı");
        } else {
            switchText = QStringLiteral("WhatsApp Bağlantısı Gerekli (Bağla)");
            pairLink = true;
        }
        text = json::text(entry, "whatsapp_template");
        if (text.isEmpty())
            text = builtInWhatsappTemplate(id).value_or(
                    builtInWhatsappTemplate(eventId).value_or(QString()));
    }
    const bool active = whatsApp ? (m_context.whatsAppConnected && on) : on;

    auto *card = new QFrame(m_holder);
    card->setObjectName(QStringLiteral("smsTemplateCard"));
    card->setProperty("active", active);
    card->setStyleSheet(QStringLiteral("QFrame#smsTemplateCard { background: %1; border: 1px solid "
                                       "%2; border-radius: 14px; }")
                                .arg((active ? AppColors::surface : AppColors::pageBackground).name(),
                                     (active ? AppColors::withOpacity(AppColors::primary, 0.35)
                                             : AppColors::border)
                                             .name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout();
    top->setSpacing(8);
    auto *name = KitText::label(json::text(entry, "name"),
                                KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                active ? AppColors::ink : AppColors::muted,
                                card);
    name->setObjectName(QStringLiteral("smsTemplateName"));
    top->addWidget(name);
    top->addWidget(new KorvaneStatusBadge(whatsApp ? QStringLiteral("WhatsApp") : QStringLiteral("SMS"),
                                          whatsApp ? AppColors::primary : AppColors::info,
                                          card));
    top->addStretch(1);
    auto *edit = new QPushButton(card);
    edit->setObjectName(QStringLiteral("smsTemplateEdit"));
    edit->setProperty("kind", "text");
    edit->setIcon(KitIcon::icon(QStringLiteral("edit"), AppColors::primary, 18));
    edit->setToolTip(whatsApp ? QStringLiteral("WhatsApp mesaj metnini düzenle")
                              : QStringLiteral("SMS metnini düzenle"));
    top->addWidget(edit);
    column->addLayout(top);

    auto *body = KitText::label(text, KitText::font(AppTextStyle::bodySmall),
                                active ? AppColors::ink : AppColors::hint, card);
    body->setObjectName(QStringLiteral("smsTemplateText"));
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    // Long WhatsApp texts show their first lines; the editor shows them whole.
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * 4 + 4);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(body);

    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(8);
    auto *toggle = new KorvaneSwitch(card);
    toggle->setObjectName(QStringLiteral("smsTemplateSwitch"));
    toggle->setChecked(on);
    toggle->setEnabled(switchable);
    bottom->addWidget(toggle);
    auto *switchLabel = KitText::label(QString(), KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                       on && switchable ? AppColors::primary : AppColors::muted, card);
    switchLabel->setObjectName(QStringLiteral("smsTemplateSwitchLabel"));
    if (pairLink) {
        switchLabel->setTextFormat(Qt::RichText);
        switchLabel->setText(QStringLiteral("<a href=\"pair\" style=\"color:%1;\">%2</a>")
                                     .arg(AppColors::warning.name(), switchText.toHtmlEscaped()));
        switchLabel->setCursor(Qt::PointingHandCursor);
        connect(switchLabel, &QLabel::linkActivated, this, [this] {
            if (m_context.pair)
                m_context.pair();
        });
    } else {
        switchLabel->setTextFormat(Qt::PlainText);
        switchLabel->setText(switchText);
    }
    switchLabel->setProperty("plainText", switchText);
    bottom->addWidget(switchLabel);
    bottom->addStretch(1);
    auto *trigger = KitText::label(triggerLabel(eventId), KitText::font(AppTextStyle::bodySmall),
                                   AppColors::muted, card);
    trigger->setObjectName(QStringLiteral("smsTemplateTrigger"));
    bottom->addWidget(trigger);
    if (smsTemplatesDeletable(id)) {
        auto *remove = new QPushButton(QStringLiteral("Sil"), card);
        remove->setObjectName(QStringLiteral("smsTemplateDelete"));
        remove->setProperty("kind", "text");
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(AppColors::error.name()));
        bottom->addWidget(remove);
        connect(remove, &QPushButton::clicked, this, [this, index] {
            Json &list = *m_context.list;
            if (index < int(list.size()))
                list.erase(list.begin() + index);
            if (m_context.changed)
                m_context.changed();
        });
    }
    column->addLayout(bottom);

    connect(edit, &QPushButton::clicked, this, [this, index] {
        if (m_context.edit)
            m_context.edit(index);
    });
    connect(toggle, &KorvaneSwitch::toggled, this, [this, index, whatsApp](bool value) {
        Json &list = *m_context.list;
        if (index >= int(list.size()))
            return;
        Json &target = list[size_t(index)];
        if (whatsApp) {
            target["whatsapp_enabled"] = value;
        } else {
            target["sms_enabled"] = value;
            target["enabled"] = value;
        }
        if (m_context.changed)
            m_context.changed();
    });
    return card;
}

KorvaneSwitch *SmsTemplatesSection::cardSwitch(int index) const
{
    return m_cards.value(index) ? m_cards[index]->findChild<KorvaneSwitch *>(
                                          QStringLiteral("smsTemplateSwitch"))
                                : nullptr;
}

QLabel *SmsTemplatesSection::cardSwitchLabel(int index) const
{
    return m_cards.value(index) ? m_cards[index]->findChild<QLabel *>(
                                          QStringLiteral("smsTemplateSwitchLabel"))
                                : nullptr;
}

QPushButton *SmsTemplatesSection::cardEditButton(int index) const
{
    return m_cards.value(index) ? m_cards[index]->findChild<QPushButton *>(
                                          QStringLiteral("smsTemplateEdit"))
                                : nullptr;
}

QPushButton *SmsTemplatesSection::cardDeleteButton(int index) const
{
    return m_cards.value(index) ? m_cards[index]->findChild<QPushButton *>(
                                          QStringLiteral("smsTemplateDelete"))
                                : nullptr;
}

bool SmsTemplatesSection::cardActive(int index) const
{
    return m_cards.value(index) && m_cards[index]->property("active").toBool();
}

} // namespace korvane
