#pragma once

#include "infrastructure/security/keychain_secret_store.h"
#include "infrastructure/services/debt_reminder_service.h"
#include "infrastructure/services/whatsapp_notification_outbox.h"
#include "platform/container/container.h"
#include "providers/network_providers.h"
#include "providers/notification_stand_ins.h"
#include "providers/sms_controller.h"

namespace korvane {

// The notification subsystem's parts; stand-ins until that subsystem overrides them.
inline const Provider<ITemplateResolver> templateResolverProvider {
    "templateResolverProvider",
    [](Ref &) -> std::shared_ptr<ITemplateResolver> {
        return std::make_shared<UnconfiguredTemplateResolver>();
    }
};

inline const Provider<ISmsService> smsServiceProvider {
    "smsServiceProvider",
    [](Ref &) -> std::shared_ptr<ISmsService> {
        return std::make_shared<UnconfiguredSmsService>();
    }
};

inline const Provider<IWhatsappNotificationOutbox> whatsappNotificationOutboxProvider {
    "whatsappNotificationOutboxProvider",
    [](Ref &ref) -> std::shared_ptr<IWhatsappNotificationOutbox> {
        return std::make_shared<WhatsappNotificationOutbox>(ref.watch(apiClientProvider));
    }
};

inline const Provider<ISmsLogRepository> smsLogRepositoryProvider {
    "smsLogRepositoryProvider",
    [](Ref &) -> std::shared_ptr<ISmsLogRepository> {
        return std::make_shared<UnconfiguredSmsLog>();
    }
};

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
