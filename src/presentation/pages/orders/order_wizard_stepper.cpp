/*
 * Shows the wizard's progress and turns taps into step changes. A tap goes through tapTarget() to
 * the state, and the state's changed signal then redraws the bar, so the bar does not get ahead of
 * the state.
 */
#include "presentation/pages/orders/order_wizard_stepper.h"

#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/widgets/step_bar.h"

#include <QHBoxLayout>

namespace korvane {

OrderWizardStepper::OrderWizardStepper(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("orderWizardStepper"));
    // The positions are the state's step numbers: tapTarget() and the badge's index 2 rely on this
    // order.
    m_bar = new StepBar({ { QStringLiteral("Müşteri"), QStringLiteral("person") },
                          { QStringLiteral("Ürünler"), QStringLiteral("inventory") },
                          { QStringLiteral("Sepet"), QStringLiteral("cart") },
                          { QStringLiteral("Ödeme"), QStringLiteral("money") } },
                        this);
    m_bar->setAccentColor(QColor(0x16, 0xA3, 0x4A));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_bar);
    layout->addStretch();
    connect(m_bar, &StepBar::stepTapped, this, &OrderWizardStepper::tap);
    connect(&m_state, &OrderCreationDialogState::changed, this, &OrderWizardStepper::refresh);
    refresh();
}

// Static, so the rule can be asked without a widget. From step 0 with an empty cart, a tap on 3
// gives -1; with lines in the cart it gives 3. The current step returns itself.
int OrderWizardStepper::tapTarget(const OrderCreationDialogState &state, int target)
{
    if (target < 0 || target > 3)
        return -1;
    if (target <= state._currentStep())
        return target;
    if (target == 1)
        return state._selectedCustomer() ? 1 : -1;
    return state._cart().isEmpty() ? -1 : target;
}

void OrderWizardStepper::tap(int target)
{
    const int step = tapTarget(m_state, target);
    if (step >= 0)
        m_state.setCurrentStep(step);
}

void OrderWizardStepper::refresh()
{
    m_bar->setCurrentIndex(m_state._currentStep());
    // The badge shows the sum of the quantities, not the number of lines, and is cleared for an
    // empty cart.
    m_bar->setBadge(2, m_state._cart().isEmpty()
                            ? QString()
                            : OrderCreationDialogState::_formatQuantity(
                                      m_state.cartQuantityTotal()));
}

} // namespace korvane
