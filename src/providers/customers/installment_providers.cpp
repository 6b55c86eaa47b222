/*
 * Builds the installment repository, the notifier that writes through it, and four reads that
 * screens can watch. Each read watches the repository provider, so replacing the repository makes
 * it compute again. A write to the database does not do that by itself: InstallmentsNotifier
 * invalidates all four after a successful operation, and a new read added here needs the same
 * treatment.
 */
#include "providers/customers/installment_providers.h"

#include "infrastructure/repositories/sqlite_installment_repository.h"

namespace korvane {

const Provider<IInstallmentRepository> installmentRepositoryProvider {
    "installmentRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<SqliteInstallmentRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<InstallmentsNotifier> installmentsControllerProvider {
    "installmentsControllerProvider",
    [](Ref &ref) {
        return std::make_shared<InstallmentsNotifier>(ref);
    }
};

// Keyed by customer id, so one customer's plans can be invalidated while the others keep their
// value.
const ProviderFamily<PlansValue, QString> customerInstallmentPlansProvider {
    "customerInstallmentPlansProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(installmentRepositoryProvider);
        // The lambda holds the local `repository` by reference, so it must not outlive this
        // factory call.
        return detail::readValue<QList<CustomerInstallmentPlanEntity>>(
                [&] { return repository->getPlansForCustomer(customerId); });
    }
};

const ProviderFamily<InstallmentsValue, QString> customerInstallmentsProvider {
    "customerInstallmentsProvider",
    [](Ref &ref, const QString &customerId) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QList<CustomerInstallmentEntity>>(
                [&] { return repository->getInstallmentsForCustomer(customerId); });
    }
};

const Provider<InstallmentsValue> upcomingInstallmentsProvider {
    "upcomingInstallmentsProvider",
    [](Ref &ref) {
        auto repository = ref.watch(installmentRepositoryProvider);
        // 7 is the number of days ahead; overdue installments come back as well.
        return detail::readValue<QList<CustomerInstallmentEntity>>(
                [&] { return repository->getDueOrOverdueInstallments(7); });
    }
};

const Provider<DueSummaryValue> dueInstallmentsSummaryProvider {
    "dueInstallmentsSummaryProvider",
    [](Ref &ref) {
        auto repository = ref.watch(installmentRepositoryProvider);
        return detail::readValue<QMap<QString, qint64>>(
                [&] { return repository->getDueSummary(); });
    }
};

} // namespace korvane
