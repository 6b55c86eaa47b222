#pragma once

#include "domain/utils/money_input.h"
#include "presentation/widgets/decimal_field.h"

namespace korvane {

// An amount in lira, typed the Turkish way (MoneyInput): digits and thousands points, at most
// one comma and two decimals, "₺ " in front, hint "0,00". A text that is no amount counts as 0.
class MoneyField : public DecimalField
{
    Q_OBJECT
public:
    explicit MoneyField(QWidget *parent = nullptr);

    MoneyInput::Reading reading() const;
    double value() const;
    qint64 cents() const;
    // Shows the amount as "12,50"; the text changes, no edit is reported.
    void setValue(double amount);

Q_SIGNALS:
    // Every edit, with the amount the new text stands for.
    void valueEdited(double amount);
};

// The typing rules of the amount fields that are plain line edits; whatever they let in is read
// by MoneyInput.
struct MoneyEntry
{
    // Only digits, points and commas: an edit bringing any other character is refused whole,
    // and the reading says what is wrong with the rest when the amount is taken.
    static void allowAmountCharacters(QLineEdit *field);
    // What MoneyInput::leadingText keeps, as in a MoneyField.
    static void keepAmountShape(QLineEdit *field);
};

} // namespace korvane
