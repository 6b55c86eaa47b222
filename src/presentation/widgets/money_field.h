#pragma once

#include "presentation/widgets/decimal_field.h"

namespace korvane {

// An amount in lira: digits with at most one comma or point and two decimals, "₺ " in front,
// hint "0,00". Text that does not read as a number counts as 0.
class MoneyField : public DecimalField
{
    Q_OBJECT
public:
    explicit MoneyField(QWidget *parent = nullptr);

    // For fields the program fills with grouped texts ("1.234,50"): read with the grouping
    // points removed.
    void setReadsGroupedText(bool grouped) { m_grouped = grouped; }

    double value() const;
    qint64 cents() const;
    // Shows the amount as "12,50"; the text changes, no edit is reported.
    void setValue(double amount);

Q_SIGNALS:
    // Every edit, with the amount the new text stands for.
    void valueEdited(double amount);

private:
    bool m_grouped = false;
};

} // namespace korvane
