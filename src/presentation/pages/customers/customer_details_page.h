#pragma once

#include "domain/models/customer_entity.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace korvane {

class Container;
class CustomerLedgerView;

// One customer's account screen: a header coloured by the balance with the customer's actions,
// two tabs, and on the ledger tab the balance cards, the collection and debt buttons, the
// installment plans and the ledger by month. It renders what the customer providers hold and
// rebuilds when any of them changes; the writes run in the dialogs and state holders it opens.
class CustomerDetailsPage : public QWidget
{
    Q_OBJECT
public:
    CustomerDetailsPage(Container &container, QString id, QWidget *parent = nullptr);
    ~CustomerDetailsPage() override;

    const QString &id() const { return m_id; }
    // The balance the screen shows: the balance details' when they are loaded, else the
    // record's.
    double screenBalance() const;

    // Reads every provider of the screen again.
    void refresh();

private Q_SLOTS:
    void openManualDebtDialog();
    void openReminder();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kCompactWidth = 600;

    void applyWidth();
    void scheduleRender();
    void render();
    void showStatus(QWidget *status);
    void renderLoaded(const CustomerEntity &customer);
    QWidget *buildHeader(const CustomerEntity &customer, double balance);
    QWidget *buildTabs(int tab);
    QWidget *buildLedgerTab(const CustomerEntity &customer, double balance);
    QWidget *buildBalanceRow();
    QWidget *buildLedger(double balance);
    void close();
    void editCustomer();
    void confirmDelete();
    void deleteCustomer(const QString &approverId, const QString &approverName);
    void collect();
    void openExport();
    void invalidateAccount();

    Container &m_container;
    QString m_id;
    std::optional<CustomerEntity> m_customer;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    // The installment section of the ledger tab goes here.
    QVBoxLayout *m_installmentSlot = nullptr;
    QPointer<CustomerLedgerView> m_ledger;
    QList<QPointer<QPushButton>> m_compactButtons;
    bool m_renderQueued = false;
};

} // namespace korvane
