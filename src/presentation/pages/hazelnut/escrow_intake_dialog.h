#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace korvane {

class Container;

// The weighbridge desk: takes one batch of a farmer's hazelnuts into a warehouse, shows tare,
// net and the 50-rendiment equivalent while the user types, and after storing prints the receipt
// and the sack labels as ticked. Once the batch is stored the form never stores again: later
// failures only turn the closing notice into a warning.
class EscrowIntakeDialog : public HazelnutFormDialog
{
    Q_OBJECT
public:
    struct Figures
    {
        double grossKg = 0.0;
        int sacks = 0;
        double tarePerSack = 1.0;
        double totalTare = 0.0;
        double tareKg = 0.0;
        double netKg = 0.0;
        double rendiment = 50.0;
        double equivalentKg = 0.0;
    };
    // The live figures of the typed texts.
    static Figures compute(const QString &gross, const QString &sacks, const QString &tarePerSack,
                           const QString &totalTare, const QString &rendiment, bool totalTareMode);
    static std::optional<QString> grossError(const QString &text, double tareKg);
    static std::optional<QString> totalTareError(const QString &text);
    static std::optional<QString> rendimentError(const QString &text);

    EscrowIntakeDialog(Container &container, CustomerEntity customer,
                       QList<WarehouseEntity> warehouses, QWidget *parent = nullptr);

    Figures figures() const;
    bool totalTareMode() const { return m_totalTareMode; }
    QToolButton *tareSwapButton() const { return m_swap; }
    QToolButton *quickAddButton() const { return m_quickAdd; }
    QCheckBox *receiptOption() const { return m_receipt; }
    QCheckBox *labelsOption() const { return m_labels; }
    QCheckBox *whatsappOption() const { return m_whatsapp; }
    // The screen the farmer's text is reported on; none sends no text.
    void setCallingScreen(QObject *screen) { m_screen = screen; }
    // True once a batch of this opening is stored.
    bool hasCommitted() const { return m_committed; }

    // Opens the dialog for `customer` over `host`; finishes when it is closed.
    static QCoro::Task<> showAddEscrowDialog(QWidget *host, Container &container,
                                             CustomerEntity customer);

private:
    void setTotalTareMode(bool on);
    void refresh();
    void fillWarehouses(const QString &selectId);
    bool validate();
    QCoro::Task<> save();
    QCoro::Task<> quickAddWarehouse();

    QPointer<Container> m_container;
    QPointer<QObject> m_screen;
    CustomerEntity m_customer;
    QList<WarehouseEntity> m_warehouses;
    bool m_totalTareMode = false;
    bool m_committed = false;
    bool m_labelsWanted = true;
    QToolButton *m_swap = nullptr;
    QToolButton *m_quickAdd = nullptr;
    QWidget *m_perSackBox = nullptr;
    QWidget *m_totalBox = nullptr;
    QLabel *m_tareLine = nullptr;
    QLabel *m_rendimentLine = nullptr;
    QLabel *m_netLine = nullptr;
    QLabel *m_equivalentLine = nullptr;
    QCheckBox *m_receipt = nullptr;
    QCheckBox *m_labels = nullptr;
    QCheckBox *m_whatsapp = nullptr;
};

} // namespace korvane
