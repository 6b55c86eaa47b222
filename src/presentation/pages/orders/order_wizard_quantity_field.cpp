/*
 * Turns typed text into a quantity or a removal request. Submitting does not change m_value: the
 * field emits a signal and waits for its owner to call setValue() with the result, so m_value
 * remains the value to fall back to.
 */
#include "presentation/pages/orders/order_wizard_quantity_field.h"

#include "domain/utils/decimal_input.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"

namespace korvane {

OrderWizardQuantityField::OrderWizardQuantityField(OrderCreationDialogState &state,
                                                   QWidget *parent)
    : DecimalField(&DecimalInput::leadingQuantity, parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("orderWizardQuantityField"));
    setAlignment(Qt::AlignCenter);
    setText(OrderCreationDialogState::_formatQuantity(m_value));
    // clearFocus() leads to focusOutEvent(), which submits; calling submitValue() here as well
    // would report the same number twice.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // Giving up the focus submits.
        if (hasFocus())
            clearFocus();
        else
            submitValue();
    });
}

void OrderWizardQuantityField::setValue(double value)
{
    if (value == m_value)
        return;
    // Stored even while the user is typing, so a rejected entry falls back to the newest quantity.
    m_value = value;
    if (!hasFocus())
        setText(OrderCreationDialogState::_formatQuantity(value));
}

void OrderWizardQuantityField::focusOutEvent(QFocusEvent *event)
{
    DecimalField::focusOutEvent(event);
    submitValue();
}

void OrderWizardQuantityField::submitValue()
{
    const std::optional<double> read = DecimalInput::read(text());
    if (!read || !OrderCreationDialogState::isAcceptableQuantity(*read)) {
        setText(OrderCreationDialogState::_formatQuantity(m_value));
        if (read)
            m_state._showNotification(OrderCreationDialogState::quantityTooLargeMessage(), true);
        return;
    }
    // 0.5 is reported as a quantity, while 0 and 0.0001 ask for removal.
    if (*read > 0.0001)
        Q_EMIT quantityChanged(*read);
    else
        Q_EMIT removeRequested();
}

} // namespace korvane
