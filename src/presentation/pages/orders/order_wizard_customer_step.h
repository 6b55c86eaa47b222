#pragma once

#include <QWidget>

namespace korvane {

class CustomerPickerWidget;
class OrderCreationDialogState;

// Step one: the shared customer picker on the wizard's own customer list. A customer chosen in
// the list only becomes the order's; one handed back by the add form also moves the wizard on
// to the products, with a notice.
class OrderWizardCustomerStep : public QWidget
{
    Q_OBJECT
public:
    OrderWizardCustomerStep(OrderCreationDialogState &state, QWidget *parent = nullptr);

    CustomerPickerWidget *picker() const { return m_picker; }

private:
    OrderCreationDialogState &m_state;
    CustomerPickerWidget *m_picker = nullptr;
};

} // namespace korvane
