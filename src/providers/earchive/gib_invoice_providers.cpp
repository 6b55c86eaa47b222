#include "providers/earchive/gib_invoice_providers.h"

#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "infrastructure/security/keychain_secret_store.h"

namespace korvane {

const Provider<GibPortalSettings> gibPortalSettingsProvider {
    "gibPortalSettingsProvider",
    [](Ref &) {
        return std::make_shared<GibPortalSettings>(gibPortalSettingsFromEnvironment());
    }
};

const Provider<SecretStore> gibSecretStoreProvider { "gibSecretStoreProvider", [](Ref &) {
                                                        return KeychainSecretStore::createDefault();
                                                    } };

const Provider<GibCredentialsNotifier> gibCredentialsProvider {
    "gibCredentialsProvider",
    [](Ref &ref) {
        auto notifier = std::make_shared<GibCredentialsNotifier>(
                ref.read(sharedPreferencesProvider), ref.read(gibSecretStoreProvider));
        auto loading = notifier->load();
        Q_UNUSED(loading)
        return notifier;
    }
};

const Provider<QNetworkAccessManager> gibNetworkProvider {
    "gibNetworkProvider",
    [](Ref &) {
        return std::make_shared<QNetworkAccessManager>();
    }
};

const Provider<GibEArsivClient> gibEArsivClientProvider {
    "gibEArsivClientProvider",
    [](Ref &ref) {
        const bool testMode = ref.watch(gibCredentialsProvider)->state().testMode;
        return std::make_shared<GibEArsivClient>(
                ref.read(gibNetworkProvider), *ref.watch(gibPortalSettingsProvider), testMode);
    }
};

const Provider<IGibInvoiceRepository> gibInvoiceRepositoryProvider {
    "gibInvoiceRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IGibInvoiceRepository> {
        return std::make_shared<SqliteInvoiceRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<GibInvoiceService> gibInvoiceServiceProvider {
    "gibInvoiceServiceProvider",
    [](Ref &ref) {
        return std::make_shared<GibInvoiceService>(ref.watch(gibEArsivClientProvider),
                                                   ref.watch(gibInvoiceRepositoryProvider));
    }
};

const Provider<GibInvoiceController> gibInvoiceControllerProvider {
    "gibInvoiceControllerProvider",
    [](Ref &ref) {
        return std::make_shared<GibInvoiceController>(ref);
    }
};

const ProviderFamily<SaleInvoiceValue, QString> saleInvoiceProvider {
    "saleInvoiceProvider",
    [](Ref &ref, const QString &saleId) {
        auto service = ref.watch(gibInvoiceServiceProvider);
        return detail::readValue<std::optional<GibInvoiceRecord>>(
                [&] { return service->getInvoiceForSale(saleId); });
    },
    AutoDispose::Yes
};

const Provider<GibInvoiceListValue> gibInvoiceListProvider {
    "gibInvoiceListProvider",
    [](Ref &ref) {
        auto service = ref.watch(gibInvoiceServiceProvider);
        return detail::readValue<QList<GibInvoiceRecord>>([&] { return service->getInvoices(); });
    },
    AutoDispose::Yes
};

} // namespace korvane
