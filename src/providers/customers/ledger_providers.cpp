#include "providers/customers/ledger_providers.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_audit_repository.h"
#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"

#include <SQLiteCpp/Database.h>

namespace korvane {

const Provider<ISaleRepository> coreNextSaleRepositoryProvider {
    "coreNextSaleRepositoryProvider",
    [](Ref &) {
        return std::shared_ptr<ISaleRepository>();
    }
};

const Provider<IFinancialTransactionRepository> coreNextFinancialTransactionRepositoryProvider {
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

std::shared_ptr<core_next::CoreAppDatabase> coreNextLedgerDatabase(Ref &ref)
{
    const auto ledger
            = std::dynamic_pointer_cast<core_next::CoreNextFinancialTransactionRepository>(
                    ref.watch(coreNextFinancialTransactionRepositoryProvider));
    return ledger ? ledger->database() : nullptr;
}

const Provider<AuditedUnitOfWork> moneyUnitOfWorkProvider {
    "moneyUnitOfWorkProvider",
    [](Ref &ref) {
        if (auto coreNext = coreNextLedgerDatabase(ref))
            return std::make_shared<AuditedUnitOfWork>(
                    [coreNext](const std::function<void()> &body) {
                        coreNext->writeTransaction(QStringLiteral("AuditedUnitOfWork.run"),
                                                   [&](DbExecutor &) { body(); });
                    },
                    [coreNext] { return qint64(coreNext->targetDb().getTotalChanges()); },
                    auditServiceOver(
                            ref, std::make_shared<core_next::CoreNextAuditRepository>(coreNext)));
        return ref.watch(legacyMoneyUnitOfWorkProvider);
    }
};

const Provider<AuditedUnitOfWork> legacyMoneyUnitOfWorkProvider {
    "legacyMoneyUnitOfWorkProvider",
    [](Ref &ref) {
        auto gateway = ref.watch(dbGatewayProvider);
        return std::make_shared<AuditedUnitOfWork>(
                [gateway](const std::function<void()> &body) { gateway->transaction(body); },
                [gateway] { return qint64(gateway->connection().getTotalChanges()); },
                // Its trail writes into the legacy file, with Core Next too.
                ref.watch(auditServiceProvider));
    }
};

} // namespace korvane
