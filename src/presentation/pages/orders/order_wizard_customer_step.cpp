/*
 * Keeps the shared customer picker and the wizard state in step with each other. The picker's
 * callbacks write a choice or a cleared choice into the state, and the state's changed signal
 * carries a customer set elsewhere back to the picker. The state is held by reference and has to
 * outlive this widget.
 */
#include "presentation/pages/orders/order_wizard_customer_step.h"

#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/widgets/customer_picker_widget.h"

#include <QVBoxLayout>

namespace korvane {

OrderWizardCustomerStep::OrderWizardCustomerStep(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("orderWizardCustomerStep"));
    CustomerPickerWidget::Callbacks callbacks;
    callbacks.onCustomerSelected = [this](const CustomerEntity &customer) {
        m_state.setSelectedCustomer(customer);
    };
    callbacks.onClearSelection = [this] { m_state.setSelectedCustomer(std::nullopt); };
    callbacks.onCustomerAdded = [this](const CustomerEntity &customer) {
        m_state.setSelectedCustomer(customer);
        // The customer is stored before the wizard advances, so whatever opens next already finds
        // it in the state.
        m_state._showNotification(customer.name + QStringLiteral(" seçildi ve siparişe atandı."));
        m_state._nextStep();
    };
    m_picker = new CustomerPickerWidget(m_state.container(), ordersCustomerPickerConfig(),
                                        m_state._selectedCustomer(), std::move(callbacks), false,
                                        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_picker);
    // An edited order's customer arrives after the step is built.
    connect(&m_state, &OrderCreationDialogState::changed, this, [this] {
        const auto &chosen = m_state._selectedCustomer();
        const auto &shown = m_picker->selectedCustomer();
        // Two empty choices, or two customers with the same id, leave the picker alone, which
        // keeps a choice from being handed back and forth. Only ids count, so a new name under the
        // same id is not pushed.
        if (chosen.has_value() != shown.has_value() || (chosen && chosen->id != shown->id))
            m_picker->setSelectedCustomer(chosen);
    });
}

} // namespace korvane
