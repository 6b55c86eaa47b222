#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QCheckBox;
class QLabel;

namespace korvane {

class Container;

// Cuts the price over all of a farmer's open batches at once, oldest first, each at its own
// rendiment, and settles the total against his debt, in cash or as credit. Once the cuts are
// stored the form never stores again.
class BulkPriceCutDialog : public HazelnutFormDialog
{
    Q_OBJECT
public:
    struct Row
    {
        QString receipt;
        double kg = 0.0;
        double rendiment = 0.0;
        double unitPrice = 0.0;
        double total = 0.0;
    };
    struct Preview
    {
        QList<Row> rows;
        double total = 0.0;
        double averageRendiment = 0.0;
        double averagePrice = 0.0;
        double debtOffset = 0.0;
        double cashPaid = 0.0;
    };
    // How `kg` at `basePrice` falls on `batches` (taken oldest first), for a farmer whose balance
    // is `balance`; `givenAverage` stands in while no quantity is typed.
    static Preview preview(const QList<CustomerHazelnutEscrowEntity> &batches, double kg, double basePrice,
                           double givenAverage, double balance);
    // The batches oldest first, the order the cuts take them.
    static QList<CustomerHazelnutEscrowEntity> oldestFirst(QList<CustomerHazelnutEscrowEntity> batches);
    // The farmer's escrow left after each cut of `cuts` (in order), given what is left after all.
    static QList<double> remainingAfterEach(const QList<HazelnutPriceCutEntity> &cuts, double remainingAfterAll);

    BulkPriceCutDialog(Container &container, CustomerEntity customer, QList<CustomerHazelnutEscrowEntity> batches,
                       double averageRendiment, double totalRemainingKg, QPointer<QObject> screen,
                       QWidget *parent = nullptr);

    QString settlementType() const;
    void setSettlementType(const QString &type);
    QCheckBox *printOption() const { return m_print; }
    QCheckBox *whatsappOption() const { return m_whatsapp; }

    static QCoro::Task<> showBulkPriceCutDialog(QWidget *host, Container &container, CustomerEntity customer,
                                                QList<CustomerHazelnutEscrowEntity> batches, double averageRendiment,
                                                double totalRemainingKg);

private:
    void refresh();
    QCoro::Task<> confirm();

    QPointer<Container> m_container;
    CustomerEntity m_customer;
    QList<CustomerHazelnutEscrowEntity> m_batches;
    double m_average = 50.0;
    double m_totalKg = 0.0;
    QPointer<QObject> m_screen;
    QCheckBox *m_print = nullptr;
    QCheckBox *m_whatsapp = nullptr;
    QWidget *m_distribution = nullptr;
    QLabel *m_distributionLines = nullptr;
    QLabel *m_averageLabel = nullptr;
    QLabel *m_averagePrice = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_offsetSubtitle = nullptr;
    bool m_committed = false;
};

} // namespace korvane
