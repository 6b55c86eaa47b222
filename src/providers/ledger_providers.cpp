#include "providers/ledger_providers.h"

#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"

namespace korvane {

const Provider<ISaleRepository> coreNextSaleRepositoryProvider {
    "coreNextSaleRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<ISaleRepository>();
    }
};

const Provider<IFinancialTransactionRepository>
        coreNextFinancialTransactionRepositoryProvider {
            "coreNextFinancialTransactionRepositoryProvider",
            [](Ref &) {
                return std::shared_ptr<IFinancialTransactionRepository>();
            }
        };

const Provider<ISaleRepository> saleRepositoryProvider {
    "saleRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ISaleRepository> {
        if (auto coreNext = ref.watch(coreNextSaleRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteSaleRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<IFinancialTransactionRepository> financialTransactionRepositoryProvider {
    "financialTransactionRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IFinancialTransactionRepository> {
        if (auto coreNext = ref.watch(coreNextFinancialTransactionRepositoryProvider))
            return coreNext;
        return std::make_shared<SqliteFinancialTransactionRepository>(
                ref.watch(dbGatewayProvider), ref.watch(deviceManagerProvider)->getDeviceId());
    }
};

const Provider<PaymentService> paymentServiceProvider {
    "paymentServiceProvider",
    [](Ref &ref) {
        return std::make_shared<PaymentService>(ref.watch(customerRepositoryProvider),
                                                ref.watch(financialTransactionRepositoryProvider),
                                                *ref.watch(eventPublisherProvider),
                                                ref.watch(auditLogServiceProvider));
    }
};

} // namespace korvane
