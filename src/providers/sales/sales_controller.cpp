/*
 * Records sales, later payments and returns, and publishes the list of sales. Sales and returns go
 * to the legacy engine or to the Core Next executors, by a switch read on each call. Every write
 * runs inside guarded(), which publishes a failure as the error state and throws it on; the
 * dependent views are invalidated and the list marked stale only after it succeeds. build() has to
 * run before the writes, since it fetches the repository and the service they use. Readers should
 * take the list from sales(), which reloads a stale one first.
 */
#include "providers/sales/sales_controller.h"
#include "providers/reports/dashboard_providers.h"

#include "config/id_shortener.h"

#include "domain/models/auth_user.h"
#include "domain/models/user_role.h"
#include "domain/services/audit_service.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/sales/sales_service.h"
#include "platform/logging/log_categories.h"
#include "providers/app/database_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "providers/sync/sync_trigger_providers.h"

namespace korvane {

namespace {

// The audit of a later payment, under a savepoint of its own: a failure is only printed.
void salesControllerAudit(Ref &ref,
                          const QString &label,
                          const std::function<void(AuditService &)> &write)
{
    // Nothing may escape from here: the caller is still inside the payment's transaction, and an
    // exception would undo the payment along with the audit. Fetching the audit service is inside
    // the try for the same reason.
    try {
        write(*ref.read(auditServiceProvider));
    } catch (...) {
        qCWarning(lcAudit).noquote() << QStringLiteral("Failed to log ") + label
                        + QStringLiteral(" audit event: ")
                        + exceptionMessage(std::current_exception());
    }
}

} // namespace

SalesController::SalesController(Ref ref)
    : m_ref(std::move(ref))
{ }

void SalesController::build()
{
    // Both are watched, not just read, so replacing either one builds the controller's state again
    // and no write goes to an outdated repository or service.
    m_saleRepository = m_ref.watch(saleRepositoryProvider);
    m_salesService = m_ref.watch(salesServiceProvider);
    reload();
}

void SalesController::reload()
{
    // Cleared before the query, so a failed load leaves its error standing and sales() does not
    // repeat the query on every read. The next successful write sets the flag again.
    m_stale = false;
    const quint64 ticket = beginLoad();
    try {
        complete(ticket, m_saleRepository->findAll());
    } catch (...) {
        fail(ticket, AsyncError::from(std::current_exception()));
    }
}

const AsyncValue<QList<SaleEntity>> &SalesController::sales()
{
    // The reload is synchronous, so this same call already returns the fresh list, or the error of
    // the failed load.
    if (m_stale)
        reload();
    return state();
}

// Runs the body of a write and passes its result through. On an exception the state becomes an
// error that still carries the previous list, so a screen can go on showing it, and the same
// exception is thrown on. Steps placed after the guarded call therefore run only when the write
// succeeded.
template<class Body>
auto SalesController::guarded(Body &&body) -> std::invoke_result_t<Body &>
{
    try {
        return body();
    } catch (...) {
        setState(
                Value::error(AsyncError::from(std::current_exception())).copyWithPrevious(state()));
        throw;
    }
}

void SalesController::invalidateCustomerViews(const QString &customerId)
{
    // An empty id stands for a sale without a customer, which has no customer view to refresh.
    // Otherwise the customer list goes, but only this customer's transactions and balance details.
    if (customerId.isEmpty())
        return;
    Container &container = m_ref.container();
    container.invalidate(customersControllerProvider);
    container.invalidate(customerTransactionsProvider(customerId));
    container.invalidate(customerBalanceDetailsProvider(customerId));
}

// Closing step of each successful write. The stale flag is set before the state is published, so a
// listener that answers the change by calling sales() already gets a reload.
void SalesController::finishWrite()
{
    // The list loads again when next read; the write itself never waits for it.
    m_stale = true;
    // Republishes the list held so far, or an empty one if none was loaded, as plain data, which
    // also clears the error of an earlier failed write. The new write is missing from it until
    // sales() is called.
    setState(Value::data(state().valueOrNull() ? *state().valueOrNull() : QList<SaleEntity>()));
    m_ref.container().invalidate(salesHistoryControllerProvider);
    m_ref.container().invalidate(dashboardProvider);
    (*m_ref.read(syncTriggerProvider))();
}

std::optional<SaleEntity> SalesController::createSale(const QString &customerId,
                                                      const QString &idempotencyKey,
                                                      const QList<SaleItemInput> &items,
                                                      const QString &paymentMethod,
                                                      const std::optional<Json> &terminalMetadata,
                                                      double discountAmount,
                                                      double paidAmount)
{
    const std::optional<SaleEntity> sale = guarded([&]() -> std::optional<SaleEntity> {
        // Checked before either engine is touched, so a write refused by the cut-off leaves no
        // trace except the error state.
        assertCutoffMaintenanceWritePermitted(QStringLiteral("SalesController.createSale"));
        const std::optional<AuthUser> user = *m_ref.read(currentUserProvider);
        // A sale needs no signed-in user: it is then recorded under this general name, and the
        // Core Next request carries neither a user id nor a role.
        const QString cashierName = user ? user->name() : QStringLiteral("Kasiyer");
        // The switch is read at each call and not watched, so flipping it takes effect with the
        // next sale without rebuilding the controller.
        if (!m_ref.read(coreNextSalesEngineEnabledProvider)->state())
            return m_salesService->createSale(cashierName,
                                              customerId,
                                              idempotencyKey,
                                              items,
                                              paymentMethod,
                                              discountAmount,
                                              paidAmount,
                                              terminalMetadata);
        const auto executor = m_ref.read(coreNextSaleExecutorProvider);
        // No fallback to the legacy engine here: that would record the sale in the legacy file
        // while the Core Next one is in charge.
        if (!executor)
            throw StateError(QStringLiteral("CoreNext satış motoru etkinleştirildi ancak motor "
                                            "sağlayıcısı henüz bağlanmamış."));
        // The values are matched to the fields by position, so their order must follow the
        // declaration of the struct. Swapping two values of the same type would still compile.
        const CoreNextSaleRequest request {
            cashierName,
            customerId,
            discountAmount,
            idempotencyKey,
            items,
            paidAmount,
            paymentMethod,
            terminalMetadata,
            user ? std::optional(user->id()) : std::nullopt,
            user ? std::optional(userRoleName(user->role())) : std::nullopt,
        };
        // The sale and its audit entry commit together in the Core Next file; a sale sent again
        // under its key writes nothing there and is not audited again.
        std::optional<SaleEntity> recorded;
        m_ref.read(moneyUnitOfWorkProvider)
                ->run([&] { recorded = (*executor)(request); },
                      [&](AuditService &audit) {
                          // An executor that returned no sale leaves nothing to describe, so no
                          // event is logged and createSale returns none as well.
                          if (recorded)
                              audit.logEvent(QStringLiteral("sale"),
                                             QStringLiteral("sale_created"),
                                             SalesService::saleCreatedAudit(*recorded));
                      });
        return recorded;
    });
    // None is not a failure: no error is published, but the list is not marked stale, no view is
    // invalidated and no sync is triggered either.
    if (!sale)
        return sale;
    invalidateCustomerViews(customerId);
    m_ref.container().invalidate(productsControllerProvider);
    finishWrite();
    return sale;
}

void SalesController::recordPartialPayment(const QString &paymentMethod,
                                           const QString &saleId,
                                           const std::optional<Json> &terminalMetadata,
                                           double amount)
{
    // The customer's id leaves the guarded body as its result, because the views are refreshed
    // only after the transaction has ended.
    const std::optional<QString> customer = guarded([&] {
        assertCutoffMaintenanceWritePermitted(
                QStringLiteral("SalesController.recordPartialPayment"));
        // Refused before any lookup or transaction starts, so there is nothing to roll back.
        if (m_ref.read(coreNextSalesEngineEnabledProvider)->state())
            throw UnsupportedOperationError(
                    QStringLiteral("Core Next pilot modunda vadeli satışa tekil kısmi ödeme "
                                   "(recordPartialPayment) doğrudan desteklenmemektedir. Cari "
                                   "tahsilatı müşteri detay sayfasından (Tahsilat Yap) "
                                   "yürütülmelidir."));
        const std::optional<QString> found = m_saleRepository->findCustomerId(saleId);
        // The audit joins the payment's transaction under a savepoint of its own, so both land
        // in one commit and a failed audit still only undoes itself.
        const auto gateway = m_ref.read(dbGatewayProvider);
        gateway->transaction([&] {
            // The payment comes first: if it throws, the audit is never attempted and the
            // exception ends the outer transaction.
            m_salesService->recordPayment(paymentMethod, saleId, terminalMetadata, amount);
            const QString customerId = found.value_or(QString());
            salesControllerAudit(
                    m_ref, QStringLiteral("partial payment"), [&](AuditService &audit) {
                        // The catch sits outside this inner transaction, in salesControllerAudit,
                        // so a failure passes through it and undoes the audit's own writes before
                        // it is logged. Caught any deeper, a half-written audit could be committed
                        // with the payment.
                        gateway->transaction([&] {
                            QString name = QStringLiteral("Genel Müşteri");
                            if (!customerId.isEmpty()) {
                                // Looked up within the savepoint too, so a failing lookup costs
                                // only the audit entry. A sale without a customer keeps the
                                // general name above, while an id with no stored customer gets the
                                // unknown one.
                                const auto customer = m_ref.read(customerRepositoryProvider)
                                                              ->findStoredById(customerId);
                                name = customer ? customer->name
                                                : QStringLiteral("Bilinmeyen Müşteri");
                            }
                            // For method "cash" and sale "A1" the description reads "Kısmi Ödeme
                            // (cash) - Satış ID: A1".
                            audit.logPayment(customerId,
                                             name,
                                             QStringLiteral("Kısmi Ödeme (") + paymentMethod
                                                     + QStringLiteral(") - Satış ID: ") + saleId,
                                             amount);
                        });
                    });
        });
        return found;
    });
    // A sale for which no customer was found yields an empty id, and the call then does nothing.
    invalidateCustomerViews(customer.value_or(QString()));
    finishWrite();
}

void SalesController::returnItems(const QList<SaleItemInput> &itemsToReturn,
                                  const QString &reason,
                                  const QString &refundMethod,
                                  const QString &saleId,
                                  const std::optional<QString> &idempotencyKey)
{
    const std::optional<QString> customer = guarded([&] {
        assertCutoffMaintenanceWritePermitted(QStringLiteral("SalesController.returnItems"));
        const std::optional<QString> found = m_saleRepository->findCustomerId(saleId);
        // The legacy engine is not given the idempotency key; only the Core Next request carries
        // it.
        if (!m_ref.read(coreNextSalesEngineEnabledProvider)->state()) {
            m_salesService->returnItems(itemsToReturn, reason, refundMethod, saleId);
            return found;
        }
        const auto executor = m_ref.read(coreNextRefundExecutorProvider);
        if (!executor)
            throw StateError(QStringLiteral("CoreNext iade motoru etkinleştirildi ancak motor "
                                            "sağlayıcısı henüz bağlanmamış."));
        const std::optional<AuthUser> user = *m_ref.read(currentUserProvider);
        // Filled by position like the sale request, but in a different field order: here the
        // user's id and role come before the key.
        const CoreNextRefundRequest request {
            user ? user->name() : QStringLiteral("Yetkili Kasiyer"),
            itemsToReturn,
            reason,
            refundMethod,
            saleId,
            user ? std::optional(user->id()) : std::nullopt,
            user ? std::optional(userRoleName(user->role())) : std::nullopt,
            idempotencyKey,
        };
        // The return and its audit entry commit together in the Core Next file; a return sent
        // again under its key writes nothing there and is not audited again.
        m_ref.read(moneyUnitOfWorkProvider)
                ->run([&] { (*executor)(request); },
                      [&](AuditService &audit) {
                          audit.logEvent(
                                  QStringLiteral("sale"),
                                  QStringLiteral("items_returned"),
                                  SalesService::itemsReturnedAudit(saleId, refundMethod, reason));
                      });
        return found;
    });
    invalidateCustomerViews(customer.value_or(QString()));
    m_ref.container().invalidate(productsControllerProvider);
    finishWrite();
}

QCoro::Task<PrintJobRecord>
SalesController::queueSaleReceipt(SaleEntity sale,
                                  QList<Json> lines,
                                  CustomerEntity customer,
                                  Settings settings,
                                  std::optional<Json> paymentBreakdown,
                                  std::optional<QString> cardAuthorizationCode)
{
    // Held for the whole call, so a rebuilt container cannot pull the service away mid-way.
    const auto service = m_ref.read(printingApplicationServiceProvider);
    // Not wrapped in guarded(): the sale is already recorded, so a failed print job must not turn
    // the published list into an error.
    co_return co_await service->queueSaleReceipt(std::move(sale),
                                                 std::move(lines),
                                                 std::move(customer),
                                                 std::move(settings),
                                                 std::move(paymentBreakdown),
                                                 std::move(cardAuthorizationCode));
}

QCoro::Task<AuthorizedCardPayment> SalesController::authorizeCardPayment(QString idempotencyKey,
                                                                         double amount)
{
    // The coroutine's frame keeps this pointer until the terminal has answered, even if changed
    // terminal settings replace the service meanwhile. A declined card reaches the caller without
    // touching the list's state.
    const auto service = m_ref.read(physicalCardPaymentServiceProvider);
    co_return co_await service->authorize(std::move(idempotencyKey), amount);
}

std::optional<SaleEntity> SalesController::findSaleById(const QString &saleId)
{
    return m_ref.read(saleRepositoryProvider)->findById(saleId);
}

std::optional<SaleEntity> SalesController::findSaleByShownNumber(const QString &number)
{
    const QString wanted = number.trimmed();
    // Measured after trimming and with the prefix included, so a bare "S-" stops here while "S-1"
    // goes on to search for "1".
    if (wanted.size() < 3)
        return std::nullopt;
    // The number shown is derived from the id ("S-" and the id's last characters for a sale of
    // this workstation), so the id is searched for the part it holds, which also finds sales
    // recorded before their number was kept, and each match is held against the number.
    const QString part
            = wanted.startsWith(QLatin1String("S-"), Qt::CaseInsensitive) ? wanted.mid(2) : wanted;
    // For " s-ab12 " the wanted number is "s-ab12" and the part "ab12". An id that merely contains
    // "ab12" elsewhere fails the comparison of the full short form. The first match wins, so the
    // repository's order decides between sales that share a number.
    for (const QString &id : m_ref.read(saleRepositoryProvider)->findIdsContaining(part, 20)) {
        if (IdShortener::toShortId(id).compare(wanted, Qt::CaseInsensitive) == 0)
            return findSaleById(id);
    }
    return std::nullopt;
}

qint64 SalesController::remainingCents(const SaleEntity &sale)
{
    // Asked of this service whichever engine is switched on, unlike the two refund figures below.
    return m_salesService->remainingCents(sale);
}

// Gives none when the switch is off, no executor is registered or the executor has no quote
// function; both callers then use the legacy service. An exception from the quote itself is passed
// on, not replaced by the legacy figure.
std::optional<CoreNextRefundQuote>
SalesController::coreNextRefundQuote(const QList<SaleItemInput> &items, const QString &saleId)
{
    if (!m_ref.read(coreNextSalesEngineEnabledProvider)->state())
        return std::nullopt;
    const auto executor = m_ref.read(coreNextRefundExecutorProvider);
    if (!executor || !executor->quote)
        return std::nullopt;
    // The Core Next file holds the sale; the legacy one knows nothing of it.
    CoreNextRefundRequest request;
    // Only the fields a quote is asked with are filled in. The method is fixed to cash for both
    // callers, and no cashier, reason or key is given.
    request.itemsToReturn = items;
    request.saleId = saleId;
    request.refundMethod = QStringLiteral("cash");
    return executor->quote(request);
}

qint64 SalesController::refundPreviewCents(const QList<SaleItemInput> &itemsToReturn,
                                           const QString &saleId)
{
    // With a quote of 1250 cents, a selection of lines previews as 1250 and an empty one as 0. The
    // quote is requested even for an empty selection, so it can still throw then.
    if (const auto quote = coreNextRefundQuote(itemsToReturn, saleId))
        return itemsToReturn.isEmpty() ? 0 : quote->amountCents;
    return m_salesService->refundPreviewCents(itemsToReturn, saleId);
}

qint64 SalesController::cashRefundableCents(const QString &saleId)
{
    // The empty item list asks about the sale itself, not about a particular return, so only the
    // cash limit is taken from the quote.
    if (const auto quote = coreNextRefundQuote({}, saleId))
        return quote->cashRefundableCents;
    return m_salesService->cashRefundableCents(saleId);
}

} // namespace korvane
