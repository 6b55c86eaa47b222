#pragma once

#include "infrastructure/earchive/gib_invoice_service.h"
#include "infrastructure/security/secret_store.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/provider_family.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/earchive/gib_credentials_notifier.h"
#include "providers/earchive/gib_invoice_controller.h"

#include <QNetworkAccessManager>

namespace korvane {

// Where the two portals are: KORVANE_GIB_PORTAL_BASE and KORVANE_GIB_TEST_PORTAL_BASE replace the
// built-in addresses (scripts/run points the test portal at the loopback double).
GibPortalSettings gibPortalSettingsFromEnvironment();

extern const Provider<GibPortalSettings> gibPortalSettingsProvider;

// The credential store that holds the portal password.
extern const Provider<SecretStore> gibSecretStoreProvider;

extern const Provider<GibCredentialsNotifier> gibCredentialsProvider;

extern const Provider<QNetworkAccessManager> gibNetworkProvider;

// A new client whenever the credentials change, so a saved account or mode drops the kept token.
extern const Provider<GibEArsivClient> gibEArsivClientProvider;

extern const Provider<IGibInvoiceRepository> gibInvoiceRepositoryProvider;

extern const Provider<GibInvoiceService> gibInvoiceServiceProvider;

extern const Provider<GibInvoiceController> gibInvoiceControllerProvider;

using SaleInvoiceValue = AsyncValue<std::optional<GibInvoiceRecord>>;

extern const ProviderFamily<SaleInvoiceValue, QString> saleInvoiceProvider;

using GibInvoiceListValue = AsyncValue<QList<GibInvoiceRecord>>;

extern const Provider<GibInvoiceListValue> gibInvoiceListProvider;

} // namespace korvane
