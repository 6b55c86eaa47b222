#pragma once

#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "infrastructure/security/keychain_secret_store.h"
#include "infrastructure/services/gib_invoice_service.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/provider_family.h"
#include "providers/database_providers.h"
#include "providers/gib_credentials_notifier.h"
#include "providers/gib_invoice_controller.h"
#include "providers/preferences_providers.h"
#include "providers/provider_helpers.h"

#include <QNetworkAccessManager>

namespace korvane {

// Where the two portals are: KORVANE_GIB_PORTAL_BASE and KORVANE_GIB_TEST_PORTAL_BASE replace the
// built-in addresses (scripts/run points the test portal at the loopback double).
GibPortalSettings gibPortalSettingsFromEnvironment();

inline const Provider<GibPortalSettings> gibPortalSettingsProvider {
    "gibPortalSettingsProvider",
    [](Ref &) {
        return std::make_shared<GibPortalSettings>(gibPortalSettingsFromEnvironment());
    }
};

// The credential store that holds the portal password.
inline const Provider<SecretStore> gibSecretStoreProvider {
    "gibSecretStoreProvider",
    [](Ref &) {
        return KeychainSecretStore::createDefault();
    }
};

inline const Provider<GibCredentialsNotifier> gibCredentialsProvider {
    "gibCredentialsProvider",
    [](Ref &ref) {
        auto notifier = std::make_shared<GibCredentialsNotifier>(ref.read(sharedPreferencesProvider),
                                                                 ref.read(gibSecretStoreProvider));
        auto loading = notifier->load();
        Q_UNUSED(loading)
        return notifier;
    }
};

inline const Provider<QNetworkAccessManager> gibNetworkProvider {
    "gibNetworkProvider",
    [](Ref &) {
        return std::make_shared<QNetworkAccessManager>();
    }
};

// A new client whenever the credentials change, so a saved account or mode drops the kept token.
inline const Provider<GibEArsivClient> gibEArsivClientProvider {
    "gibEArsivClientProvider",
    [](Ref &ref) {
        const bool testMode = ref.watch(gibCredentialsProvider)->state().testMode;
        return std::make_shared<GibEArsivClient>(ref.read(gibNetworkProvider),
                                                 *ref.watch(gibPortalSettingsProvider), testMode);
    }
};

inline const Provider<IGibInvoiceRepository> gibInvoiceRepositoryProvider {
    "gibInvoiceRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IGibInvoiceRepository> {
        return std::make_shared<SqliteInvoiceRepository>(ref.watch(dbGatewayProvider));
    }
};

inline const Provider<GibInvoiceService> gibInvoiceServiceProvider {
    "gibInvoiceServiceProvider",
    [](Ref &ref) {
        return std::make_shared<GibInvoiceService>(ref.watch(gibEArsivClientProvider),
                                                   ref.watch(gibInvoiceRepositoryProvider));
    }
};

inline const Provider<GibInvoiceController> gibInvoiceControllerProvider {
    "gibInvoiceControllerProvider",
    [](Ref &ref) {
        return std::make_shared<GibInvoiceController>(ref);
    }
};

using SaleInvoiceValue = AsyncValue<std::optional<GibInvoiceRecord>>;

inline const ProviderFamily<SaleInvoiceValue, QString> saleInvoiceProvider {
    "saleInvoiceProvider",
    [](Ref &ref, const QString &saleId) {
        auto service = ref.watch(gibInvoiceServiceProvider);
        return detail::readValue<std::optional<GibInvoiceRecord>>(
                [&] { return service->getInvoiceForSale(saleId); });
    },
    AutoDispose::Yes
};

using GibInvoiceListValue = AsyncValue<QList<GibInvoiceRecord>>;

inline const Provider<GibInvoiceListValue> gibInvoiceListProvider {
    "gibInvoiceListProvider",
    [](Ref &ref) {
        auto service = ref.watch(gibInvoiceServiceProvider);
        return detail::readValue<QList<GibInvoiceRecord>>([&] { return service->getInvoices(); });
    },
    AutoDispose::Yes
};

} // namespace korvane
