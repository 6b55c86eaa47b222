#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/installment_models.h"
#include "domain/models/settings.h"
#include "providers/customers/installment_providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace korvane {

class Container;

// The "Taksit Planları & Vadeler" block of a customer's account screen: one card per plan with
// its totals, progress and installments, and per open installment the payment dialog and a
// WhatsApp reminder. It follows the customer's plan and installment providers by itself and
// takes no space while the plans load, failed to load, or there are none.
class CustomerInstallmentSection : public QWidget
{
    Q_OBJECT
public:
    enum class RowState { paid, partial, overdue, dueToday, waiting };

    // What a plan card adds up from its installments.
    struct PlanFigures
    {
        int paidCount = 0;
        double paidSum = 0.0;
        double remainingSum = 0.0;
        double progress = 0.0;
        bool completed = false;
    };

    CustomerInstallmentSection(Container &container,
                               CustomerEntity customer,
                               QWidget *parent = nullptr);

    // The account screen hands over the record again when it reloads (a new phone, a new name);
    // another customer's record moves the section to that account's plans.
    void setCustomer(const CustomerEntity &customer);
    const CustomerEntity &customer() const { return m_customer; }
    // Whether the section shows anything at all.
    bool hasContent() const { return m_hasContent; }

    static bool showsPlans(const PlansValue &plans);
    static RowState rowState(const CustomerInstallmentEntity &installment);
    static QString rowStateLabel(RowState state);
    static PlanFigures planFigures(const CustomerInstallmentPlanEntity &plan,
                                   const QList<CustomerInstallmentEntity> &installments);
    static QString planBadgeText(const CustomerInstallmentPlanEntity &plan,
                                 const PlanFigures &figures);
    static QString whatsAppReminderText(const CustomerEntity &customer,
                                        const CustomerInstallmentEntity &installment);
    // "https://" + host + "/" + number + "?text=" + the message as a URI component.
    static QUrl whatsAppReminderUrl(const QString &host,
                                    const QString &number,
                                    const QString &message);

private:
    void follow();
    void rebuild();
    QWidget *buildPlanCard(const CustomerInstallmentPlanEntity &plan,
                           const QList<CustomerInstallmentEntity> &installments);
    QWidget *buildInstallmentRow(const CustomerInstallmentEntity &installment, QWidget *parent);

    void sendWhatsAppInstallmentReminder(const CustomerInstallmentEntity &installment);
    QCoro::Task<> confirmCancelPlan(CustomerInstallmentPlanEntity plan);
    void printInstallmentPlan(const CustomerInstallmentPlanEntity &plan,
                              const QList<CustomerInstallmentEntity> &installments);
    static QCoro::Task<> queuePlanReceipt(std::shared_ptr<InstallmentsNotifier> installments,
                                          Settings settings,
                                          CustomerEntity customer,
                                          CustomerInstallmentPlanEntity plan,
                                          QList<CustomerInstallmentEntity> entries);
    QWidget *dialogHost();

    Container &m_container;
    CustomerEntity m_customer;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    bool m_hasContent = false;
    bool m_rebuildQueued = false;
    QList<ProviderSubscription> m_subscriptions;
};

} // namespace korvane
