/*
 * Checks how a stored template list, the shop's settings and a set of variables become the final
 * SMS or WhatsApp text. The golden test runs the events through both channels for each stored
 * shape and compares the transcript with a file; the variables and shapes come from JSON files in
 * the same folder. The later tests need no transcript: they cover the SMS switch and the token
 * rules of fillTokens, whose last argument is true for WhatsApp and false for SMS.
 */
#include "domain/notifications/template_resolver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Ends in a slash, so that a file name can be added directly.
const QString kGoldenDir = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/domain/message_templates/golden/");

Json readGoldenJson(const QString &name)
{
    // Text that doesn't parse comes back as a null Json instead of an exception, and the shapes
    // test stops on that with its is_object check.
    const std::optional<Json> parsed = json::parse(test::readFile(kGoldenDir + name));
    return parsed.value_or(Json());
}

TemplateVariables goldenVariables()
{
    TemplateVariables variables;
    // The object needs a name of its own: before C++23, a temporary made in the loop header would
    // be gone while items() still referred to it.
    const Json stored = readGoldenJson(QStringLiteral("resolver_variables.json"));
    for (const auto &[name, value] : stored.items())
        variables.insert(QString::fromStdString(name), value.get<QString>());
    return variables;
}

Settings shopSettings(std::optional<QString> stored, bool smsEnabled = true)
{
    Settings settings(QStringLiteral("Korvane Market"), QStringLiteral("0212"), QStringLiteral("İstanbul"));
    settings.smsEnabled = smsEnabled;
    settings.smsTemplate = std::move(stored);
    return settings;
}

// Every event on both channels for one stored list, in the golden transcript's form.
QString transcriptOf(const std::optional<QString> &stored)
{
    const TemplateResolver resolver;
    const Settings settings = shopSettings(stored);
    const TemplateVariables variables = goldenVariables();
    QString transcript;
    for (const NotificationTemplateEvent &event : notificationTemplateEvents()) {
        const QString id = QString::fromUtf8(event.eventId);
        const std::optional<QString> sms = resolver.resolve(id, settings, variables);
        const std::optional<QString> whatsapp = resolver.resolveWhatsApp(id, settings, variables);
        // Both values go into one arg call, which fills them in a single pass. With chained calls,
        // the value put in first would itself be searched for placeholders by the next call.
        transcript += QStringLiteral("== %1 sms\n%2\n").arg(id, sms.value_or(QStringLiteral("(none)")));
        transcript += QStringLiteral("== %1 whatsapp\n%2\n")
                              .arg(id, whatsapp.value_or(QStringLiteral("(none)")));
    }
    return transcript;
}

TEST(TemplateResolverGolden, EveryEventOnBothChannelsForEachStoredShape)
{
    const Json shapes = readGoldenJson(QStringLiteral("resolver_shapes.json"));
    // With an empty or unreadable shapes file the loop would otherwise run zero times and the test
    // would pass.
    ASSERT_TRUE(shapes.is_object() && !shapes.empty());
    for (const auto &[name, stored] : shapes.items()) {
        const QString expected = QString::fromUtf8(
                test::readFile(kGoldenDir + QStringLiteral("resolver_%1.txt").arg(QString::fromStdString(name))));
        ASSERT_FALSE(expected.isEmpty()) << name;
        // A JSON null stands for settings with no saved list, which isn't the same as an empty
        // string.
        const std::optional<QString> storedText
                = stored.is_null() ? std::nullopt : std::optional<QString>(stored.get<QString>());
        EXPECT_EQ(transcriptOf(storedText), expected) << name;
    }
}

TEST(TemplateResolverGolden, TheSavedDefaultListIsTheGoldenOne)
{
    const QByteArray expected = test::readFile(kGoldenDir + QStringLiteral("default_entries.json"));
    // The golden file ends in a line break that the encoded text lacks.
    EXPECT_EQ(encodeTemplateEntries(defaultTemplateEntries()).toUtf8() + '\n', expected);
    // The "defaults" shape must be the same text as default_entries.json, so the two golden files
    // can't drift apart.
    EXPECT_EQ(readGoldenJson(QStringLiteral("resolver_shapes.json"))["defaults"].get<QString>().toUtf8()
                      + '\n',
              expected);
}

TEST(TemplateResolver, SmsSwitchedOffSilencesSmsButNotWhatsApp)
{
    const QString stored = encodeTemplateEntries(defaultTemplateEntries());
    const TemplateResolver resolver;
    const Settings off = shopSettings(stored, false);
    for (const NotificationTemplateEvent &event : notificationTemplateEvents()) {
        const QString id = QString::fromUtf8(event.eventId);
        EXPECT_EQ(resolver.resolve(id, off, goldenVariables()), std::nullopt) << id;
        // order_shipped is the one event for which the default list yields no WhatsApp text.
        EXPECT_EQ(resolver.resolveWhatsApp(id, off, goldenVariables()).has_value(),
                  id != QLatin1String("order_shipped"))
                << id;
    }
    EXPECT_EQ(resolver.resolveSms(off, goldenVariables()), std::nullopt);
    // resolveSms, which takes no event id, gives the text of the balance reminder.
    EXPECT_EQ(resolver.resolveSms(shopSettings(stored), goldenVariables()),
              resolver.resolve(QStringLiteral("balance_reminder"), shopSettings(stored),
                               goldenVariables()));
}

TEST(TemplateResolver, FillsTokensPerChannel)
{
    const TemplateVariables lines {
        { QStringLiteral("items"), QStringLiteral("plain") },
        { QStringLiteral("sms_items"), QStringLiteral("sms list") },
        { QStringLiteral("whatsapp_items"), QStringLiteral("wa list") },
        { QStringLiteral("note_line"), QStringLiteral("[wa note]") },
        { QStringLiteral("sms_note_line"), QStringLiteral("[sms note]") },
        { QStringLiteral("discount_line"), QStringLiteral("[wa discount]") },
        { QStringLiteral("sms_discount_line"), QStringLiteral("[sms discount]") },
        { QStringLiteral("customer"), QStringLiteral("Ali") },
        { QStringLiteral("empty"), QString() },
    };
    // Has no sms_ or whatsapp_ forms, which makes both channels fall back to the plain items.
    const TemplateVariables plainItems { { QStringLiteral("items"), QStringLiteral("plain") } };
    struct Case
    {
        const char *name;
        QString text;
        TemplateVariables variables;
        QString sms;
        QString whatsapp;
    };
    // In the last case SMS has no sms_note_line, so the token goes and leaves a\n\nb. WhatsApp
    // gets one break from the template and two from the value before N, and these three become
    // two, so shrinking has to come after filling. An unknown token such as {custmer} stays in the
    // text, while the line tokens are cleared even when they have no variable.
    const Case cases[] = {
        { "items take the channel's form", QStringLiteral("{items}"), lines, QStringLiteral("sms list"),
          QStringLiteral("wa list") },
        { "items without channel forms", QStringLiteral("{items}"), plainItems, QStringLiteral("plain"),
          QStringLiteral("plain") },
        { "lines take the channel's form",
          QStringLiteral("{note_line}|{discount_line}|{sms_note_line}|{sms_discount_line}"), lines,
          QStringLiteral("[sms note]|[sms discount]|[sms note]|[sms discount]"),
          QStringLiteral("[wa note]|[wa discount]||") },
        { "line tokens go even without their variables",
          QStringLiteral("a{note_line}{discount_line}{sms_note_line}{sms_discount_line}b"), plainItems,
          QStringLiteral("ab"), QStringLiteral("ab") },
        { "channel-form names and unknown tokens stay",
          QStringLiteral("{sms_items}{whatsapp_items} {phone} {custmer}"), lines,
          QStringLiteral("{sms_items}{whatsapp_items} {phone} {custmer}"),
          QStringLiteral("{sms_items}{whatsapp_items} {phone} {custmer}") },
        { "an empty value removes its token", QStringLiteral("x{empty}y {customer}"), lines,
          QStringLiteral("xy Ali"), QStringLiteral("xy Ali") },
        { "unbalanced braces", QStringLiteral("{ {customer} {customer"), lines,
          QStringLiteral("{ Ali {customer"), QStringLiteral("{ Ali {customer") },
        { "four and five line breaks shrink to two", QStringLiteral("a\n\n\n\nb{empty}\n\n\n\n\nc"),
          lines, QStringLiteral("a\n\nb\n\nc"), QStringLiteral("a\n\nb\n\nc") },
        { "line breaks brought in by a value shrink too", QStringLiteral("a\n{note_line}\nb"),
          { { QStringLiteral("note_line"), QStringLiteral("\n\nN") } }, QStringLiteral("a\n\nb"),
          QStringLiteral("a\n\nN\nb") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TemplateResolver::fillTokens(c.text, c.variables, false), c.sms) << c.name;
        EXPECT_EQ(TemplateResolver::fillTokens(c.text, c.variables, true), c.whatsapp) << c.name;
    }
}

// A value that has been put in isn't searched for tokens again. If it were, the customer's
// "{amount} {business}" would turn into "50,00 ₺ Dükkan", and sms_note_line, which contains its
// own token, could be filled over and over.
TEST(TemplateResolver, AValueIsNeverReadAsATemplate)
{
    const TemplateVariables variables {
        { QStringLiteral("amount"), QStringLiteral("50,00 ₺") },
        { QStringLiteral("customer"), QStringLiteral("{amount} {business}") },
        { QStringLiteral("business"), QStringLiteral("Dükkan") },
        { QStringLiteral("sms_note_line"), QStringLiteral(" (Not: {amount}{sms_note_line})") },
        { QStringLiteral("note_line"), QStringLiteral("\n_{amount}_") },
    };
    const QString text = QStringLiteral("{customer}: {amount}{note_line} {business}");
    EXPECT_EQ(TemplateResolver::fillTokens(text, variables, false),
              QStringLiteral("{amount} {business}: 50,00 ₺ (Not: {amount}{sms_note_line}) Dükkan"));
    EXPECT_EQ(TemplateResolver::fillTokens(text, variables, true),
              QStringLiteral("{amount} {business}: 50,00 ₺\n_{amount}_ Dükkan"));
}

} // namespace
} // namespace korvane
