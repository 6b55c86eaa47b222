#include "domain/notifications/message_templates.h"

#include <QHash>

namespace korvane {

QString toText(NotificationTemplateChannel channel)
{
    return channel == NotificationTemplateChannel::sms
            ? QStringLiteral("NotificationTemplateChannel.sms")
            : QStringLiteral("NotificationTemplateChannel.whatsapp");
}

const std::vector<NotificationTemplateEvent> &notificationTemplateEvents()
{
    static const std::vector<NotificationTemplateEvent> events {
        { "sale_created", "sale", "Satış tamamlandığında", "Satış Tamamlandığında", true },
        { "debt_created", "debt", "Vadeli işlem oluşturulduğunda", "Borç Eklendiğinde", true },
        { "collection_recorded", "collection", "Tahsilat kaydedildiğinde", "Tahsilat Yapıldığında",
          true },
        { "order_created", "order", "Sipariş alındığında", "Sipariş Alındığında", true },
        { "order_preparing", nullptr, "Sipariş hazırlanmaya başladığında",
          "Sipariş Hazırlanmaya Başladığında", true },
        { "order_ready", nullptr, "Sipariş hazır olduğunda", "Sipariş Hazırlandığında", true },
        { "order_shipped", nullptr, nullptr, nullptr, false },
        { "order_delivered", nullptr, "Sipariş teslim edildiğinde", "Sipariş Teslim Edildiğinde",
          true },
        { "order_cancelled", nullptr, "Sipariş iptal edildiğinde", "Sipariş İptal Edildiğinde",
          true },
        { "balance_reminder", nullptr, "Bakiye hatırlatması gönderildiğinde",
          "Bakiye Hatırlatması Gönderildiğinde", true },
        { "hazelnut_escrow_created", nullptr, "Emanet fındık alındığında",
          "Emanet Fındık Alındığında", false },
        { "hazelnut_price_cut", nullptr, "Emanet fındık fiyatı kesildiğinde",
          "Emanet Fındık Fiyatı Kesildiğinde", false },
    };
    return events;
}

const NotificationTemplateEvent *findNotificationTemplateEvent(const QString &eventId)
{
    for (const NotificationTemplateEvent &event : notificationTemplateEvents()) {
        if (eventId == QLatin1String(event.eventId))
            return &event;
    }
    return nullptr;
}

std::optional<QString> shortEventId(const QString &eventId)
{
    const NotificationTemplateEvent *event = findNotificationTemplateEvent(eventId);
    if (!event || !event->shortId)
        return std::nullopt;
    return QString::fromUtf8(event->shortId);
}

QString canonicalEventId(const QString &id)
{
    for (const NotificationTemplateEvent &event : notificationTemplateEvents()) {
        if (event.shortId && id == QLatin1String(event.shortId))
            return QString::fromUtf8(event.eventId);
    }
    return id;
}

QString triggerLabel(const QString &eventId)
{
    const NotificationTemplateEvent *event = findNotificationTemplateEvent(eventId);
    if (!event || !event->triggerLabel)
        return QStringLiteral("İşlem gerçekleştiğinde");
    return QString::fromUtf8(event->triggerLabel);
}

namespace {

// The texts are copied character for character, emoji and variation selectors included: shops
// compare the messages their customers receive with these. The cook of order_preparing is the
// man and the cooking pan without a joiner, so it shows as two pictures.
const QHash<QString, QString> &messageTemplatesWhatsapp()
{
    static const QHash<QString, QString> texts {
        { "sale_created", QStringLiteral("🧾 *Alışveriş Fişi*\n\nSayın *{customer}*,\nAlışverişiniz başarıyla tamamlanmıştır.\n\n▫️ *Fiş No:* #{id}\n▫️ *Tarih:* {date}\n\n🛍️ *Satın Alınan Ürünler:*\n{items}{discount_line}\n\n▫️ *Ödenen:* *{paid}*\n▫️ *Toplam Tutar:* *{amount}*{note_line}\n\nBizi tercih ettiğiniz için teşekkür eder, iyi günlerde kullanmanızı dileriz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "debt_created", QStringLiteral("📋 *Cari Hesap Bilgilendirmesi*\n\nSayın *{customer}*,\n#{id} numaralı vadeli işleminiz cari hesabınıza işlenmiştir.\n\n▫️ *İşlem Tutarı:* {amount}\n▫️ *Eklenen Borç:* *{debt}*\n▫️ *Güncel Toplam Bakiyeniz:* *{balance}*{note_line}\n\nDetaylı hesap ekstresi ve mutabakat için bizimle iletişime geçebilirsiniz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "collection_recorded", QStringLiteral("✅ *Tahsilat Makbuzu*\n\nSayın *{customer}*,\nYapmış olduğunuz ödeme başarıyla tahsil edilmiş ve hesabınıza işlenmiştir.\n\n▫️ *Makbuz No:* #{id}\n▫️ *Tahsil Edilen:* *{amount}*\n▫️ *Kalan Bakiyeniz:* *{debt}*\n📅 *Tarih:* {date}\n\nÖdemeniz için teşekkür ederiz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_created", QStringLiteral("🛎️ *Siparişiniz Alındı*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz başarıyla alınmış ve sıraya eklenmiştir.\n\n📦 *Sipariş İçeriği:*\n{items}{discount_line}\n\n▫️ *Toplam Tutar:* *{amount}*\n▫️ *Ödenen:* *{paid}*\n▫️ *Kalan Tutar:* *{debt}*\n▫️ *Ödeme Durumu:* *{payment_status}*{note_line}\n📅 *Tarih:* {date}\n\nSiparişiniz hazırlanmaya başladığında tekrar bilgilendirileceksiniz.\nBizi tercih ettiğiniz için teşekkür ederiz!\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_preparing", QStringLiteral("👨🍳 *Siparişiniz Hazırlanıyor*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz şu anda özenle hazırlanmaktadır.{note_line}\n\nEn kısa sürede tamamlanıp hazır hale getirilecektir.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_ready", QStringLiteral("🎉 *Siparişiniz Hazır!*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz hazır durumdadır.\n\n▫️ *Sipariş No:* #{id}\n▫️ *Toplam Tutar:* *{amount}*\n▫️ *Ödenen:* *{paid}*\n▫️ *Kalan Tutar:* *{debt}*\n▫️ *Ödeme Durumu:* *{payment_status}*{note_line}\n\nİşletmemizden teslim alabilirsiniz. Afiyet olsun, iyi günlerde kullanın!\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_shipped", QStringLiteral("🛵 *Siparişiniz Yola Çıktı*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz kuryeye teslim edilmiş olup yola çıkmıştır.\n\n▫️ *Sipariş No:* #{id}\n▫️ *Toplam Tutar:* *{amount}*\n▫️ *Ödenen:* *{paid}*\n▫️ *Kalan Tutar:* *{debt}*\n▫️ *Ödeme Durumu:* *{payment_status}*{note_line}\n\nEn kısa sürede adresinize ulaştırılacaktır.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_delivered", QStringLiteral("✨ *Sipariş Teslim Edildi*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz teslim edilmiştir.\n\n📦 *Sipariş İçeriği:*\n{items}{discount_line}\n\n▫️ *Toplam Tutar:* *{amount}*\n▫️ *Ödenen:* *{paid}*\n▫️ *Kalan Tutar:* *{debt}*\n▫️ *Ödeme Durumu:* *{payment_status}*{note_line}\n📅 *Tarih:* {date}\n\nBizi tercih ettiğiniz için teşekkür ederiz. Tekrar görüşmek dileğiyle!\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "order_cancelled", QStringLiteral("❌ *Sipariş İptal Bildirimi*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz iptal edilmiştir.{note_line}\n\nHerhangi bir sorunuz veya ayrıntılı bilgi için bizimle iletişime geçebilirsiniz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "balance_reminder", QStringLiteral("🔔 *Bakiye Hatırlatması*\n\nSayın *{customer}*,\nİşletmemizdeki cari hesabınızın güncel durum özeti aşağıdadır:\n\n▫️ *Güncel Vadeli Bakiye:* *{balance}*\n📅 *Tarih:* {date}\n\nÖdeme ve mutabakat işlemleriniz için işletmemizle iletişime geçebilirsiniz.\nSağlıklı ve bereketli günler dileriz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "hazelnut_escrow_created", QStringLiteral("🌰 *Emanet Fındık Giriş Makbuzu*\n\nSayın *{customer}*,\nEmanet fındığınız teslim alınmış ve depomuza kaydedilmiştir.\n\n▫️ *Makbuz No:* #{receipt_no}\n▫️ *Çuval Sayısı:* {sacks} Adet\n▫️ *Brüt Ağırlık:* {gross_kg} kg\n▫️ *Dara:* {tare_kg} kg\n▫️ *Net Ağırlık:* *{net_kg} kg*\n▫️ *Randıman:* *{rendiment}*\n▫️ *Depo:* {warehouse}\n▫️ *Toplam Emanet Bakiyeniz:* *{total_escrow_kg} kg*{note_line}\n📅 *Tarih:* {date}\n\nEmanetiniz güvencemiz altındadır.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
        { "hazelnut_price_cut", QStringLiteral("🧾 *Emanet Fındık Fiyat Kesim Fişi*\n\nSayın *{customer}*,\nEmanet fındığınız için fiyat kesim işlemi başarıyla tamamlanmıştır.\n\n▫️ *Kesilen Miktar:* *{cut_kg} kg*\n▫️ *Randıman:* {rendiment}\n▫️ *50 Randıman Baz Fiyatı:* {base_price}\n▫️ *Net Birim Fiyat:* *{effective_price}*\n▫️ *Toplam Tutar:* *{total_amount}*\n▫️ *İşlem / Ödeme Şekli:* *{settlement_type}*\n▫️ *Kalan Emanet Bakiyeniz:* *{remaining_escrow_kg} kg*{note_line}\n📅 *Tarih:* {date}\n\nHayırlı ve bereketli kazançlar dileriz.\n*{business}*\n\nℹ️ _Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen numaramızı rehberinize kaydediniz._") },
    };
    return texts;
}

// Two of these are written without Turkish letters, as shops have always received them.
const QHash<QString, QString> &messageTemplatesSmsFallback()
{
    static const QHash<QString, QString> texts {
        { "sale_created", QStringLiteral("Merhaba {customer}, {amount} tutarındaki alışverişiniz kaydedilmiştir. {business}") },
        { "debt_created", QStringLiteral("Merhaba {customer}, hesabınıza {debt} tutarında vadeli işlem kaydedilmiştir. Güncel bakiyeniz: {balance}.{sms_note_line} {business}") },
        { "collection_recorded", QStringLiteral("Merhaba {customer}, {amount} tutarındaki ödemeniz alınmıştır. Kalan bakiye: {debt}. {business}") },
        { "order_created", QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz alınmıştır. Tutar: {amount}. {business}") },
        { "order_preparing", QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz hazırlanıyor. {business}") },
        { "order_ready", QStringLiteral("Merhaba {customer}, {id} numarali siparisiniz hazir, teslim alabilirsiniz. {business}") },
        { "order_shipped", QStringLiteral("Merhaba {customer}, {id} numarali siparisiniz yola cikmistir. {business}") },
        { "order_delivered", QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz teslim edilmiştir. {business}") },
        { "order_cancelled", QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz iptal edildi. {business}") },
        { "balance_reminder", QStringLiteral("Merhaba {customer}, hesabınızdaki güncel vadeli bakiye {balance}. Ödeme bilgisi için işletmemizle iletişime geçebilirsiniz. {business}") },
        { "hazelnut_escrow_created", QStringLiteral("Merhaba {customer}, {receipt_no} fişle {net_kg} kg ({rendiment} randıman) emanet fındığınız teslim alındı. Toplam emanet: {total_escrow_kg} kg. {business}") },
        { "hazelnut_price_cut", QStringLiteral("Merhaba {customer}, {cut_kg} kg fındık {effective_price} fiyattan kesildi. Tutar: {total_amount}. İşlem: {settlement_type}. Kalan: {remaining_escrow_kg} kg. {business}") },
    };
    return texts;
}

struct MessageTemplatesDefault
{
    const char *id;
    QString name;
    QString sms;
};

const std::vector<MessageTemplatesDefault> &messageTemplatesDefaults()
{
    static const std::vector<MessageTemplatesDefault> entries {
        { "sale", QStringLiteral("Satış Onayı"), QStringLiteral("Merhaba {customer}, {id} numaralı satış işleminiz tamamlandı. Toplam: {amount}. {business}") },
        { "debt", QStringLiteral("Vadeli Bakiye Kaydı"), QStringLiteral("Merhaba {customer}, {id} numaralı işlem sonrası vadeli tutarınız {debt}, güncel bakiyeniz {balance}.{sms_note_line} {business}") },
        { "collection", QStringLiteral("Ödeme Alındı"), QStringLiteral("Merhaba {customer}, {amount} tutarındaki ödemeniz alındı. Kalan bakiyeniz {debt}. {business}") },
        { "order", QStringLiteral("Sipariş Alındı"), QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz alındı. Toplam: {amount}. {business}") },
        { "order_preparing", QStringLiteral("Sipariş Hazırlanıyor"), QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz hazırlanıyor. {business}") },
        { "order_ready", QStringLiteral("Sipariş Hazır"), QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz hazır. Teslim alabilirsiniz. {business}") },
        { "order_delivered", QStringLiteral("Sipariş Teslim Edildi"), QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz teslim edildi. Bizi tercih ettiğiniz için teşekkür ederiz. {business}") },
        { "order_cancelled", QStringLiteral("Sipariş İptal Edildi"), QStringLiteral("Merhaba {customer}, {id} numaralı siparişiniz iptal edildi. Ayrıntılı bilgi için işletmemizle iletişime geçebilirsiniz. {business}") },
        { "balance_reminder", QStringLiteral("Bakiye Hatırlatması"), QStringLiteral("Merhaba {customer}, hesabınızdaki güncel vadeli bakiye {balance}. Ödeme bilgisi için işletmemizle iletişime geçebilirsiniz. {business}") },
        { "hazelnut_escrow_created", QStringLiteral("Emanet Fındık Alındığında"), QStringLiteral("Merhaba {customer}, {receipt_no} fişle {net_kg} kg ({rendiment} randıman) emanet fındığınız teslim alındı. Toplam emanet: {total_escrow_kg} kg. {business}") },
        { "hazelnut_price_cut", QStringLiteral("Emanet Fındık Fiyatı Kesildiğinde"), QStringLiteral("Merhaba {customer}, {cut_kg} kg fındık {effective_price} fiyattan kesildi. Tutar: {total_amount}. İşlem: {settlement_type}. Kalan: {remaining_escrow_kg} kg. {business}") },
    };
    return entries;
}

} // namespace

std::optional<QString> builtInWhatsappTemplate(const QString &id)
{
    const auto it = messageTemplatesWhatsapp().constFind(canonicalEventId(id));
    if (it == messageTemplatesWhatsapp().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> smsFallbackTemplate(const QString &eventId)
{
    const auto it = messageTemplatesSmsFallback().constFind(eventId);
    if (it == messageTemplatesSmsFallback().constEnd())
        return std::nullopt;
    return *it;
}

Json defaultTemplateEntries()
{
    Json entries = Json::array();
    for (const MessageTemplatesDefault &entry : messageTemplatesDefaults()) {
        Json object = Json::object();
        object["id"] = entry.id;
        object["name"] = entry.name;
        object["template"] = entry.sms;
        object["sms_template"] = entry.sms;
        object["whatsapp_template"] = builtInWhatsappTemplate(QString::fromUtf8(entry.id)).value();
        object["enabled"] = true;
        object["sms_enabled"] = true;
        object["whatsapp_enabled"] = true;
        entries.push_back(std::move(object));
    }
    return entries;
}

namespace {

bool messageTemplatesIsSet(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && !it->is_null();
}

bool messageTemplatesIsTrue(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// `sms_template`, or `template` where that is not set, as text.
QString messageTemplatesSmsText(const Json &entry)
{
    return json::text(entry, messageTemplatesIsSet(entry, "sms_template") ? "sms_template"
                                                                          : "template");
}

// The first lines of WhatsApp texts that older versions stored and no longer send.
bool messageTemplatesIsStaleWhatsapp(const Json &entry)
{
    const QString whatsapp = json::text(entry, "whatsapp_template").trimmed();
    return whatsapp.isEmpty() || whatsapp == messageTemplatesSmsText(entry).trimmed()
            || whatsapp.startsWith(QStringLiteral("Merhaba "))
            || whatsapp.startsWith(QStringLiteral("🧾 *Satış Bilgilendirmesi*"))
            || whatsapp.startsWith(QStringLiteral(
                    "🛎️ *Siparişiniz Alındı*\n\nSayın *{customer}*,\n#{id} numaralı siparişiniz "
                    "onaylanmış"));
}

} // namespace

Json parseFlexibleSmsTemplates(const std::optional<QString> &stored)
{
    Json defaults = defaultTemplateEntries();
    if (!stored || stored->trimmed().isEmpty())
        return defaults;
    const std::optional<Json> decoded = json::parse(stored->toUtf8());
    if (!decoded || !decoded->is_array())
        return defaults;
    for (const Json &element : *decoded) {
        if (!element.is_object())
            return defaults;
    }

    Json entries = Json::array();
    for (const Json &element : *decoded) {
        const QString id = json::text(element, "id");
        if (id == QLatin1String("discount") || id == QLatin1String("discount_applied"))
            continue;
        entries.push_back(element);
    }
    for (Json &entry : entries) {
        if (!messageTemplatesIsSet(entry, "sms_enabled"))
            entry["sms_enabled"] = messageTemplatesIsTrue(entry, "enabled");
        entry["enabled"] = messageTemplatesIsTrue(entry, "sms_enabled");
        if (!messageTemplatesIsSet(entry, "sms_template")) {
            const auto it = entry.find("template");
            entry["sms_template"] = it == entry.end() ? Json() : *it;
        }
        const bool stale = messageTemplatesIsStaleWhatsapp(entry);
        if (!messageTemplatesIsSet(entry, "whatsapp_enabled"))
            entry["whatsapp_enabled"] = !stale;
        if (stale) {
            const auto id = entry.find("id");
            const Json *fallback = nullptr;
            for (const Json &candidate : defaults) {
                if (id != entry.end() && candidate["id"] == *id)
                    fallback = &candidate["whatsapp_template"];
            }
            const auto plain = entry.find("template");
            entry["whatsapp_template"]
                    = fallback ? *fallback : (plain == entry.end() ? Json() : Json(*plain));
        }
    }
    for (const Json &candidate : defaults) {
        const bool present = std::any_of(entries.begin(), entries.end(), [&](const Json &entry) {
            const auto id = entry.find("id");
            return id != entry.end() && *id == candidate["id"];
        });
        if (!present)
            entries.push_back(candidate);
    }
    return entries;
}

QString encodeTemplateEntries(const Json &entries)
{
    return QString::fromStdString(json::dump(entries));
}

} // namespace korvane
