#pragma once

#include "domain/models/order_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/models/settings.h"
#include "domain/repositories/i_order_repository.h"
#include "infrastructure/orders/order_command_service.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

// The orders list, newest first, loaded 25 at a time under its filters, and the order writes of
// the order screens. The data layer is synchronous, so every load has ended when a call returns;
// only the card payment and the print queue wait. After each write the views that show the
// order, its customer, the stock and the dashboard are refreshed and a sync cycle is asked for.
class OrdersController : public AsyncNotifier<QList<OrderEntity>>
{
public:
    static constexpr int kPageSize = 25;

    explicit OrdersController(Ref ref);

    // Takes the repository (watched) and the five filter providers (read once) and loads the
    // first page.
    void build();

    // The settings row, or none when it cannot be read.
    std::optional<Settings> getSettings();
    // The tab figures under the current search, dates and overdue flag; the status filter never
    // narrows them.
    OrderStatusCounts getStatusCounts();

    // An empty text clears the search; other texts are kept as they are.
    void applySearch(const std::optional<QString> &text);
    // "all" clears the filter. Orders already listed under the new status are shown at once.
    void applyFilter(const std::optional<QString> &status);
    // Appends the next page; a failure is logged and the list stays.
    void loadNextPage();
    void refresh();

    void setOrdersData(QList<OrderEntity> orders);
    // Fails when the state holds no list.
    QList<OrderEntity> requiredOrders() const;
    bool hasOrdersValue() const { return state().hasValue(); }
    std::optional<QList<OrderEntity>> ordersValueOrNull() const;
    bool hasMorePages() const { return m_hasMore; }
    int fetchedCount() const { return m_fetched; }

    std::optional<OrderEntity> findOrderById(const QString &id);
    // The order with this id, else the newest the text search finds.
    std::optional<OrderEntity> findOrderByIdOrQuery(const QString &text);

    // Cancels an open order first (its stock and money go back), then removes it. A delivered
    // order is refused; an unknown or removed id changes nothing.
    void deleteOrder(const QString &id);

    OrderEntity addOrder(const OrderEntity &order,
                         const std::optional<OrderCommandService::Payment> &payment);
    QCoro::Task<OrderEntity>
    addOrderWithCard(OrderEntity order, OrderCommandService::Payment payment, double cardAmount);
    void updateOrder(const OrderEntity &edited,
                     const std::optional<OrderCommandService::PaymentRevision> &revision
                     = std::nullopt);
    // Shows the new status in the list at once and puts the list back when the write fails.
    bool updateStatus(const QString &id, const QString &newStatus);
    // Answers the amount booked in kuruş.
    qint64 refundOrder(const QList<SaleItemInput> &lines,
                       const QString &orderId,
                       const QString &reason,
                       const QString &refundMethod);
    // Queues what the request asks to print, with the settings row when the request has none.
    QCoro::Task<> queueOrderPrints(OrderCommandService::PrintRequest request);

    // The selection bar's actions; each answers how many orders it changed and skips the orders
    // its rule does not allow. Delivered and cancelled orders keep their status. An id selected
    // twice counts once.
    int bulkDeleteOrders(const QStringList &ids);
    int bulkCancelOrders(const QStringList &ids);
    int bulkUpdateStatus(const QStringList &ids, const QString &status);

    // An order put back from, or purged from, the recycle bin.
    void orderRecovered(const QString &id);

private:
    QList<OrderEntity> fetchPage(int offset, const std::optional<QString> &status);
    void reloadFirstPage();
    void resetPaging();
    // Fails with the last load's error when the list never loaded.
    void requireLoaded() const;
    void removeFromList(const QSet<QString> &ids);
    // Everything that shows these orders, their customers, the stock and the figures reads
    // again, and a sync cycle is asked for.
    void afterWrite(const QSet<QString> &orderIds, const QSet<QString> &customerIds);
    void auditDelete(const QString &description, const OrderEntity &order);
    std::shared_ptr<OrderCommandService> commands() const;

    Ref m_ref;
    std::shared_ptr<IOrderRepository> m_repository;
    int m_fetched = 0;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    std::optional<QString> m_status;
    std::optional<QString> m_search;
    std::optional<QDateTime> m_dateFrom;
    std::optional<QDateTime> m_dateTo;
    bool m_overdueOnly = false;
};

} // namespace korvane
