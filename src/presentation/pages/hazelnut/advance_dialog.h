#pragma once

#include "domain/models/customer_entity.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QCheckBox;
class QRadioButton;

namespace korvane {

class Container;

// Pays a farmer money now against hazelnuts promised for the harvest; the advance becomes his
// debt. Once stored the form never stores again: later failures only end up in the log.
class AdvanceDialog : public HazelnutFormDialog
{
    Q_OBJECT
public:
    static std::optional<QString> amountError(const QString &text);
    // The promised kilograms: a typed number, or none for anything else.
    static std::optional<double> commitment(const QString &text);

    AdvanceDialog(Container &container, CustomerEntity customer, QPointer<QObject> screen,
                  QWidget *parent = nullptr);

    QString paymentMethod() const;
    QCheckBox *printOption() const { return m_print; }
    QCheckBox *whatsappOption() const { return m_whatsapp; }
    QRadioButton *bankOption() const { return m_bank; }

    static QCoro::Task<> showAddAdvanceDialog(QWidget *host, Container &container,
                                              CustomerEntity customer);

private:
    QCoro::Task<> confirm();

    QPointer<Container> m_container;
    CustomerEntity m_customer;
    QPointer<QObject> m_screen;
    QRadioButton *m_cash = nullptr;
    QRadioButton *m_bank = nullptr;
    QCheckBox *m_print = nullptr;
    QCheckBox *m_whatsapp = nullptr;
    bool m_committed = false;
};

} // namespace korvane
