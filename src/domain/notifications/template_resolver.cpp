/*
 * Chooses the message text for an event on SMS or WhatsApp and fills its {tokens} with prepared
 * variables. The stored setting is a JSON list of entries; the first entry matching the event id
 * or its short alias decides whether the channel sends and whether its own text or a built-in one
 * is used. The chosen text then goes through a single pass that replaces tokens by channel. An
 * empty optional at any stage means that nothing is to be sent, and it travels unchanged to the
 * caller.
 */
#include "domain/notifications/template_resolver.h"

namespace korvane {
namespace {

const QString &templateResolverMessagePrefix()
{
    static const QString prefix = QStringLiteral("Merhaba ");
    return prefix;
}

// A key holding null counts as missing, so an entry with "sms_template": null falls back to its
// "template" value.
bool templateResolverIsSet(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && !it->is_null();
}

// The first matching entry's text, an empty optional where that entry sends nothing; the outer
// optional is empty when no entry names the event.
std::optional<std::optional<QString>> templateResolverFromEntry(const Json &entry,
                                                                const QStringList &candidates,
                                                                NotificationTemplateChannel channel)
{
    const QString id = json::text(entry, "id");
    // Looks for a built-in text under the entry's id, then the event id, then the alias. Without
    // an alias, candidates.value(1) is an empty string and is skipped.
    const auto fallbackOf = [&](auto builtIn) -> std::optional<QString> {
        for (const QString &key : { id, candidates.value(0), candidates.value(1) }) {
            if (key.isEmpty())
                continue;
            if (std::optional<QString> text = builtIn(key))
                return text;
        }
        return std::nullopt;
    };
    const char *smsKey = templateResolverIsSet(entry, "sms_template") ? "sms_template" : "template";

    if (channel == NotificationTemplateChannel::sms) {
        // SMS is opt-in: a missing or non-boolean switch means off. A set sms_enabled hides
        // enabled completely, so the string "true" there turns SMS off even when enabled is true.
        const auto enabled = entry.find(templateResolverIsSet(entry, "sms_enabled") ? "sms_enabled"
                                                                                   : "enabled");
        // Returning a typed empty optional, not std::nullopt, fills the outer optional and so
        // records a decision to send nothing.
        if (enabled == entry.end() || !enabled->is_boolean() || !enabled->get<bool>())
            return std::optional<QString>();
        const QString text = json::text(entry, smsKey);
        if (!text.trimmed().isEmpty())
            return std::optional<QString>(text);
        return fallbackOf([](const QString &key) { return smsFallbackTemplate(key); });
    }

    std::optional<QString> own;
    if (templateResolverIsSet(entry, "whatsapp_template")) {
        const QString whatsapp = json::text(entry, "whatsapp_template").trimmed();
        // A WhatsApp text counts as the entry's own only if it differs from the SMS text and does
        // not start with either of these standard openings. Otherwise it is ignored and the
        // built-in text may take its place.
        if (!whatsapp.isEmpty() && whatsapp != json::text(entry, smsKey).trimmed()
            && !whatsapp.startsWith(templateResolverMessagePrefix())
            && !whatsapp.startsWith(QStringLiteral("Sayın {customer}, {id} numaralı")))
            own = whatsapp;
    }
    const auto enabled = entry.find("whatsapp_enabled");
    // An explicit false silences even an own text. An explicit true without an own text uses the
    // built-in one. With no boolean switch, only an own text is sent.
    const bool switchGiven = enabled != entry.end() && enabled->is_boolean();
    if (switchGiven && !enabled->get<bool>())
        return std::optional<QString>();
    if (own)
        return own;
    if (switchGiven)
        return fallbackOf([](const QString &key) { return builtInWhatsappTemplate(key); });
    return std::optional<QString>();
}

bool templateResolverIsHazelnut(const QString &eventId)
{
    return eventId == QLatin1String("hazelnut_escrow_created")
            || eventId == QLatin1String("hazelnut_price_cut");
}

// What a token stands for on one channel; none when the token stays in the text.
std::optional<QString> templateResolverReplacement(const QString &name,
                                                   const TemplateVariables &variables,
                                                   bool isWhatsApp)
{
    const auto valueOf = [&](const char *key) {
        return variables.value(QString::fromLatin1(key));
    };
    // The channel-specific lines come first because they resolve to empty text when their variable
    // is missing, whereas the general lookup below would leave the token standing.
    if (name == QLatin1String("note_line"))
        return isWhatsApp ? valueOf("note_line") : valueOf("sms_note_line");
    if (name == QLatin1String("discount_line"))
        return isWhatsApp ? valueOf("discount_line") : valueOf("sms_discount_line");
    if (name == QLatin1String("sms_note_line") || name == QLatin1String("sms_discount_line"))
        return isWhatsApp ? QString() : variables.value(name);
    // Other channel-prefixed names, such as {sms_items}, are not meant as tokens and stay in the
    // text; {items} picks the right form instead.
    if (name.startsWith(QLatin1String("whatsapp_")) || name.startsWith(QLatin1String("sms_")))
        return std::nullopt;
    const auto it = variables.constFind(name);
    if (it == variables.constEnd())
        return std::nullopt;
    if (name == QLatin1String("items")) {
        const auto form = variables.constFind(isWhatsApp ? QStringLiteral("whatsapp_items")
                                                         : QStringLiteral("sms_items"));
        return form != variables.constEnd() ? *form : *it;
    }
    return *it;
}

} // namespace

std::optional<QString> TemplateResolver::findTemplate(const QString &eventId,
                                                      const std::optional<QString> &stored,
                                                      NotificationTemplateChannel channel)
{
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Json> list = json::parse(stored->toUtf8());
    if (!list || !list->is_array())
        return std::nullopt;
    QStringList candidates { eventId };
    if (const std::optional<QString> alias = shortEventId(eventId))
        candidates << *alias;
    for (const Json &entry : *list) {
        // List order decides, not the kind of match: an earlier entry under the alias beats a
        // later one under the full event id, and later duplicates are not read.
        if (!entry.is_object() || !templateResolverIsSet(entry, "id")
            || !candidates.contains(json::text(entry, "id")))
            continue;
        if (std::optional<std::optional<QString>> decided
            = templateResolverFromEntry(entry, candidates, channel))
            return *decided;
        return std::nullopt;
    }
    // Reached only when the list is valid and has no entry for the event. The two hazelnut events
    // then still send their built-in text, for example with "[]", but not when the setting is
    // blank or unreadable.
    if (templateResolverIsHazelnut(eventId))
        return channel == NotificationTemplateChannel::sms ? smsFallbackTemplate(eventId)
                                                           : builtInWhatsappTemplate(eventId);
    return std::nullopt;
}

QString TemplateResolver::fillTokens(const QString &text,
                                     const TemplateVariables &variables,
                                     bool isWhatsApp)
{
    QString filled;
    filled.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            filled += QStringView(text).mid(at);
            break;
        }
        filled += QStringView(text).mid(at, open - at);
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        const qsizetype nextOpen = text.indexOf(QLatin1Char('{'), open + 1);
        // A brace with no partner, or with another opening brace before its close, is copied as
        // plain text and the scan resumes one character later. In "{a{id}" the first brace and the
        // "a" survive and {id} is still replaced.
        if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
            filled += QLatin1Char('{');
            at = open + 1;
            continue;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        if (const std::optional<QString> value
            = templateResolverReplacement(name, variables, isWhatsApp))
            filled += *value;
        else
            filled += QStringView(text).mid(open, close - open + 1);
        // Scanning continues in the template behind the token and never in the inserted value, so
        // a customer name containing "{id}" is printed literally.
        at = close + 1;
    }
    const QString three = QStringLiteral("\n\n\n");
    // Empty lines such as an absent note can leave runs of line breaks. One pass turns four into
    // three, so the loop repeats until at most two remain; inserted values are collapsed as well.
    while (filled.contains(three))
        filled.replace(three, QStringLiteral("\n\n"));
    return filled;
}

std::optional<QString> TemplateResolver::resolve(const QString &eventId,
                                                 const Settings &settings,
                                                 const TemplateVariables &variables) const
{
    if (!settings.smsEnabled)
        return std::nullopt;
    const std::optional<QString> text
            = findTemplate(eventId, settings.smsTemplate, NotificationTemplateChannel::sms);
    if (!text)
        return std::nullopt;
    return fillTokens(*text, variables, false);
}

// Reads the same stored list as SMS but does not consult smsEnabled, so WhatsApp depends on the
// entry's own switch alone.
std::optional<QString> TemplateResolver::resolveWhatsApp(const QString &eventId,
                                                         const Settings &settings,
                                                         const TemplateVariables &variables) const
{
    const std::optional<QString> text
            = findTemplate(eventId, settings.smsTemplate, NotificationTemplateChannel::whatsapp);
    if (!text)
        return std::nullopt;
    return fillTokens(*text, variables, true);
}

std::optional<QString> TemplateResolver::resolveSms(const Settings &settings,
                                                    const TemplateVariables &variables) const
{
    return resolve(QStringLiteral("balance_reminder"), settings, variables);
}

} // namespace korvane
