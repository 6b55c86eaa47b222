/*
 * Reports a quantity once per edit, on Enter or on losing focus. submit() compares the text with
 * the last accepted one, which setQuantity() also updates, so values set by code are not reported
 * as the user's.
 */
#include "presentation/widgets/quantity_field.h"

#include "domain/utils/decimal_input.h"

namespace korvane {

QuantityField::QuantityField(QWidget *parent)
    : DecimalField(&DecimalInput::leadingQuantity, parent)
{
    setPlaceholderText(QStringLiteral("0"));
    setQuantity(0);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        submit();
        clearFocus();
    });
}

void QuantityField::setQuantity(double quantity)
{
    m_quantity = quantity;
    m_submittedText = DecimalInput::quantityText(quantity);
    setText(m_submittedText);
}

void QuantityField::focusOutEvent(QFocusEvent *event)
{
    DecimalField::focusOutEvent(event);
    submit();
}

void QuantityField::submit()
{
    // Enter submits and then gives up the focus, which must not submit a second time.
    if (text() == m_submittedText)
        return;
    const std::optional<double> read = DecimalInput::read(text());
    if (!read) {
        // The last accepted text returns as it was typed, and no signal is sent.
        setText(m_submittedText);
        return;
    }
    m_quantity = *read;
    m_submittedText = text();
    Q_EMIT quantitySubmitted(m_quantity);
}

} // namespace korvane
