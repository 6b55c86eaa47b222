#pragma once

#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/services/payment_service.h"
#include "platform/container/container.h"
#include "providers/audit_providers.h"
#include "providers/core_service_providers.h"
#include "providers/customer_repository_provider.h"
#include "providers/database_providers.h"
#include "providers/repository_providers.h"

namespace korvane {

// Empty unless the start-up overrides them with the Core Next repositories; the choice holds for
// the whole process.
inline const Provider<ISaleRepository> coreNextSaleRepositoryProvider {
    "coreNextSaleRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<ISaleRepository>();
    }
};
inline const Provider<IFinancialTransactionRepository>
        coreNextFinancialTransactionRepositoryProvider {
            "coreNextFinancialTransactionRepositoryProvider",
            [](Ref &) {
                return std::shared_ptr<IFinancialTransactionRepository>();
            }
        };

// The Core Next repository when one was registered, else the legacy sales over the gateway.
inline const Provider<ISaleRepository> saleRepositoryProvider {
    "saleRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ISaleRepository> {
        if (auto coreNext = ref.watch(coreNextSaleRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteSaleRepository>(ref.watch(dbGatewayProvider));
    }
};

// The Core Next ledger when one was registered, else the legacy ledger, whose rows carry this
// installation's device id.
inline const Provider<IFinancialTransactionRepository> financialTransactionRepositoryProvider {
    "financialTransactionRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IFinancialTransactionRepository> {
        if (auto coreNext = ref.watch(coreNextFinancialTransactionRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteFinancialTransactionRepository>(
                ref.watch(dbGatewayProvider), ref.watch(deviceManagerProvider)->getDeviceId());
    }
};

inline const Provider<PaymentService> paymentServiceProvider {
    "paymentServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PaymentService>(ref.watch(customerRepositoryProvider),
                                                ref.watch(financialTransactionRepositoryProvider),
                                                *ref.watch(eventPublisherProvider),
                                                ref.watch(auditLogServiceProvider));
    }
};

} // namespace korvane
