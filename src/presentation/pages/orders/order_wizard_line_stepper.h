#pragma once

#include <QLineEdit>
#include <QWidget>

class QToolButton;

namespace korvane {

class OrderCreationDialogState;

// The quantity control of a wizard line: minus, the typed quantity, plus. It only reports; the
// step that owns the line decides what each press does to the cart.
class OrderWizardLineStepper : public QWidget
{
    Q_OBJECT
public:
    OrderWizardLineStepper(double quantity, QWidget *parent = nullptr);
    // The typed quantity in the wizard's inline quantity box, which also refuses absurd
    // quantities with a notice.
    OrderWizardLineStepper(OrderCreationDialogState &state, double quantity,
                           QWidget *parent = nullptr);

    void setQuantity(double quantity);
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    void minusClicked();
    void plusClicked();
    // A typed quantity above 0.0001.
    void quantityEntered(double quantity);
    // A typed quantity of 0.0001 or less.
    void removeRequested();

private:
    void build(QLineEdit *field);
    void submit();

    double m_quantity = 0.0;
    QToolButton *m_minus = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_plus = nullptr;
};

} // namespace korvane
