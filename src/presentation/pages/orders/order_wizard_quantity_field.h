#pragma once

#include "presentation/widgets/decimal_field.h"

namespace korvane {

class OrderCreationDialogState;

// The small quantity box of the product cards and cart lines. It shows the quantity as the
// wizard writes quantities and submits when it loses the focus or on Enter: a number above
// 0.0001 is reported with quantityChanged, 0.0001 or less asks for the line's removal, an
// unreadable text (a lone comma) or a quantity beyond the wizard's limit puts the shown value
// back (the latter with a notice). A new value from outside replaces the text only while the
// user is not typing in the field.
class OrderWizardQuantityField : public DecimalField
{
    Q_OBJECT
public:
    OrderWizardQuantityField(OrderCreationDialogState &state, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    void submitValue();

Q_SIGNALS:
    void quantityChanged(double quantity);
    void removeRequested();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    OrderCreationDialogState &m_state;
    double m_value = 0.0;
};

} // namespace korvane
