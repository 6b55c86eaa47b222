#pragma once

#include "infrastructure/repositories/sqlite_installment_repository.h"
#include "platform/container/container.h"
#include "providers/provider_helpers.h"
#include "providers/database_providers.h"
#include "providers/installments_notifier.h"

#include <QList>
#include <QMap>

namespace korvane {

// Installments stay in the legacy database whatever serves the other stores.
inline const Provider<IInstallmentRepository> installmentRepositoryProvider {
    "installmentRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<SqliteInstallmentRepository>(ref.watch(dbGatewayProvider));
    }
};

inline const Provider<InstallmentsNotifier> installmentsControllerProvider {
    "installmentsControllerProvider",
    [](Ref &ref) {
        return std::make_shared<InstallmentsNotifier>(ref);
    }
};

using PlansValue = AsyncValue<QList<CustomerInstallmentPlanEntity>>;
using InstallmentsValue = AsyncValue<QList<CustomerInstallmentEntity>>;
using DueSummaryValue = AsyncValue<QMap<QString, qint64>>;


// A customer's undeleted plans, newest first.
inline const ProviderFamily<PlansValue, QString> customerInstallmentPlansProvider {
    "customerInstallmentPlansProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QList<CustomerInstallmentPlanEntity>>(
                [&] { return repository->getPlansForCustomer(customerId); });
    }
};

// A customer's undeleted installments by due date, then number.
inline const ProviderFamily<InstallmentsValue, QString> customerInstallmentsProvider {
    "customerInstallmentsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QList<CustomerInstallmentEntity>>(
                [&] { return repository->getInstallmentsForCustomer(customerId); });
    }
};

// Unpaid installments due within seven days or overdue; the window is fixed when it computes,
// so a value read before midnight keeps its day until invalidated.
inline const Provider<InstallmentsValue> upcomingInstallmentsProvider {
    "upcomingInstallmentsProvider",
    [](Ref &ref) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QList<CustomerInstallmentEntity>>(
                [&] { return repository->getDueOrOverdueInstallments(7); });
    }
};

// "overdue", "today" and "upcoming" counts of unpaid installments.
inline const Provider<DueSummaryValue> dueInstallmentsSummaryProvider {
    "dueInstallmentsSummaryProvider",
    [](Ref &ref) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QMap<QString, qint64>>(
                [&] { return repository->getDueSummary(); });
    }
};

} // namespace korvane
