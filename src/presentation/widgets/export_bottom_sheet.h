#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/financial_transaction_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace korvane {

class BottomSheet;
class Container;
class FileSharer;
class SmsController;

// The "Dışa Aktar" sheet of a customer's account: the statement as PDF over WhatsApp, as PDF or
// spreadsheet to share, the balance by SMS, or the PDF to any other program. One action runs at
// a time; while it runs every option is disabled and the running one shows a spinner. An action
// that outlives the sheet finishes its work and leaves the screen alone.
class ExportBottomSheet : public QWidget
{
    Q_OBJECT
public:
    ExportBottomSheet(Container &container, CustomerEntity customer,
                      QList<FinancialTransactionEntity> movements, QWidget *parent = nullptr);
    ~ExportBottomSheet() override;

    // Opens the sheet over `screen`; finishes when it has closed.
    static QCoro::Task<> show(QWidget *screen, Container &container, CustomerEntity customer,
                              QList<FinancialTransactionEntity> movements);
    using QWidget::show;

    bool isBusy() const { return m_busy; }
    // "whatsapp_pdf", "pdf", "excel", "sms" or "share_pdf" while one runs; else empty.
    QString runningAction() const { return m_running; }
    // The option of an action (named after it), for the screen's tests.
    QWidget *option(const QString &actionId) const;
    // The line under the customer's name.
    QString summaryLine() const;

private:
    struct Inputs;
    struct Option;

    void start(const QString &actionId);
    void setRunning(const QString &actionId);
    void refreshOptions();
    // Whether the sheet is still on screen (not closed, not closing).
    bool isShown() const;
    void closeSheet();
    void showError(const QString &message);

    static QCoro::Task<> runAction(QPointer<ExportBottomSheet> self, QString actionId,
                                   Inputs inputs);
    static QCoro::Task<bool> confirmWhatsApp(QPointer<ExportBottomSheet> self, Inputs inputs);

    Container &m_container;
    CustomerEntity m_customer;
    QList<FinancialTransactionEntity> m_movements;
    QPointer<BottomSheet> m_sheet;
    QPointer<QWidget> m_screen;
    QList<Option *> m_options;
    bool m_busy = false;
    QString m_running;
};

} // namespace korvane
