#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/installment_models.h"
#include "domain/models/settings.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class Container;
class InstallmentsNotifier;
class CircularProgress;
class KorvaneSwitch;

// The two money dialogs of a customer's account screen: a debt put on the account (once, or as
// a monthly installment plan with an optional down payment) and a payment on one installment.
// Each checks its fields only when the primary button is pressed, keeps every input when the
// recording is refused, and reports the outcome through the notification strip.
class CustomerDetailsDialogs
{
public:
    // Opens the debt dialog over `host` and finishes when it closes.
    static QCoro::Task<> showManualDebtDialog(QWidget *host,
                                              Container *container,
                                              CustomerEntity customer);
    // Opens the payment dialog of `installment` over `host` and finishes when it closes.
    static QCoro::Task<> showPayInstallmentDialog(QWidget *host,
                                                  Container *container,
                                                  CustomerEntity customer,
                                                  CustomerInstallmentEntity installment);

    // The "Ödeme Özeti" lines of a plan of `total` with `downPayment` taken now, split into
    // `count` installments, the first due on `firstDue`.
    static QStringList planSummaryLines(double total,
                                        double downPayment,
                                        int count,
                                        const QDate &firstDue);
    // The days the first due date may be picked from, counted from `today`.
    static std::pair<QDate, QDate> firstDueDateRange(const QDate &today);
};

// The debt dialog's content; shown by CustomerDetailsDialogs::showManualDebtDialog.
class ManualDebtDialog : public QWidget
{
    Q_OBJECT
public:
    ManualDebtDialog(Container *container, CustomerEntity customer, QWidget *parent = nullptr);

    bool isPlanMode() const { return m_planMode; }
    void setPlanMode(bool plan);
    QDateTime firstDueDate() const { return m_firstDueDate; }
    void setFirstDueDate(const QDateTime &date);
    bool isSubmitting() const { return m_submitting; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPlanInputs();
    void fitCard();
    void refresh();
    bool validate();
    QCoro::Task<> submit();
    QCoro::Task<> pickFirstDueDate();
    void setSubmitting(bool submitting);

    Container *m_container;
    CustomerEntity m_customer;
    bool m_planMode = false;
    bool m_submitting = false;
    QDateTime m_firstDueDate;

    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_oneTimeButton = nullptr;
    QPushButton *m_planButton = nullptr;
    QLabel *m_amountLabel = nullptr;
    QLineEdit *m_amount = nullptr;
    QLabel *m_amountError = nullptr;
    QWidget *m_planInputs = nullptr;
    QComboBox *m_count = nullptr;
    QLineEdit *m_downPayment = nullptr;
    QLabel *m_downPaymentError = nullptr;
    QWidget *m_methodBox = nullptr;
    QComboBox *m_method = nullptr;
    QPushButton *m_dueDate = nullptr;
    QLabel *m_summary = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_printBox = nullptr;
    KorvaneSwitch *m_printPlan = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    CircularProgress *m_progress = nullptr;
};

// The installment payment dialog's content; shown by
// CustomerDetailsDialogs::showPayInstallmentDialog.
class PayInstallmentDialog : public QWidget
{
    Q_OBJECT
public:
    PayInstallmentDialog(Container *container,
                         CustomerEntity customer,
                         CustomerInstallmentEntity installment,
                         QWidget *parent = nullptr);

    bool isSubmitting() const { return m_submitting; }

private:
    bool validate();
    QCoro::Task<> submit();
    void queueReceipt(double amount, const QString &method);
    static QCoro::Task<> queuePaymentReceipt(std::shared_ptr<InstallmentsNotifier> installments,
                                             CustomerEntity customer,
                                             CustomerInstallmentEntity paid,
                                             std::optional<QString> nextDueDate,
                                             QString method,
                                             int remainingCount,
                                             double amount,
                                             double remainingDebt,
                                             Settings settings);
    void setSubmitting(bool submitting);

    Container *m_container;
    CustomerEntity m_customer;
    CustomerInstallmentEntity m_installment;
    bool m_submitting = false;

    QLineEdit *m_amount = nullptr;
    QLabel *m_amountError = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_note = nullptr;
    KorvaneSwitch *m_printReceipt = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    CircularProgress *m_progress = nullptr;
};

} // namespace korvane
