#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

namespace korvane {

class Container;
class HazelnutController;

// One escrow movement as it stood when opened: its figures, and its receipt or statement,
// sack labels and WhatsApp text sent again. Nothing in it changes data.
class EscrowMovementDialog : public HazelnutFormDialog
{
    Q_OBJECT
public:
    // "Borca Mahsup", "Kasadan Nakit Ödeme", else "Cariye Alacak".
    static QString settlementLabel(const std::optional<QString> &type);
    // The batch and the cut the documents are printed from, rebuilt from the movement.
    static CustomerHazelnutEscrowEntity batchRecord(const CustomerEscrowMovementEntity &movement);
    static HazelnutPriceCutEntity cutRecord(const CustomerEscrowMovementEntity &movement);
    struct Line
    {
        QString label;
        QString value;
    };
    // The lines shown, in order; an empty label stands for the divider.
    static QList<Line> lines(const CustomerEscrowMovementEntity &movement, const QString &customerName);

    // Prints one label per sack of `batch` and tells the user how it went.
    static QCoro::Task<> printSackLabels(std::shared_ptr<HazelnutController> controller, CustomerEntity customer,
                                         CustomerHazelnutEscrowEntity batch);

    EscrowMovementDialog(Container &container, CustomerEntity customer, CustomerEscrowMovementEntity movement,
                         QWidget *parent = nullptr);

    static QCoro::Task<> showMovementDetailDialog(QWidget *host, Container &container, CustomerEntity customer,
                                                  CustomerEscrowMovementEntity movement);

private:
    bool isIntake() const;
    QCoro::Task<> print();
    QCoro::Task<> printLabels();
    QCoro::Task<> sendWhatsApp();

    QPointer<Container> m_container;
    CustomerEntity m_customer;
    CustomerEscrowMovementEntity m_movement;
};

} // namespace korvane
