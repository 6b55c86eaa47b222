/*
 * Holds the orders list with its filters and paging, and carries out the changes made to orders
 * from it. Reads fetch one page at a time from the repository and put it into the state. Writes go
 * to the order services or the repository first; after that, the cached values that depend on the
 * order are invalidated, the sync trigger is called and, in many cases, the first page is loaded
 * again. Status changes appear in the list before they are stored, and a copy taken beforehand is
 * put back if the write throws.
 */
#include "providers/orders/orders_controller.h"

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/services/audit_service.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/order_status.h"
#include "infrastructure/database/gateway/cutoff_write_permission.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/orders/order_cancellation_service.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "providers/app/database_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <QDebug>

namespace korvane {

namespace {

// Call it only from inside a catch block: it reports the exception being handled, and outside of
// one there is none.
void ordersControllerLog(const QString &context, LogLevel level = LogLevel::error)
{
    TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                          currentStackTrace(),
                                          context,
                                          { .level = level });
}

// Orders without a customer are left out, and a customer with several orders appears once.
QSet<QString> ordersControllerCustomerIds(const QList<OrderEntity> &orders)
{
    QSet<QString> ids;
    for (const OrderEntity &order : orders)
        if (!order.customerId.isEmpty())
            ids.insert(order.customerId);
    return ids;
}

// The selection in its order, each id once.
QStringList ordersControllerSelection(const QStringList &ids)
{
    QStringList unique;
    QSet<QString> seen;
    // A selection of A, B, A becomes A, B, so an order picked twice is written and counted once.
    for (const QString &id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique << id;
        }
    return unique;
}

} // namespace

OrdersController::OrdersController(Ref ref)
    : m_ref(std::move(ref))
{ }

void OrdersController::build()
{
    // The repository is watched, but the filters are only read. The methods below set those filter
    // providers themselves and reload on their own, so watching them would rebuild the controller
    // at each filter change.
    m_repository = m_ref.watch(orderRepositoryProvider);
    m_search = m_ref.read(ordersSearchQueryProvider)->state();
    m_status = m_ref.read(ordersStatusFilterProvider)->state();
    m_dateFrom = m_ref.read(ordersDateFromFilterProvider)->state();
    m_dateTo = m_ref.read(ordersDateToFilterProvider)->state();
    m_overdueOnly = m_ref.read(ordersOverdueOnlyFilterProvider)->state();
    resetPaging();
    reloadFirstPage();
}

std::shared_ptr<OrderCommandService> OrdersController::commands() const
{
    return m_ref.read(orderCommandServiceProvider);
}

QList<OrderEntity> OrdersController::fetchPage(int offset, const std::optional<QString> &status)
{
    return m_repository->findFiltered(kPageSize,
                                      m_search,
                                      { .status = status,
                                        .dateFrom = m_dateFrom,
                                        .dateTo = m_dateTo,
                                        .overdueOnly = m_overdueOnly,
                                        .offset = offset });
}

void OrdersController::resetPaging()
{
    m_fetched = 0;
    m_hasMore = true;
    m_loadingMore = false;
}

void OrdersController::reloadFirstPage()
{
    // The ticket ties the result, or the failure, to this particular load.
    const quint64 ticket = beginLoad();
    try {
        complete(ticket, fetchPage(0, m_status));
    } catch (...) {
        fail(ticket, AsyncError::from(std::current_exception()));
    }
    m_fetched = state().hasValue() ? int(state().value().size()) : 0;
    // A full page means that more rows may follow. If the total happens to be exactly one page,
    // the next fetch comes back empty and settles it.
    m_hasMore = m_fetched == kPageSize;
}

// A failed read is only logged; the caller gets no value and must cope without settings.
std::optional<Settings> OrdersController::getSettings()
{
    try {
        return m_ref.read(settingsRepositoryProvider)->getSettings();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[OrdersController] Ayarlar yükleme uyarısı:" << error.what();
        return std::nullopt;
    }
}

OrderStatusCounts OrdersController::getStatusCounts()
{
    return m_repository->getStatusCounts(m_dateFrom, m_dateTo, m_overdueOnly, m_search);
}

void OrdersController::applySearch(const std::optional<QString> &text)
{
    // An empty search text is the same as no search, so the provider and the repository never see
    // an empty string.
    m_search = text && !text->isEmpty() ? text : std::nullopt;
    m_ref.read(ordersSearchQueryProvider)->setState(m_search);
    resetPaging();
    reloadFirstPage();
}

void OrdersController::applyFilter(const std::optional<QString> &status)
{
    // "all" and no value both mean that the status is not filtered.
    const std::optional<QString> filter
            = status && *status != QLatin1String("all") ? status : std::nullopt;
    m_ref.read(ordersStatusFilterProvider)->setState(filter);
    // Choosing the filter already in force changes nothing and causes no reload.
    if (filter == m_status)
        return;
    m_status = filter;
    resetPaging();
    // Shows the matching rows already at hand until the reload below brings the real page. If none
    // match, the old list stays in place instead of an empty one.
    if (filter && state().hasValue()) {
        QList<OrderEntity> shown;
        for (const OrderEntity &order : state().value())
            if (order.status.toLower() == filter->toLower())
                shown << order;
        if (!shown.isEmpty())
            setOrdersData(std::move(shown));
    }
    reloadFirstPage();
}

void OrdersController::loadNextPage()
{
    if (!m_hasMore || m_loadingMore)
        return;
    // Set before the provider is told, so that a listener which asks for the next page in response
    // is turned away by the check above.
    m_loadingMore = true;
    m_ref.read(ordersLoadingMoreProvider)->setState(true);
    try {
        QList<OrderEntity> loaded = state().hasValue() ? state().value() : QList<OrderEntity>();
        const QList<OrderEntity> page = fetchPage(m_fetched, m_status);
        if (page.size() < kPageSize)
            m_hasMore = false;
        // Every fetched row moves the offset, also those already listed: an order created since
        // the last page shifted the rows down by one.
        m_fetched += int(page.size());
        // Suppose a page holds 50 rows and one order was created since the first page. The second
        // page then begins with the row already listed as number 50, so 49 rows are added while
        // the offset still goes from 50 to 100.
        QSet<QString> listed;
        for (const OrderEntity &order : loaded)
            listed.insert(order.id);
        bool grew = false;
        for (const OrderEntity &order : page)
            if (!listed.contains(order.id)) {
                loaded << order;
                grew = true;
            }
        // The state is set only when rows were added, so a page of known orders causes no needless
        // update.
        if (grew)
            setOrdersData(std::move(loaded));
    } catch (...) {
        // When the fetch itself throws, the list, the offset and m_hasMore are still as before,
        // and the next call asks for the same page again.
        ordersControllerLog(QStringLiteral("OrdersController.loadNextPage"));
    }
    // Runs after success and failure alike; left set, the flag would block every further page
    // until the paging is reset.
    m_loadingMore = false;
    m_ref.read(ordersLoadingMoreProvider)->setState(false);
}

void OrdersController::refresh()
{
    resetPaging();
    reloadFirstPage();
}

void OrdersController::setOrdersData(QList<OrderEntity> orders)
{
    setState(Value::data(std::move(orders)));
}

QList<OrderEntity> OrdersController::requiredOrders() const
{
    if (!state().hasValue())
        throw StateError(QStringLiteral("Sipariş listesi yüklenmedi."));
    return state().value();
}

// Returns a copy, which the status changes keep as the snapshot to put back.
std::optional<QList<OrderEntity>> OrdersController::ordersValueOrNull() const
{
    if (!state().hasValue())
        return std::nullopt;
    return state().value();
}

// Throws the load's own error, and only when there is no list to work with. A list that is still
// loading passes, as does an error beside a list that is still held.
void OrdersController::requireLoaded() const
{
    if (!state().hasValue() && state().hasError())
        std::rethrow_exception(state().error().exception);
}

std::optional<OrderEntity> OrdersController::findOrderById(const QString &id)
{
    return m_ref.read(orderRepositoryProvider)->findById(id);
}

std::optional<OrderEntity> OrdersController::findOrderByIdOrQuery(const QString &text)
{
    const auto repository = m_ref.read(orderRepositoryProvider);
    // An exact id wins. Otherwise the text is searched with a limit of one, and none of the list's
    // current filters are passed along.
    if (std::optional<OrderEntity> order = repository->findById(text))
        return order;
    const QList<OrderEntity> found = repository->findFiltered(1, text);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

void OrdersController::removeFromList(const QSet<QString> &ids)
{
    if (!state().hasValue())
        return;
    QList<OrderEntity> kept;
    for (const OrderEntity &order : state().value())
        if (!ids.contains(order.id))
            kept << order;
    setOrdersData(std::move(kept));
}

// Call it only after the write has gone through, since it also calls the sync trigger. An order
// write can change balances, stock and the dashboard's figures, so the values derived from them
// are invalidated together. Customers missing from the second set keep their cached details.
void OrdersController::afterWrite(const QSet<QString> &orderIds, const QSet<QString> &customerIds)
{
    Container &container = m_ref.container();
    container.invalidate(customersControllerProvider);
    for (const QString &customerId : customerIds) {
        container.invalidate(customerDetailProvider(customerId));
        container.invalidate(customerTransactionsProvider(customerId));
        container.invalidate(customerBalanceDetailsProvider(customerId));
    }
    container.invalidate(customerBalanceSummaryProvider);
    container.invalidate(productsControllerProvider);
    container.invalidate(dashboardProvider);
    for (const QString &orderId : orderIds)
        container.invalidate(orderPaymentInfoProvider(orderId));
    (*container.read(syncTriggerProvider))();
}

void OrdersController::auditDelete(const QString &description, const OrderEntity &order)
{
    // The order is already deleted when this runs, so a failing audit entry is reported as a
    // warning and does not make the deletion look failed.
    try {
        m_ref.read(auditServiceProvider)
                ->logDelete(QStringLiteral("order"),
                            order.id,
                            description + order.id + QStringLiteral(" (Müşteri ID: ")
                                    + order.customerId + QLatin1Char(')'));
    } catch (...) {
        ordersControllerLog(QStringLiteral("orders_controller"), LogLevel::warning);
    }
}

void OrdersController::deleteOrder(const QString &id)
{
    requireLoaded();
    assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.deleteOrder"));
    const auto repository = m_ref.read(orderRepositoryProvider);
    // Read before the removal, because the audit entry and the customer refresh need the order's
    // data once the row is gone. An unknown id ends the call quietly.
    const std::optional<OrderEntity> order = repository->findById(id);
    if (!order)
        return;
    if (isDeliveredOrderStatus(order->status))
        throw StateError(QStringLiteral("Teslim edilmiş siparişler silinemez."));
    // The cancellation and the removal are one write: a failed removal must not leave a
    // cancelled order on the list that the user believes was deleted, nor the reverse.
    m_ref.read(dbGatewayProvider)->transaction([&] {
        // A cancelled order has already given back its stock and money, so it is only removed.
        if (!isCancelledOrderStatus(order->status))
            m_ref.read(orderCancellationServiceProvider)->cancel(id);
        repository->delete_(id);
    });
    removeFromList({ id });
    auditDelete(QStringLiteral("Sipariş Silindi - ID: "), *order);
    afterWrite({ id }, ordersControllerCustomerIds({ *order }));
    refresh();
}

OrderEntity OrdersController::addOrder(const OrderEntity &order,
                                       const std::optional<OrderCommandService::Payment> &payment)
{
    const OrderEntity stored = commands()->addOrder(order, payment);
    // Uses the order as the service returned it, not the one passed in, so the ids refreshed are
    // those that were stored.
    afterWrite({ stored.id }, ordersControllerCustomerIds({ stored }));
    refresh();
    return stored;
}

QCoro::Task<OrderEntity> OrdersController::addOrderWithCard(OrderEntity order,
                                                            OrderCommandService::Payment payment,
                                                            double cardAmount)
{
    // The order and the payment are taken by value for the same reason this pointer exists: the
    // wait for the terminal may outlast both the caller's objects and the controller.
    const QPointer<OrdersController> self(this);
    const OrderEntity stored = co_await commands()->addOrderWithCard(
            m_ref.read(physicalCardPaymentServiceProvider), order, payment, cardAmount);
    // If the controller is gone, only the refresh is skipped; the order has been stored and is
    // still returned.
    if (self) {
        afterWrite({ stored.id }, ordersControllerCustomerIds({ stored }));
        refresh();
    }
    co_return stored;
}

void OrdersController::updateOrder(
        const OrderEntity &edited,
        const std::optional<OrderCommandService::PaymentRevision> &revision)
{
    commands()->updateOrder(edited, revision);
    afterWrite({ edited.id }, ordersControllerCustomerIds({ edited }));
    refresh();
}

bool OrdersController::updateStatus(const QString &id, const QString &newStatus)
{
    // Kept unchanged as the state to return to, while a second copy receives the new status.
    const std::optional<QList<OrderEntity>> before = ordersValueOrNull();
    QString customerId;
    if (before) {
        QList<OrderEntity> shown = *before;
        for (OrderEntity &order : shown)
            if (order.id == id) {
                customerId = order.customerId;
                // A closed order keeps its status on screen too.
                if (!isClosedOrderStatus(order.status))
                    order.status = newStatus;
            }
        setOrdersData(std::move(shown));
    }
    try {
        const bool changed = commands()->updateStatus(id, newStatus);
        if (changed) {
            // An order outside the loaded pages has not yielded its customer above, so the stored
            // order is asked. Without this, that customer's cached balance would not be refreshed.
            if (customerId.isEmpty())
                if (const std::optional<OrderEntity> stored = findOrderById(id))
                    customerId = stored->customerId;
            // No reload follows, because the list already shows the new status.
            afterWrite({ id },
                       customerId.isEmpty() ? QSet<QString>() : QSet<QString> { customerId });
        }
        return changed;
    } catch (...) {
        // Takes back the early change in the list; the exception then goes on, so the caller
        // learns that nothing was shown as changed.
        if (before)
            setOrdersData(*before);
        ordersControllerLog(QStringLiteral("orders_controller:updateStatus"));
        throw;
    }
}

qint64 OrdersController::refundOrder(const QList<SaleItemInput> &lines,
                                     const QString &orderId,
                                     const QString &reason,
                                     const QString &refundMethod)
{
    requireLoaded();
    const qint64 booked = commands()->refundOrder(lines, orderId, reason, refundMethod);
    // Looked up after the booking, just to find whose balance needs refreshing. If the order is
    // not found, the rest is refreshed without a customer.
    const std::optional<OrderEntity> order = findOrderById(orderId);
    afterWrite({ orderId }, order ? ordersControllerCustomerIds({ *order }) : QSet<QString>());
    refresh();
    return booked;
}

QCoro::Task<> OrdersController::queueOrderPrints(OrderCommandService::PrintRequest request)
{
    // Settings given in the request win. If the stored ones cannot be read either, the request
    // goes on without any.
    if (!request.settings)
        request.settings = getSettings();
    co_await OrderCommandService::queueOrderPrints(m_ref.read(printingApplicationServiceProvider),
                                                   std::move(request));
}

int OrdersController::bulkDeleteOrders(const QStringList &selection)
{
    const QStringList ids = ordersControllerSelection(selection);
    assertCutoffMaintenanceWritePermitted(QStringLiteral("OrdersController.bulkDeleteOrders"));
    if (ids.isEmpty())
        return 0;
    const auto repository = m_ref.read(orderRepositoryProvider);
    const auto cancellation = m_ref.read(orderCancellationServiceProvider);
    QSet<QString> deleted;
    QSet<QString> customers;
    for (const QString &id : ids) {
        const std::optional<OrderEntity> order = repository->findById(id);
        // Unknown and delivered orders are passed over in silence, whereas deleteOrder throws for
        // a delivered one.
        if (!order || isDeliveredOrderStatus(order->status))
            continue;
        if (!isCancelledOrderStatus(order->status)) {
            try {
                cancellation->cancel(id);
            } catch (...) {
                ordersControllerLog(QStringLiteral("orders_controller:bulkDelete:cancel"));
                // An order that cannot be cancelled is not deleted either, and the remaining ones
                // are still tried.
                continue;
            }
            // Only cancellations made here affect a customer's balance; for an order cancelled
            // earlier there is nothing new to refresh.
            if (!order->customerId.isEmpty())
                customers.insert(order->customerId);
        }
        repository->delete_(id);
        deleted.insert(id);
        auditDelete(QStringLiteral("Toplu Sipariş Silindi - ID: "), *order);
    }
    // The refresh runs once for the whole batch, and not at all if nothing was deleted.
    if (!deleted.isEmpty()) {
        removeFromList(deleted);
        afterWrite(deleted, customers);
        refresh();
    }
    // May be less than the selection: of five orders, one delivered and one whose cancellation
    // failed, the result is 3.
    return int(deleted.size());
}

int OrdersController::bulkCancelOrders(const QStringList &selection)
{
    const QStringList ids = ordersControllerSelection(selection);
    if (ids.isEmpty())
        return 0;
    const auto repository = m_ref.read(orderRepositoryProvider);
    const auto service = commands();
    QSet<QString> cancelled;
    QSet<QString> customers;
    for (const QString &id : ids) {
        const std::optional<OrderEntity> order = repository->findById(id);
        if (!order || isClosedOrderStatus(order->status))
            continue;
        // Orders for which the service reports no change are neither counted nor refreshed.
        if (!service->updateStatus(id, QStringLiteral("cancelled")))
            continue;
        cancelled.insert(id);
        if (!order->customerId.isEmpty())
            customers.insert(order->customerId);
    }
    if (!cancelled.isEmpty()) {
        afterWrite(cancelled, customers);
        refresh();
    }
    return int(cancelled.size());
}

int OrdersController::bulkUpdateStatus(const QStringList &selection, const QString &status)
{
    const QStringList ids = ordersControllerSelection(selection);
    const QString target = status.toLower();
    // Checked before anything is shown or written, so a refused delivery leaves the list
    // untouched.
    if (isDeliveredOrderStatus(target))
        throw ArgumentError(QStringLiteral(
                "Teslim işlemi toplu olarak yapılamaz; satış ve ödeme adımları gerektirir."));
    // Cancelling takes its own path, which reads each order from the repository and reloads the
    // list afterwards.
    if (isCancelledOrderStatus(target))
        return bulkCancelOrders(selection);
    if (ids.isEmpty())
        return 0;

    const std::optional<QList<OrderEntity>> before = ordersValueOrNull();
    QHash<QString, OrderEntity> listed;
    if (before) {
        QList<OrderEntity> shown = *before;
        for (OrderEntity &order : shown) {
            // The row is recorded before its status is overwritten, since the loop below compares
            // against the old status. Recorded afterwards, each open order would seem to be at the
            // target already and be skipped.
            listed.insert(order.id, order);
            if (ids.contains(order.id) && !isClosedOrderStatus(order.status))
                order.status = target;
        }
        setOrdersData(std::move(shown));
    }
    try {
        const auto repository = m_ref.read(orderRepositoryProvider);
        const auto service = commands();
        QSet<QString> changed;
        QSet<QString> customers;
        for (const QString &id : ids) {
            // The recorded row saves a query; orders outside the loaded pages are read from the
            // repository.
            const std::optional<OrderEntity> order = listed.contains(id)
                    ? std::optional(listed.value(id))
                    : repository->findById(id);
            // A cancelled order already gave its stock and money back; moving it on would let a
            // later cancellation give them back again.
            if (!order || isClosedOrderStatus(order->status) || order->status.toLower() == target)
                continue;
            if (!service->updateStatus(id, target))
                continue;
            changed.insert(id);
            if (!order->customerId.isEmpty())
                customers.insert(order->customerId);
        }
        if (!changed.isEmpty()) {
            afterWrite(changed, customers);
            // Under a filter for another status the moved orders no longer belong in the list.
            // With no filter, or one for the target itself, they stay.
            if (m_status && m_status->toLower() != target)
                removeFromList(changed);
        }
        return int(changed.size());
    } catch (...) {
        if (before)
            setOrdersData(*before);
        throw;
    }
}

// Drops the cached details and payment info of this one order and reloads the list. Unlike
// afterWrite, it leaves the customers alone and does not call the sync trigger.
void OrdersController::orderRecovered(const QString &id)
{
    Container &container = m_ref.container();
    container.invalidate(orderDetailProvider(id));
    container.invalidate(orderPaymentInfoProvider(id));
    refresh();
}

} // namespace korvane
