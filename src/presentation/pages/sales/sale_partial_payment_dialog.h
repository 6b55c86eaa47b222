#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/models/sale_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class Container;

// Takes a payment towards the open amount of one recorded sale, by cash, card or transfer.
//
// A card payment, once the terminal approved it, is always seen through: it is recorded, or
// marked unreconciled in the terminal journal when recording fails, whether or not the dialog
// is still there. While a payment runs the dialog cannot be closed and "Öde" does nothing, the
// dialog keeps one terminal key for its whole life, and an approved card that failed to record
// is recorded on the next press without charging it again. What follows a recorded payment
// (the journal's commit mark, the reload, closing) never reports the payment as failed.
class SalePartialPaymentDialog : public QWidget
{
    Q_OBJECT
public:
    SalePartialPaymentDialog(Container *container,
                             SaleEntity sale,
                             qint64 remainingCents,
                             QWidget *screen,
                             QWidget *parent = nullptr);

    // With the Core Next engine a single sale takes no payment: a named customer's sale points
    // to the customer's collection screen, any other gets a notice. Returns at once.
    static void open(QWidget *screen, Container *container, SaleEntity sale, qint64 remainingCents);

    // The message under the amount field for `text`, or empty when it may be paid.
    static QString validationError(const QString &text, qint64 remainingCents);

    const QString &idempotencyKey() const { return m_key; }
    bool isSubmitting() const { return m_submitting; }

private:
    void submit();
    void setSubmitting(bool submitting);
    static QCoro::Task<> pay(QPointer<SalePartialPaymentDialog> dialog,
                             QPointer<QWidget> screen,
                             QPointer<Container> container,
                             QString saleId,
                             QString method,
                             double amount,
                             QString key,
                             std::optional<AuthorizedCardPayment> authorized);

    Container *m_container;
    SaleEntity m_sale;
    qint64 m_remainingCents;
    QPointer<QWidget> m_screen;
    QString m_key;
    bool m_submitting = false;
    // An approved card whose recording failed: the next press records it without the terminal.
    std::optional<AuthorizedCardPayment> m_authorized;
    double m_authorizedAmount = 0;
    QLineEdit *m_amount = nullptr;
    QLabel *m_error = nullptr;
    QComboBox *m_method = nullptr;
    QPushButton *m_pay = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
