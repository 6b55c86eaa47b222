#pragma once

#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "domain/services/audited_unit_of_work.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/container/container.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/customers/customer_repository_provider.h"

namespace korvane {

namespace core_next {
class CoreAppDatabase;
}

// Empty unless the start-up overrides them with the Core Next repositories; the choice holds for
// the whole process.
extern const Provider<ISaleRepository> coreNextSaleRepositoryProvider;
extern const Provider<IFinancialTransactionRepository>
        coreNextFinancialTransactionRepositoryProvider;

// The Core Next repository when one was registered, else the legacy sales over the gateway.
extern const Provider<ISaleRepository> saleRepositoryProvider;

// The Core Next ledger when one was registered, else the legacy ledger, whose rows carry this
// installation's device id.
extern const Provider<IFinancialTransactionRepository> financialTransactionRepositoryProvider;

extern const Provider<PaymentService> paymentServiceProvider;

// The Core Next file once the ledger has moved there, else none.
std::shared_ptr<core_next::CoreAppDatabase> coreNextLedgerDatabase(Ref &ref);

// A money write and its audit entry in one transaction of the file that holds the ledger (with
// Core Next also its sales and returns), the entry written into that same file.
extern const Provider<AuditedUnitOfWork> moneyUnitOfWorkProvider;

// The same for the money the legacy file always holds, wherever the ledger has moved: hazelnut
// price cuts and advances, installment plans and their payments.
extern const Provider<AuditedUnitOfWork> legacyMoneyUnitOfWorkProvider;

} // namespace korvane
