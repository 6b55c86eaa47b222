#include "providers/notifications/debt_reminder_providers.h"

#include "infrastructure/security/keychain_secret_store.h"

namespace korvane {

const Provider<DebtReminderService> debtReminderServiceProvider {
    "debtReminderServiceProvider",
    [](Ref &ref) {
        return std::make_shared<DebtReminderService>(ref.watch(smsLogRepositoryProvider),
                                                     ref.watch(smsServiceProvider),
                                                     ref.watch(whatsappNotificationOutboxProvider),
                                                     ref.watch(templateResolverProvider));
    }
};

const Provider<SmsController> smsControllerProvider { "smsControllerProvider", [](Ref &ref) {
                                                         return std::make_shared<SmsController>(
                                                                 ref);
                                                     } };

const Provider<SecretStore> statementKeyStoreProvider {
    "statementKeyStoreProvider",
    [](Ref &) {
        return KeychainSecretStore::createDefault();
    }
};

} // namespace korvane
