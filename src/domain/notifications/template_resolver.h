#pragma once

#include "domain/notifications/message_templates.h"
#include "domain/notifications/notification_services.h"

namespace korvane {

// Chooses an event's template for a channel from the stored list (`Settings.smsTemplate`) and
// fills its tokens. Stateless: every call reads the stored text anew, and nothing throws; a
// stored text that is not a JSON array gives nothing to send.
class TemplateResolver final : public ITemplateResolver
{
public:
    // The SMS text of `eventId`; none while SMS is switched off or no template applies.
    std::optional<QString>
    resolve(const QString &eventId, const Settings &settings, const TemplateVariables &variables) const;
    // The WhatsApp text of `eventId`; none when no template applies. SMS's switch is not read.
    std::optional<QString> resolveWhatsApp(const QString &eventId,
                                           const Settings &settings,
                                           const TemplateVariables &variables) const override;
    // `resolve` for "balance_reminder".
    std::optional<QString> resolveSms(const Settings &settings,
                                      const TemplateVariables &variables) const override;

    // The unfilled template of the first stored entry that names the event (or its short id),
    // or of the built-in texts where the list has none for a hazelnut event.
    static std::optional<QString> findTemplate(const QString &eventId,
                                               const std::optional<QString> &stored,
                                               NotificationTemplateChannel channel);

    // The template with every token of a known variable replaced by its channel's form, in one
    // pass, so a value (a customer's name, a note) is never read as a template itself; runs of
    // three or more line breaks shrink to two. Tokens of no variable stay as they are.
    static QString fillTokens(const QString &text, const TemplateVariables &variables, bool isWhatsApp);
};

} // namespace korvane
