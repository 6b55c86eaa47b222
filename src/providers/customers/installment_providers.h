#pragma once

#include "domain/repositories/i_installment_repository.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/provider_helpers.h"
#include "providers/customers/installments_notifier.h"

#include <QList>
#include <QMap>

namespace korvane {

// Installments stay in the legacy database whatever serves the other stores.
extern const Provider<IInstallmentRepository> installmentRepositoryProvider;

extern const Provider<InstallmentsNotifier> installmentsControllerProvider;

using PlansValue = AsyncValue<QList<CustomerInstallmentPlanEntity>>;
using InstallmentsValue = AsyncValue<QList<CustomerInstallmentEntity>>;
using DueSummaryValue = AsyncValue<QMap<QString, qint64>>;

// A customer's undeleted plans, newest first.
extern const ProviderFamily<PlansValue, QString> customerInstallmentPlansProvider;

// A customer's undeleted installments by due date, then number.
extern const ProviderFamily<InstallmentsValue, QString> customerInstallmentsProvider;

// Unpaid installments due within seven days or overdue; the window is fixed when it computes,
// so a value read before midnight keeps its day until invalidated.
extern const Provider<InstallmentsValue> upcomingInstallmentsProvider;

// "overdue", "today" and "upcoming" counts of unpaid installments.
extern const Provider<DueSummaryValue> dueInstallmentsSummaryProvider;

} // namespace korvane
