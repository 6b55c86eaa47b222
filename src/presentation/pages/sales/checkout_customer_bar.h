#pragma once

#include "domain/models/customer_entity.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace korvane {

class Container;
class CustomerPickerWidget;
class HostOverlay;

// How the bar shows a customer's balance: the caption, the amount and the colour of both.
struct CustomerBalanceLook
{
    QString caption;
    QString amount;
    QColor color;

    static CustomerBalanceLook of(double balance);
};

// The picker frame the bar opens: the title with a close button over the shared customer
// picker bound to the counter's customer list. A choice, a new customer or "Kaldır" is reported
// through the action and closes the frame it sits in.
class CustomerSelectionSheet : public QWidget
{
    Q_OBJECT
public:
    CustomerSelectionSheet(Container &container,
                           std::optional<CustomerEntity> customer,
                           std::function<void(std::optional<CustomerEntity>)> select,
                           bool inDialog,
                           QWidget *parent = nullptr);

    CustomerPickerWidget *picker() const { return m_picker; }
    QToolButton *closeButton() const { return m_close; }

private:
    void chooseAndClose(std::optional<CustomerEntity> customer);
    void close();

    std::function<void(std::optional<CustomerEntity>)> m_select;
    CustomerPickerWidget *m_picker = nullptr;
    QToolButton *m_close = nullptr;
};

// The first row of the checkout: whom the sale is for with the balance state, the way to the
// picker, "Temizle" and the automatic receipt toggle. It keeps no customer of its own: the
// host gives the cart's one and hears every choice through the action.
class CheckoutCustomerBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDialogFromWidth = 600;

    CheckoutCustomerBar(Container &container,
                        std::function<void(std::optional<CustomerEntity>)> select,
                        QWidget *parent = nullptr);

    void setCustomer(std::optional<CustomerEntity> customer);
    const std::optional<CustomerEntity> &customer() const { return m_customer; }

    // A dialog over the window from kDialogFromWidth on, a bottom sheet on narrower ones.
    HostOverlay *openCustomerSelection();

    QToolButton *selectChip() const { return m_selectChip; }
    QWidget *customerPart() const { return m_customerPart; }
    QLabel *avatar() const { return m_avatar; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *phoneLabel() const { return m_phone; }
    QLabel *balanceCaption() const { return m_balanceCaption; }
    QLabel *balanceAmount() const { return m_balanceAmount; }
    QToolButton *clearChip() const { return m_clearChip; }
    QToolButton *receiptToggle() const { return m_receiptToggle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderReceiptToggle();
    void togglePrintReceipt();

    Container &m_container;
    std::function<void(std::optional<CustomerEntity>)> m_select;
    std::optional<CustomerEntity> m_customer;

    QWidget *m_customerPart = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_balanceCaption = nullptr;
    QLabel *m_balanceAmount = nullptr;
    QToolButton *m_selectChip = nullptr;
    QToolButton *m_clearChip = nullptr;
    QToolButton *m_receiptToggle = nullptr;
};

} // namespace korvane
