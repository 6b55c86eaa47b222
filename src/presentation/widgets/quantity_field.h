#pragma once

#include "presentation/widgets/decimal_field.h"

namespace korvane {

// A quantity or weight: digits with at most one comma or point. Enter or leaving the field
// submits it: a readable text is reported with quantitySubmitted, an unreadable one (empty, a
// lone comma) puts the last quantity back.
class QuantityField : public DecimalField
{
    Q_OBJECT
public:
    explicit QuantityField(QWidget *parent = nullptr);

    // The quantity shown when nothing else was submitted; "3", "1,25".
    void setQuantity(double quantity);
    double quantity() const { return m_quantity; }

Q_SIGNALS:
    void quantitySubmitted(double quantity);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void submit();

    double m_quantity = 0;
    QString m_submittedText;
};

} // namespace korvane
