/*
 * Runs the installment operations that change money and queues the receipts that go with them.
 * Creating a plan, paying an installment and cancelling a plan share one path: a permission check,
 * the loading state, a write paired with its audit entry in one unit of work, invalidation of the
 * affected views, then an empty data state or an error. The state therefore tells only how the
 * last operation went; rows reach screens through the providers, and a new plan through the return
 * value. Reading a plan's installments and queueing receipts leave that state alone.
 */
#include "providers/customers/installments_notifier.h"

#include "domain/services/audit_service.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/installment_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_trigger_providers.h"

namespace korvane {

// Starts as data rather than loading, because nothing is fetched here and a screen should be idle
// until the first operation.
InstallmentsNotifier::InstallmentsNotifier(Ref ref)
    : StateNotifier<InstallmentsState>(InstallmentsState::data({}))
    , m_ref(std::move(ref))
{ }

const QString InstallmentsNotifier::kInstallmentAction = QStringLiteral("Taksit İşlemi Yetkisi");

// The shared path of the money operations. `operation` receives the repository and the unit of
// work, and its return type becomes this function's. Since that type is deduced, the definition
// has to stay above the methods that call it.
template<class Operation>
auto InstallmentsNotifier::runMoneyOperation(const QString &customerId, Operation operation)
{
    // Stands before the loading state and outside the try, so a refusal is thrown with the state
    // unchanged and nothing written.
    requirePermission(m_ref, Permission::paymentsRecord, kInstallmentAction);
    setState(InstallmentsState::loading());
    try {
        auto repository = m_ref.read(installmentRepositoryProvider);
        auto unit = m_ref.read(legacyMoneyUnitOfWorkProvider);
        // decltype only inspects the type and does not run the operation. A void result cannot be
        // stored in a variable, hence the two branches: createPlan takes the second,
        // payInstallment and cancelPlan the first.
        if constexpr (std::is_void_v<decltype(operation(*repository, *unit))>) {
            operation(*repository, *unit);
            // Views are invalidated before the state turns to data, so a listener that reacts to
            // success does not read values from before the write.
            refreshCustomer(customerId);
            setState(InstallmentsState::data({}));
        } else {
            auto result = operation(*repository, *unit);
            refreshCustomer(customerId);
            setState(InstallmentsState::data({}));
            return result;
        }
    } catch (...) {
        // The failure is reported twice: as state for the screens that watch, and rethrown with
        // its original type for the direct caller.
        setState(InstallmentsState::error(std::current_exception()));
        throw;
    }
}

// Falls back to a fixed "unknown customer" text, so a customer that is not found still leaves a
// readable audit note instead of stopping the operation.
QString InstallmentsNotifier::customerName(const QString &customerId) const
{
    const std::optional<CustomerEntity> customer
            = m_ref.read(customerRepositoryProvider)->findById(customerId);
    return customer ? customer->name : QStringLiteral("Bilinmeyen Müşteri");
}

// Drops every view that an installment write can change, then asks for a sync. The family
// providers are invalidated for this customer only; the summaries, the upcoming list and the
// customer list have no key and are dropped whole. It must run after the write has finished, or
// the views could read the old rows again.
void InstallmentsNotifier::refreshCustomer(const QString &customerId)
{
    Container &container = m_ref.container();
    container.invalidate(customerInstallmentPlansProvider(customerId));
    container.invalidate(customerInstallmentsProvider(customerId));
    container.invalidate(dueInstallmentsSummaryProvider);
    container.invalidate(upcomingInstallmentsProvider);
    container.invalidate(customerTransactionsProvider(customerId));
    container.invalidate(customerBalanceDetailsProvider(customerId));
    container.invalidate(customerDetailProvider(customerId));
    container.invalidate(customersControllerProvider);
    container.invalidate(customerBalanceSummaryProvider);
    (*container.read(syncTriggerProvider))();
}

CustomerInstallmentPlanEntity InstallmentsNotifier::createPlan(const QString &customerId,
                                                               const QString &description,
                                                               const QString &paymentMethod,
                                                               const QDateTime &firstDueDate,
                                                               int installmentCount,
                                                               double downPayment,
                                                               double totalAmount)
{
    return runMoneyOperation(
            customerId, [&](IInstallmentRepository &repository, AuditedUnitOfWork &unit) {
                // Carries the plan out of the write callback, which itself returns nothing. The
                // callbacks can capture by reference because the whole operation runs without
                // suspending.
                std::optional<CustomerInstallmentPlanEntity> plan;
                unit.run(
                        [&] {
                            plan = repository.createPlan(customerId,
                                                         description,
                                                         paymentMethod,
                                                         firstDueDate,
                                                         installmentCount,
                                                         downPayment,
                                                         totalAmount);
                        },
                        [&](AuditService &audit) {
                            // The parenthesis opened here is closed only when the entry is logged,
                            // leaving room for the optional part: 6 installments give "(6
                            // taksit)", and with a down payment "(6 taksit, peşinat ...)" followed
                            // by the formatted amount.
                            QString notes = QStringLiteral("Taksit Planı Oluşturuldu: ")
                                    + customerName(customerId) + QStringLiteral(" (")
                                    + QString::number(installmentCount) + QStringLiteral(" taksit");
                            if (downPayment > 0)
                                notes += QStringLiteral(", peşinat ")
                                        + AuditService::formatAmount(downPayment);
                            // The entry is filed under the customer's id, not the plan's, and its
                            // new value is the full total, with the down payment not subtracted.
                            audit.logEvent(QStringLiteral("customer"),
                                           QStringLiteral("installment_plan_created"),
                                           { .entityId = customerId,
                                             .newValue = AuditService::formatAmount(totalAmount),
                                             .notes = notes + QLatin1Char(')') });
                        });
                // Relies on `run` having either executed the write callback or thrown; otherwise
                // the optional would be empty.
                return *plan;
            });
}

// The repository finds the installment by its own id. `customerId` serves only the audit entry and
// the refresh, so it must be the installment's owner, or the wrong customer is logged and
// refreshed.
void InstallmentsNotifier::payInstallment(const QString &customerId,
                                          const QString &installmentId,
                                          const QString &note,
                                          const QString &paymentMethod,
                                          double amount)
{
    runMoneyOperation(customerId, [&](IInstallmentRepository &repository, AuditedUnitOfWork &unit) {
        unit.run([&] { repository.payInstallment(installmentId, note, paymentMethod, amount); },
                 [&](AuditService &audit) {
                     audit.logPayment(customerId,
                                      customerName(customerId),
                                      QStringLiteral("Taksit Ödemesi"),
                                      amount);
                 });
    });
}

// Needs the same permission as a payment, although no amount is passed. As in payInstallment, the
// customer id must belong to the plan.
void InstallmentsNotifier::cancelPlan(const QString &customerId, const QString &planId)
{
    runMoneyOperation(customerId, [&](IInstallmentRepository &repository, AuditedUnitOfWork &unit) {
        unit.run([&] { repository.cancelPlan(planId); },
                 [&](AuditService &audit) {
                     audit.logEvent(QStringLiteral("customer"),
                                    QStringLiteral("installment_plan_cancelled"),
                                    { .entityId = customerId,
                                      .notes = QStringLiteral("Taksit Planı İptal Edildi: ")
                                              + customerName(customerId) });
                 });
    });
}

// Reads the repository directly, not through a cached provider, so it needs no invalidation after
// a write; a failure goes straight to the caller and leaves the state as it was.
QList<CustomerInstallmentEntity> InstallmentsNotifier::getInstallmentsForPlan(const QString &planId)
{
    return m_ref.read(installmentRepositoryProvider)->getInstallmentsForPlan(planId);
}

// Parameters are taken by value because the coroutine may outlive the caller's frame. The service
// is fetched before the await, and no member is used after it.
QCoro::Task<PrintJobRecord>
InstallmentsNotifier::queueInstallmentPlanReceipt(CustomerEntity customer,
                                                  QList<CustomerInstallmentEntity> installments,
                                                  CustomerInstallmentPlanEntity plan,
                                                  Settings settings)
{
    const auto service = m_ref.read(printingApplicationServiceProvider);
    co_return co_await service->queueInstallmentPlanReceipt(
            std::move(customer), std::move(installments), std::move(plan), std::move(settings));
}

// Prints the figures as given: the remaining count and debt are not computed here, so the caller
// must take them from after the payment. A printing failure reaches whoever awaits the task and
// does not turn the installment state to error.
QCoro::Task<PrintJobRecord>
InstallmentsNotifier::queueInstallmentPaymentReceipt(CustomerEntity customer,
                                                     CustomerInstallmentEntity installment,
                                                     std::optional<QString> nextDueDate,
                                                     QString paymentMethod,
                                                     int remainingCount,
                                                     double paidAmount,
                                                     double remainingDebt,
                                                     Settings settings)
{
    const auto service = m_ref.read(printingApplicationServiceProvider);
    co_return co_await service->queueInstallmentPaymentReceipt(std::move(customer),
                                                               std::move(installment),
                                                               std::move(nextDueDate),
                                                               std::move(paymentMethod),
                                                               remainingCount,
                                                               paidAmount,
                                                               remainingDebt,
                                                               std::move(settings));
}

QCoro::Task<PrintJobRecord>
InstallmentsNotifier::printPlanReceiptForPlanId(CustomerEntity customer,
                                                CustomerInstallmentPlanEntity plan)
{
    // Uses `plan.id` while `plan` is still intact; it is moved away in the call below.
    QList<CustomerInstallmentEntity> installments = getInstallmentsForPlan(plan.id);
    // Copies the settings, so the receipt keeps the values read at this moment.
    Settings settings = *m_ref.read(settingsProvider);
    co_return co_await queueInstallmentPlanReceipt(
            std::move(customer), std::move(installments), std::move(plan), std::move(settings));
}

} // namespace korvane
