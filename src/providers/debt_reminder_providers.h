#pragma once

#include "infrastructure/security/keychain_secret_store.h"
#include "infrastructure/services/debt_reminder_service.h"
#include "platform/container/container.h"
#include "providers/notification_providers.h"
#include "providers/sms_controller.h"

namespace korvane {

// The balance reminders' service over the delivery log, the SMS sender, the WhatsApp outbox
// (which shares its queue and chain with every other) and the template resolver.
inline const Provider<DebtReminderService> debtReminderServiceProvider {
    "debtReminderServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DebtReminderService>(ref.watch(smsLogRepositoryProvider),
                                                     ref.watch(smsServiceProvider),
                                                     ref.watch(whatsappNotificationOutboxProvider),
                                                     ref.watch(templateResolverProvider));
    }
};

inline const Provider<SmsController> smsControllerProvider {
    "smsControllerProvider",
    [](Ref &ref) {
        return std::make_shared<SmsController>(ref);
    }
};

// Where the statement signing key is kept: the operating system's credential store.
inline const Provider<SecretStore> statementKeyStoreProvider {
    "statementKeyStoreProvider",
    [](Ref &) {
        return KeychainSecretStore::createDefault();
    }
};

} // namespace korvane
