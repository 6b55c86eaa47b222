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

// Turns part or all of one escrow batch into a purchase at the day's base price, settled against
// the farmer's debt, in cash or as credit. Once the cut is stored the form never stores again:
// a later failure only closes it with a warning.
class PriceCutDialog : public HazelnutFormDialog
{
    Q_OBJECT
public:
    static std::optional<QString> kgError(const QString &text, double remainingKg);
    static std::optional<QString> priceError(const QString &text);
    // OFFSET_DEBT for a customer who owes more than a kuruş, else ACCOUNT_CREDIT.
    static QString initialSettlement(double balance);

    PriceCutDialog(Container &container, CustomerEntity customer, CustomerHazelnutEscrowEntity batch,
                   QWidget *parent = nullptr);

    QString settlementType() const;
    void setSettlementType(const QString &type);
    QCheckBox *printOption() const { return m_print; }
    QCheckBox *whatsappOption() const { return m_whatsapp; }
    // The screen the farmer's text is reported on; none sends no text.
    void setCallingScreen(QObject *screen) { m_screen = screen; }
    bool hasCommitted() const { return m_committed; }

    static QCoro::Task<> showPriceCutDialog(QWidget *host, Container &container,
                                            CustomerEntity customer,
                                            CustomerHazelnutEscrowEntity batch);

private:
    void refresh();
    QCoro::Task<> confirm();

    QPointer<Container> m_container;
    CustomerEntity m_customer;
    CustomerHazelnutEscrowEntity m_batch;
    QCheckBox *m_print = nullptr;
    QCheckBox *m_whatsapp = nullptr;
    QPointer<QObject> m_screen;
    QLabel *m_unitPrice = nullptr;
    QLabel *m_total = nullptr;
    bool m_committed = false;
};

} // namespace korvane
