/*
 * Checks the notification events and the reading of stored message templates. One part pins how
 * short and full event ids map to each other and what the lookups give for them. The other feeds
 * stored JSON to parseFlexibleSmsTemplates and compares the entries with defaultTemplateEntries:
 * unusable text gives the defaults whole, while a usable list is completed entry by entry. The
 * tests share only a constant list of ids and a helper that pulls the ids out in order.
 */
#include "domain/notifications/message_templates.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

QStringList messageTemplatesIds(const Json &entries)
{
    QStringList ids;
    for (const Json &entry : entries)
        ids << json::text(entry, "id");
    return ids;
}

// Both the ids and their order count, since the expected result below appends the missing ones in
// this order.
const QStringList kDefaultIds { "sale", "debt", "collection", "order", "order_preparing", "order_ready",
                                "order_delivered", "order_cancelled", "balance_reminder",
                                "hazelnut_escrow_created", "hazelnut_price_cut" };

TEST(MessageTemplates, EventIdsAliasesAndLabels)
{
    EXPECT_EQ(notificationTemplateEvents().size(), 12u);
    EXPECT_EQ(canonicalEventId(QStringLiteral("sale")), QStringLiteral("sale_created"));
    EXPECT_EQ(canonicalEventId(QStringLiteral("collection")), QStringLiteral("collection_recorded"));
    EXPECT_EQ(canonicalEventId(QStringLiteral("order_ready")), QStringLiteral("order_ready"));
    EXPECT_EQ(canonicalEventId(QStringLiteral("başka")), QStringLiteral("başka"));
    EXPECT_EQ(shortEventId(QStringLiteral("order_created")), QStringLiteral("order"));
    EXPECT_EQ(shortEventId(QStringLiteral("order_ready")), std::nullopt);
    EXPECT_EQ(triggerLabel(QStringLiteral("debt_created")), QStringLiteral("Vadeli işlem oluşturulduğunda"));
    EXPECT_EQ(triggerLabel(QStringLiteral("order_shipped")), QStringLiteral("İşlem gerçekleştiğinde"));
    // triggerLabel gives the short id "sale" the same general text as order_shipped, whereas the
    // built-in WhatsApp text below is the same for the short and the full id.
    EXPECT_EQ(triggerLabel(QStringLiteral("sale")), QStringLiteral("İşlem gerçekleştiğinde"));
    EXPECT_EQ(builtInWhatsappTemplate(QStringLiteral("sale")),
              builtInWhatsappTemplate(QStringLiteral("sale_created")));
    EXPECT_EQ(smsFallbackTemplate(QStringLiteral("sale")), std::nullopt);
    EXPECT_EQ(toText(NotificationTemplateChannel::whatsapp), QStringLiteral("NotificationTemplateChannel.whatsapp"));
    // The cook is two pictures: no joiner between the man and the pan.
    EXPECT_TRUE(builtInWhatsappTemplate(QStringLiteral("order_preparing"))
                        ->startsWith(QString::fromUcs4(U"\U0001F468\U0001F373 *")));
}

TEST(MessageTemplates, ScreenReaderFallsBackToTheDefaults)
{
    // In order: nothing stored, a blank, an object instead of a list, broken JSON, and a list with
    // one item that isn't an object. The last shows that a single bad item costs the whole list,
    // the "sale" entry included.
    const std::optional<QString> unusable[] = {
        std::nullopt, QStringLiteral(" "), QStringLiteral("{\"id\":\"sale\"}"), QStringLiteral("[{"),
        QStringLiteral("[{\"id\":\"sale\"},3]"),
    };
    for (const std::optional<QString> &stored : unusable)
        EXPECT_EQ(parseFlexibleSmsTemplates(stored), defaultTemplateEntries()) << stored.value_or("null");
}

TEST(MessageTemplates, ScreenReaderCompletesStoredEntries)
{
    const QString stored = QStringLiteral(
            R"([{"id":"sale","name":"Kısa","template":"Satış {amount}","enabled":true,"extra":1},)"
            R"({"id":"discount","template":"x","enabled":true},)"
            R"({"id":"debt","sms_template":"Borç","whatsapp_template":"🧾 *Satış Bilgilendirmesi* eski","sms_enabled":false},)"
            R"({"id":"sale_created","template":"Uzun","whatsapp_template":"Kendi metnim","enabled":false},)"
            R"({"id":"custom","template":"Özel","whatsapp_template":"Merhaba eski"}])");
    const Json entries = parseFlexibleSmsTemplates(stored);
    // The "discount" entry is dropped, while "sale" and "sale_created" both stay although they
    // name the same event. The nine default ids that weren't stored follow, which makes 13
    // entries.
    QStringList expectedIds { "sale", "debt", "sale_created", "custom" };
    for (const QString &id : kDefaultIds) {
        if (!expectedIds.contains(id))
            expectedIds << id;
    }
    EXPECT_EQ(messageTemplatesIds(entries), expectedIds);

    // A stored entry keeps its keys in their order and gets the missing ones appended.
    Json sale = Json::parse(std::string(
            R"({"id":"sale","name":"Kısa","template":"Satış {amount}","enabled":true,"extra":1,)"
            R"("sms_enabled":true,"sms_template":"Satış {amount}","whatsapp_enabled":false})"));
    sale["whatsapp_template"] = defaultTemplateEntries()[0]["whatsapp_template"];
    EXPECT_EQ(json::dump(entries[0]), json::dump(sale));
    const Json &debt = entries[1];
    EXPECT_EQ(debt["enabled"], false);
    EXPECT_EQ(debt["whatsapp_enabled"], false);
    // The stored text, which speaks of a sale inside the debt entry, gives way to the default for
    // debt.
    EXPECT_EQ(debt["whatsapp_template"], defaultTemplateEntries()[1]["whatsapp_template"]);
    const Json &own = entries[2];
    EXPECT_EQ(own["sms_enabled"], false);
    EXPECT_EQ(own["whatsapp_enabled"], true);
    EXPECT_EQ(own["whatsapp_template"], "Kendi metnim");
    const Json &custom = entries[3];
    // "custom" isn't among the default ids, and the stored "Merhaba eski" is replaced by the
    // entry's own template text.
    EXPECT_EQ(custom["whatsapp_template"], "Özel");
    EXPECT_EQ(custom["sms_enabled"], false);
}

} // namespace
} // namespace korvane
