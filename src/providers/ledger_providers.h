#pragma once

#include "domain/repositories/i_financial_transaction_repository.h"
#include "domain/repositories/i_sale_repository.h"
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
extern const Provider<ISaleRepository> coreNextSaleRepositoryProvider;
extern const Provider<IFinancialTransactionRepository>
        coreNextFinancialTransactionRepositoryProvider;

// The Core Next repository when one was registered, else the legacy sales over the gateway.
extern const Provider<ISaleRepository> saleRepositoryProvider;

// The Core Next ledger when one was registered, else the legacy ledger, whose rows carry this
// installation's device id.
extern const Provider<IFinancialTransactionRepository> financialTransactionRepositoryProvider;

extern const Provider<PaymentService> paymentServiceProvider;

} // namespace korvane
