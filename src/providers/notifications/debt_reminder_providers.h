#pragma once

#include "infrastructure/notifications/debt_reminder_service.h"
#include "infrastructure/security/secret_store.h"
#include "platform/container/container.h"
#include "providers/notifications/notification_providers.h"
#include "providers/notifications/sms_controller.h"

namespace korvane {

// The balance reminders' service over the delivery log, the SMS sender, the WhatsApp outbox
// (which shares its queue and chain with every other) and the template resolver.
extern const Provider<DebtReminderService> debtReminderServiceProvider;

extern const Provider<SmsController> smsControllerProvider;

// Where the statement signing key is kept: the operating system's credential store.
extern const Provider<SecretStore> statementKeyStoreProvider;

} // namespace korvane
