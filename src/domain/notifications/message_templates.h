#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The two channels a template entry serves.
enum class NotificationTemplateChannel { sms, whatsapp };
// "NotificationTemplateChannel.sms", "NotificationTemplateChannel.whatsapp".
QString toText(NotificationTemplateChannel channel);

// One of the twelve events that have templates.
struct NotificationTemplateEvent
{
    const char *eventId;
    // The alias stored lists may use in place of the event id; nullptr when there is none.
    const char *shortId;
    // The settings list's line under an entry's name; nullptr where the list has none.
    const char *triggerLabel;
    // The editor's choice of event; nullptr where the editor does not offer the event.
    const char *editorLabel;
    // Whether the settings list lets the user switch WhatsApp for the event.
    bool whatsappSwitchInList;
};

// The twelve events in their fixed order.
const std::vector<NotificationTemplateEvent> &notificationTemplateEvents();
const NotificationTemplateEvent *findNotificationTemplateEvent(const QString &eventId);

// The short id of an event id (`sale_created` → `sale`), none for events without one.
std::optional<QString> shortEventId(const QString &eventId);
// A short id's event id (`sale` → `sale_created`); any other id is itself.
QString canonicalEventId(const QString &id);
// The settings list's label of an event id; "İşlem gerçekleştiğinde" for any other id.
QString triggerLabel(const QString &eventId);

// The built-in WhatsApp text of an event id or a short id; none for any other id.
std::optional<QString> builtInWhatsappTemplate(const QString &id);
// The resolver's SMS fallback text of an event id (short ids have none).
std::optional<QString> smsFallbackTemplate(const QString &eventId);

// The eleven entries a shop starts from, fresh objects in their fixed order, each with the keys
// id, name, template, sms_template, whatsapp_template, enabled, sms_enabled, whatsapp_enabled.
Json defaultTemplateEntries();

// The stored list as the settings screens show and edit it: the defaults when nothing usable is
// stored; otherwise the stored entries (without the retired discount entries) with their switches
// and texts completed and every default entry appended whose id none of them has. Never writes.
Json parseFlexibleSmsTemplates(const std::optional<QString> &stored);

// The text the settings sheet stores for an edited list.
QString encodeTemplateEntries(const Json &entries);

} // namespace korvane
