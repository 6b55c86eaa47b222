/*
 * Keeps the paged customer lists and carries out the writes made from them: customer edits,
 * collections and manual debts. build() watches the list's settings, makes a page loader and loads
 * the first page; later page loads and writes take a ticket from beginLoad() and end it with
 * complete() or fail(). A write runs first and its list reloads before invalidateAll() makes the
 * shared views stale and calls the sync trigger. The picker lists change only which settings they
 * watch and which provider is theirs. A coroutine may resume after its list is gone, so it holds
 * what it needs in locals.
 */
#include "providers/customers/customers_controller.h"
#include "providers/reports/dashboard_providers.h"

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/services/audit_service.h"
#include "domain/services/customer_search_service.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/number_text.h"
#include "domain/utils/safe_money.h"
#include "platform/clock/clock.h"
#include "platform/errors/diagnostics.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_list_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QPointer>

#include <cmath>

namespace korvane {
namespace {

const QString kUnknownCustomer = QStringLiteral("Bilinmeyen Müşteri");

// Card payments the terminal approved whose ledger row is not written yet, by customer and
// amount. They outlive the collection list, which any sync cycle may rebuild between a failed
// recording and its retry.
using PendingCardPayments = QHash<QString, AuthorizedCardPayment>;
const Provider<PendingCardPayments> pendingCardCollectionsProvider {
    "pendingCardCollectionsProvider",
    [](Ref &) {
        return std::make_shared<PendingCardPayments>();
    }
};

// A failure that follows a write already made: logged, never reported as the write's.
void logAftermath(const std::exception_ptr &failure)
{
    TelemetryService::instance().logError(ErrorInfo::from(failure),
                                          currentStackTrace(),
                                          QStringLiteral("customers_controller"),
                                          { .level = LogLevel::warning });
}

// An audit failure never undoes or stops the action it records.
void audited(const Ref &ref, const std::function<void(AuditService &)> &record)
{
    try {
        // Reading the service is inside the try as well, so a provider that throws is logged like
        // a failed entry. Collections and manual debts do not come through here: their audit entry
        // belongs to the money unit of work.
        record(*ref.read(auditServiceProvider));
    } catch (...) {
        logAftermath(std::current_exception());
    }
}

// Gives no value for an unknown id and leaves the fallback to the caller: a collection's audit
// entry uses kUnknownCustomer, a manual debt's uses a word of its own.
std::optional<QString> customerName(ICustomerRepository &repository, const QString &id)
{
    const std::optional<CustomerEntity> customer = repository.findById(id);
    return customer ? std::optional(customer->name) : std::nullopt;
}

// Whether a balance is too far from zero to delete its customer: beyond one kuruş, counted in
// millionths of a lira so that the noise of summed reals never tips 0.01 over while 0.011 does.
bool unsettled(double balance)
{
    // 0.01 becomes 10000, which is not above 1e4, so the customer counts as settled; 0.011 becomes
    // 11000 and does not. The sign is dropped first, so -0.01 is settled too.
    return SafeMoney::roundedProduct(std::abs(balance), 1e6) > 1e4;
}

// The views of one customer's account that a ledger row changes.
void invalidateAccount(Container &container, const QString &customerId)
{
    // Only this customer's entries go stale; the lists and totals that customers share are left to
    // invalidateAll().
    container.invalidate(customerTransactionsProvider(customerId));
    container.invalidate(customerBalanceDetailsProvider(customerId));
    container.invalidate(customerDetailProvider(customerId));
    container.invalidate(customerInstallmentsProvider(customerId));
    container.invalidate(customerInstallmentPlansProvider(customerId));
}

QCoro::Task<QList<CustomerEntity>> readPage(std::shared_ptr<CustomerSearchService> search,
                                            CustomerBalanceFilter filter,
                                            CustomerSortOption sort,
                                            int offset,
                                            int limit,
                                            QString text)
{
    // The loader counts rows while the search takes a page number from zero, so the offset has to
    // be a multiple of the limit: with a limit of 20, offset 40 asks for page 2, but offset 50
    // would ask for page 2 again.
    co_return search->searchCustomers(limit, offset / limit, text, filter, sort).customers;
}

// Turns a refresh into a task that yields the rows, the form load() takes. The loader is passed by
// value, so it stays alive until the refresh ends even if build() has replaced m_loader meanwhile.
QCoro::Task<QList<CustomerEntity>>
refreshed(std::shared_ptr<PaginationService<CustomerEntity>> loader)
{
    co_await loader->refresh();
    co_return loader->items();
}

} // namespace

// Action names handed to requirePermission(). Both actions need the same permission,
// paymentsRecord, so only the name tells them apart.
const QString CustomersController::kCollectionAction = QStringLiteral("Tahsilat Yetkisi");
const QString CustomersController::kManualDebtAction = QStringLiteral("Borç Ekleme Yetkisi");

CustomersController::CustomersController(Ref ref)
    : m_ref(std::move(ref))
{
    // Disposal can come before destruction, so a resumed coroutine checks both: the QPointer for
    // an object that is gone, m_disposed for one that still exists but must not publish any more.
    m_ref.onDispose([this] {
        m_disposed = true;
        dropRunningLoads();
    });
}

CustomersController::~CustomersController() = default;

void CustomersController::build()
{
    // The value is not used here; watching it makes a change of repository rebuild the list. The
    // write methods read the repository themselves.
    m_ref.watch(customerRepositoryProvider);
    m_search = m_ref.watch(customerSearchServiceProvider);
    m_query = watchQuery(m_ref);
    // Search service, filter and sort are copied into the callback, so a loader keeps them for its
    // whole life and a changed setting gets a new loader from a new build(). The text is not
    // captured: firstPage() gives it to the loader.
    m_loader = std::make_shared<Loader>(
            [search = m_search, filter = m_query.filter, sort = m_query.sort](
                    int offset, int limit, QString text) {
                return readPage(search, filter, sort, offset, limit, std::move(text));
            },
            kPageSize);
    load(firstPage());
}

CustomersController::ListQuery CustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(customerSearchQueryProvider)->state(),
             ref.watch(customerBalanceFilterProvider)->state(),
             ref.watch(customerSortOptionProvider)->state() };
}

QCoro::Task<QList<CustomerEntity>> CustomersController::firstPage()
{
    // The local pointer keeps the loader alive across the wait, and self tells afterwards whether
    // this object still exists. A load that throws skips the assignment to m_loaded, so
    // listLoaded() can tell a list that never got its first page from one whose later reload or
    // write failed.
    auto loader = m_loader;
    const QPointer<CustomersController> self(this);
    co_await loader->loadFirstPage(m_query.search);
    if (self)
        self->m_loaded = true;
    co_return loader->items();
}

QCoro::Task<> CustomersController::loadNextPage()
{
    // Does nothing before build() has made a loader, while a load is running or after the last
    // page, so repeated calls during one load start no second one.
    if (m_disposed || !m_loader || m_loader->isLoading() || !m_loader->hasMore())
        co_return;
    const QPointer<CustomersController> self(this);
    auto loader = m_loader;
    auto loadingMore = m_ref.read(customerLoadingMoreProvider);
    loadingMore->setState(true);
    const quint64 ticket = beginLoad();
    // Kept for later instead of handled in the catch, so that the loading flag is lowered after
    // success and failure alike.
    std::exception_ptr failure;
    try {
        co_await loader->loadNextPage();
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the check of self: the flag outlives this list and would stay raised if the
    // list went away during the wait.
    loadingMore->setState(false);
    if (!self || self->m_disposed)
        co_return;
    if (failure)
        fail(ticket, AsyncError::from(failure));
    else
        complete(ticket, loader->items());
}

QCoro::Task<> CustomersController::refresh()
{
    if (m_disposed)
        co_return;
    // Without a loader there is nothing to reread, so the list is published as empty.
    if (!m_loader) {
        setState(Value::data({}));
        co_return;
    }
    // A running load is left to finish; this call then returns without having refreshed anything.
    if (m_loader->isLoading())
        co_return;
    co_await load(refreshed(m_loader));
}

QCoro::Task<> CustomersController::listLoaded()
{
    const QPointer<CustomersController> self(this);
    // A change may leave the state still loading, so the condition is tested again after each
    // signal. If the object is destroyed meanwhile, self turns null and the loop ends.
    while (self && self->state().isLoading())
        co_await qCoro(self.data(), &StateNotifierBase::changed);
    // Passes the error on only when the first page never arrived. After that, the error of a
    // refused write or a failed reload stays in the state and does not block the next write.
    if (self && !self->m_loaded && self->state().hasError())
        std::rethrow_exception(self->state().error().exception);
}

QCoro::Task<CustomersController::Failure>
CustomersController::writeAndReload(std::function<void()> write)
{
    // Write and reread share one ticket, and a failure of either is returned instead of thrown, so
    // that the caller can invalidate the other views before it rethrows.
    const QPointer<CustomersController> self(this);
    auto loader = m_loader;
    const quint64 ticket = beginLoad();
    std::exception_ptr failure;
    try {
        // An empty function means that the write is already made and only the reread is wanted, as
        // in recordCollection(). A write that throws skips the refresh.
        if (write)
            write();
        if (loader)
            co_await loader->refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the list gone there is no state left to publish to, but the caller still learns the
    // outcome.
    if (!self || self->m_disposed)
        co_return Failure { failure };
    if (failure)
        fail(ticket, AsyncError::from(failure));
    else
        complete(ticket, loader ? loader->items() : QList<CustomerEntity> {});
    co_return Failure { failure };
}

// Virtual so that the write methods shared by the four lists can invalidate the list they were
// called on.
const ProviderBase &CustomersController::ownProvider() const
{
    return customersControllerProvider;
}

void CustomersController::invalidateAll()
{
    // The container is fetched first, so that nothing after the ownProvider() call goes through
    // this object, which its own invalidation may dispose. The sync trigger comes last, once the
    // stale views are marked.
    Container &container = m_ref.container();
    container.invalidate(ownProvider());
    container.invalidate(salesCustomersControllerProvider);
    container.invalidate(ordersCustomersControllerProvider);
    container.invalidate(collectionCustomersControllerProvider);
    container.invalidate(customerBalanceSummaryProvider);
    container.invalidate(customerLookupMapProvider);
    container.invalidate(dashboardProvider);
    (*container.read(syncTriggerProvider))();
}

QCoro::Task<> CustomersController::addCustomer(CustomerEntity customer, bool force)
{
    co_await listLoaded();
    const auto repository = m_ref.read(customerRepositoryProvider);
    // Checked ahead of writeAndReload(), so a refusal reaches the caller as an exception and the
    // list keeps its state. A new customer without an id has no record to leave out of the
    // comparison.
    const CustomerDuplicateCheckResult found = repository->checkDuplicates(
            customer.id.isEmpty() ? std::nullopt : std::optional(customer.id),
            customer.name,
            customer.phone);
    if (found.status == CustomerDuplicateStatus::exactMatch)
        throw DuplicateCustomerException(
                QStringLiteral("Bu isim ve telefon numarasına sahip müşteri zaten kayıtlı: ")
                + found.customer->name + QStringLiteral(" (") + found.customer->phone
                + QLatin1Char(')'));
    // force lets a shared phone number through; the exact match above is refused whatever its
    // value.
    if (found.status == CustomerDuplicateStatus::phoneConflict && !force)
        throw CustomerPhoneConflictException(
                QStringLiteral("Bu telefon numarası başka bir müşteride kayıtlı: ")
                + found.customer->name);
    const Ref ref = m_ref;
    const Failure failure = co_await writeAndReload([&] {
        // The audit entry follows the create, so a create that throws leaves no entry for a
        // customer who was not stored.
        repository->create(customer);
        audited(ref, [&](AuditService &audit) {
            audit.logEvent(QStringLiteral("customer"),
                           QStringLiteral("customer_created"),
                           { .entityId = customer.id,
                             .newValue = QStringLiteral("Ad: ") + customer.name
                                     + QStringLiteral(", Bakiye: ₺") + realText(customer.balance),
                             .notes = QStringLiteral("Yeni müşteri eklendi: ") + customer.name });
        });
    });
    // Runs even when a failure is held: the customer may have been stored and only the reload have
    // failed, and then the other views are stale all the same.
    invalidateAll();
    if (failure.error)
        std::rethrow_exception(failure.error);
}

QCoro::Task<> CustomersController::updateCustomer(CustomerEntity customer)
{
    co_await listLoaded();
    const auto repository = m_ref.read(customerRepositoryProvider);
    const CustomerDuplicateCheckResult found
            = repository->checkDuplicates(customer.id, customer.name, customer.phone);
    // Only an exact match stops an update; a phone conflict, which addCustomer() refuses without
    // force, passes here.
    if (found.status == CustomerDuplicateStatus::exactMatch)
        throw DuplicateCustomerException(
                QStringLiteral("Bu isim ve telefon numarasına sahip başka bir müşteri zaten "
                               "kayıtlı: ")
                + found.customer->name + QStringLiteral(" (") + found.customer->phone
                + QLatin1Char(')'));
    const Ref ref = m_ref;
    const Failure failure = co_await writeAndReload([&] {
        // Read before update() overwrites it, because the audit entry shows the old balance next
        // to the new one. A customer who is not found is logged with "null" as the old balance.
        const std::optional<CustomerEntity> stored = repository->findById(customer.id);
        repository->update(customer);
        audited(ref, [&](AuditService &audit) {
            audit.logCustomerUpdate(
                    customer.id,
                    customer.name,
                    QStringLiteral("Eski bakiye: ₺")
                            + (stored ? realText(stored->balance) : QStringLiteral("null"))
                            + QStringLiteral(", Yeni bakiye: ₺") + realText(customer.balance));
        });
    });
    invalidateAll();
    if (failure.error)
        std::rethrow_exception(failure.error);
}

QCoro::Task<CustomerDuplicateCheckResult>
CustomersController::checkDuplicates(QString name, QString phone, std::optional<QString> excludeId)
{
    co_await listLoaded();
    co_return m_ref.read(customerRepositoryProvider)->checkDuplicates(excludeId, name, phone);
}

QCoro::Task<>
CustomersController::deleteCustomer(QString customerId, QString approverId, QString approverName)
{
    const auto repository = m_ref.read(customerRepositoryProvider);
    const Ref ref = m_ref;
    co_await writeAndReload([&] {
        // The balance comes from the repository, not from the list, which may be older. No
        // suspension lies between this check and the removal.
        const std::optional<CustomerEntity> stored = repository->findById(customerId);
        if (stored && unsettled(stored->balance))
            throw StateError(
                    QStringLiteral("Bakiyesi sıfır olmayan müşteri silinemez. Müşterinin ₺")
                    + QString::number(std::abs(stored->balance), 'f', 2) + QLatin1Char(' ')
                    + (stored->balance > 0 ? QStringLiteral("alacağı") : QStringLiteral("borcu"))
                    + QStringLiteral(" bulunmaktadır. Lütfen önce bakiyeyi kapatınız."));
        repository->remove(customerId);
        // Uses the record read before the removal, since the name may not be found afterwards;
        // without a record, kUnknownCustomer stands in.
        audited(ref, [&](AuditService &audit) {
            audit.logDelete(QStringLiteral("customer"),
                            customerId,
                            stored ? stored->name : kUnknownCustomer,
                            approverId,
                            approverName);
        });
    });
    invalidateAll();
}

QCoro::Task<> CustomersController::recordCollection(QString customerId,
                                                    QString paymentMethod,
                                                    std::optional<QString> notes,
                                                    std::optional<Json> metadata,
                                                    double amount)
{
    requirePermission(m_ref, Permission::paymentsRecord, kCollectionAction);
    // The ledger row and its audit entry commit together, in the file that holds the ledger.
    const auto payments = m_ref.read(paymentServiceProvider);
    const auto customers = m_ref.read(customerRepositoryProvider);
    m_ref.read(moneyUnitOfWorkProvider)
            ->run(
                    [&] {
                        payments->recordCollection(
                                customerId, paymentMethod, notes, metadata, amount);
                    },
                    [&](AuditService &audit) {
                        const auto name = customerName(*customers, customerId);
                        audit.logPayment(
                                customerId, name.value_or(kUnknownCustomer), paymentMethod, amount);
                    });
    // The collection is recorded: a failing refresh must not report it as failed, or the
    // cashier would take it a second time.
    try {
        // The account's views are marked first, then the empty write makes writeAndReload() reread
        // the list alone. A failed reread appears as the list's error through fail(); the catch
        // below is for what throws in the other steps.
        invalidateAccount(m_ref.container(), customerId);
        co_await writeAndReload({});
        invalidateAll();
    } catch (...) {
        logAftermath(std::current_exception());
    }
}

QCoro::Task<> CustomersController::recordManualDebt(QString customerId, QString note, double amount)
{
    requirePermission(m_ref, Permission::paymentsRecord, kManualDebtAction);
    const auto payments = m_ref.read(paymentServiceProvider);
    const auto customers = m_ref.read(customerRepositoryProvider);
    m_ref.read(moneyUnitOfWorkProvider)
            ->run([&] { payments->recordManualDebt(customerId, note, amount); },
                  [&](AuditService &audit) {
                      // The ledger gets the note as typed; trimming affects the audit entry alone.
                      // A note of blanks is replaced there by the customer's name, or "Müşteri"
                      // for an unknown id, and a fixed phrase.
                      QString notes = note.trimmed();
                      if (notes.isEmpty())
                          notes = customerName(*customers, customerId)
                                          .value_or(QStringLiteral("Müşteri"))
                                  + QStringLiteral(" için elle borç eklendi");
                      audit.logEvent(QStringLiteral("customer"),
                                     QStringLiteral("manual_debt_created"),
                                     { .entityId = customerId,
                                       .newValue = QStringLiteral("Borç: ")
                                               + AuditService::formatAmount(amount),
                                       .notes = notes });
                  });
    invalidateAccount(m_ref.container(), customerId);
    co_await refresh();
    invalidateAll();
}

std::optional<CustomerEntity> CustomersController::findByIdOrSearch(const QString &text)
{
    const auto repository = m_ref.read(customerRepositoryProvider);
    // An exact id wins over a search hit. Otherwise the first hit is taken in the repository's
    // order, however many there are.
    if (auto byId = repository->findById(text))
        return byId;
    const QList<CustomerEntity> found = repository->search(text);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

CustomersController::ListQuery SalesCustomersController::watchQuery(const Ref &ref)
{
    // Sets only the search text, so filter and sort keep the defaults of ListQuery. The customers
    // screen's settings are not watched, so changing them does not rebuild this picker; the other
    // two pickers work the same way.
    return { ref.watch(salesCustomerSearchQueryProvider)->state() };
}

const ProviderBase &SalesCustomersController::ownProvider() const
{
    return salesCustomersControllerProvider;
}

CustomersController::ListQuery OrdersCustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(ordersCustomerSearchQueryProvider)->state() };
}

const ProviderBase &OrdersCustomersController::ownProvider() const
{
    return ordersCustomersControllerProvider;
}

CustomersController::ListQuery CollectionCustomersController::watchQuery(const Ref &ref)
{
    return { ref.watch(collectionCustomerSearchQueryProvider)->state() };
}

const ProviderBase &CollectionCustomersController::ownProvider() const
{
    return collectionCustomersControllerProvider;
}

QCoro::Task<> CollectionCustomersController::submitCollection(QString customerId,
                                                              QString paymentMethod,
                                                              QString notes,
                                                              double amount)
{
    // Before the terminal charges anything.
    requirePermission(m_ref, Permission::paymentsRecord, kCollectionAction);
    // Other methods need no terminal: they are recorded at once, without metadata and without a
    // pending entry.
    if (paymentMethod != u"card") {
        co_await recordCollection(customerId, paymentMethod, notes, std::nullopt, amount);
        co_return;
    }
    // Held here: recording the collection may dispose this list.
    const auto cards = m_ref.read(physicalCardPaymentServiceProvider);
    const auto pending = m_ref.read(pendingCardCollectionsProvider);
    // Customer and amount identify a collection, so a retry finds its earlier approval: customer
    // c1 and 12.50 give "c1|1250". Whole cents match exactly where two computed doubles might
    // differ slightly.
    const QString key = customerId + QLatin1Char('|') + QString::number(SafeMoney::toCents(amount));
    std::optional<AuthorizedCardPayment> card;
    // An entry found here was approved by the terminal but not recorded, so it is used again
    // instead of charging the card twice. A different amount has another key and goes to the
    // terminal.
    if (const auto kept = pending->constFind(key); kept != pending->constEnd()) {
        card = *kept;
    } else {
        // Milliseconds scaled to microseconds, so the last three digits are zeros. The time sets
        // this attempt's id apart from the same customer's earlier ones.
        const qint64 micros = Clock::instance().now().toMSecsSinceEpoch() * 1000;
        card = co_await cards->authorize(
                QStringLiteral("collection-%1-%2").arg(customerId).arg(micros), amount);
        // Kept before the recording is tried, so the approval survives if that fails. When
        // authorize() throws, nothing is kept and a retry asks the terminal again.
        pending->insert(key, *card);
    }
    try {
        // recordCollection() catches what fails after the ledger row is committed, so an exception
        // here means that the row was not written. The pending entry then stays for the retry, and
        // the payment is marked unreconciled.
        co_await recordCollection(customerId, paymentMethod, notes, card->ledgerMetadata(), amount);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        cards->markUnreconciled(*card, exceptionMessage(failure));
        std::rethrow_exception(failure);
    }
    // Removed once the row stands and before the journal is touched. An entry left behind would
    // let the next collection of the same customer and amount pass without a charge.
    pending->remove(key);
    // The ledger row holds the terminal's reference, so a journal that cannot be updated now is
    // reconciled from the row later; the collection itself stands.
    try {
        cards->markLocalCommit(*card, QStringLiteral("collection-") + customerId);
    } catch (...) {
        logAftermath(std::current_exception());
    }
}

} // namespace korvane
