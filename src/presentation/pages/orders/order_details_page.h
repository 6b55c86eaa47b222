#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace korvane {

class Container;

// One order in full: its countdown, the status steps that move it, the customer with the
// contact links, what is paid and still owed, its lines, and the print, edit and delete
// actions. It reads the order, its payments and its customer from providers and renders again
// whenever they change; the dialogs it opens write and invalidate them.
class OrderDetailsPage : public QWidget
{
    Q_OBJECT
public:
    // From this window width the screen is a dialog over the current one, else a full page.
    static constexpr int kDialogFromWidth = 900;

    OrderDetailsPage(Container &container,
                     QString orderId,
                     bool withCloseButton,
                     QWidget *parent = nullptr);

    // Opens the screen over `host`'s window with its close button; finishes when it is closed.
    static QCoro::Task<> show(QWidget *host, Container &container, QString orderId);

    const QString &orderId() const { return m_orderId; }

    // Delivers the order: at once when nothing is owed, else through the cash-out sheet.
    QCoro::Task<> handleDelivery(OrderEntity order);
    QCoro::Task<> confirmDelete(OrderEntity order);
    QCoro::Task<> confirmCancel(OrderEntity order);
    // Opens the order wizard on this order; the screen reloads the order when it closes.
    QCoro::Task<> editOrder(OrderEntity order);

private:
    void render();
    void renderAppBar(const std::optional<OrderEntity> &order);
    QWidget *buildCountdown(const OrderEntity &order);
    QWidget *buildStatusPanel(const OrderEntity &order);
    QWidget *buildInfoCard(const OrderEntity &order,
                           const std::optional<CustomerEntity> &customer,
                           const std::optional<QString> &lookedUpName);
    void addPaymentRows(QVBoxLayout *column, const OrderEntity &order);
    QCoro::Task<> takePayment(OrderEntity order);
    QWidget *buildLinesCard(const OrderEntity &order);
    QWidget *buildDeliveredPanel(const OrderEntity &order);
    void stepTapped(const OrderEntity &order, const QString &status);
    QCoro::Task<> printReceipt(OrderEntity order, std::optional<CustomerEntity> customer);
    QCoro::Task<> printLabel(OrderEntity order, std::optional<CustomerEntity> customer);
    void openContact(const QUrl &url);
    // Closes the screen: its dialog, or the route it was pushed as.
    void closeScreen();

    Container &m_container;
    QString m_orderId;
    bool m_withCloseButton;
    QString m_listenedCustomer;
    QHBoxLayout *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_actions = nullptr;
    QVBoxLayout *m_body = nullptr;
};

} // namespace korvane
