#pragma once

#include <QWidget>

namespace korvane {

class OrderCreationDialogState;
class StepBar;

// The wizard's header of four steps. It follows the state on every change (marks, the cart's
// quantity badge) and moves the state on a tap when the rules allow: back always, to the
// products with a customer, to the cart or the payment with lines in the cart.
class OrderWizardStepper : public QWidget
{
    Q_OBJECT
public:
    OrderWizardStepper(OrderCreationDialogState &state, QWidget *parent = nullptr);

    StepBar *bar() const { return m_bar; }
    // The step a tap on `target` leads to from the state as it stands, or -1 for none.
    static int tapTarget(const OrderCreationDialogState &state, int target);
    void tap(int target);

private:
    void refresh();

    OrderCreationDialogState &m_state;
    StepBar *m_bar = nullptr;
};

} // namespace korvane
