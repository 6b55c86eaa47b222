/*
 * Builds a minus, field and plus row that turns presses and typed text into signals and never
 * changes the cart itself. One constructor uses a plain line edit, read by submit() when focus
 * leaves it; the other uses the inline quantity field, which reports its values by its own
 * signals. In both, the text is rewritten from m_quantity right after the signal, so an owner that
 * accepts a quantity has to call setQuantity() while handling it for the new value to show.
 */
#include "presentation/pages/orders/order_wizard_line_stepper.h"

#include "domain/utils/decimal_input.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_quantity_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

namespace korvane {

namespace {

QToolButton *stepperButton(const QString &sign, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(sign);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
            "QToolButton { background: #DCFCE7; color: #15803D; border: none; border-radius: 8px;"
            " font-size: 18px; font-weight: 700; }"
            "QToolButton:pressed { background: #BBF7D0; }"));
    return button;
}

// Focus gained selects the whole text; focus lost hands the text over.
class StepperFocusWatch : public QObject
{
public:
    // Made a child of the field, so the filter lives exactly as long as the field it watches and
    // nobody has to keep the pointer.
    StepperFocusWatch(QLineEdit *field, std::function<void()> onLeave)
        : QObject(field)
        , m_onLeave(std::move(onLeave))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = static_cast<QLineEdit *>(watched);
        // Deferred to the next event loop turn, because the mouse press that brings focus would
        // place the cursor afterwards and undo the selection.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        else if (event->type() == QEvent::FocusOut)
            m_onLeave();
        return false;
    }

private:
    std::function<void()> m_onLeave;
};

} // namespace

OrderWizardLineStepper::OrderWizardLineStepper(double quantity, QWidget *parent)
    : QWidget(parent)
    , m_quantity(quantity)
{
    auto *field = new QLineEdit(OrderCreationDialogState::_formatQuantity(quantity), this);
    build(field);
    // textEdited fires for user input only, so the setText() below does not call this handler
    // again.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = DecimalInput::leadingQuantity(text);
        if (kept != text)
            m_field->setText(kept);
    });
    // Return only drops the focus; the focus loss then runs submit(), so both ways of finishing
    // share one path and report once.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_field->clearFocus(); });
    new StepperFocusWatch(m_field, [this] { submit(); });
}

OrderWizardLineStepper::OrderWizardLineStepper(OrderCreationDialogState &state, double quantity,
                                               QWidget *parent)
    : QWidget(parent)
    , m_quantity(quantity)
{
    auto *field = new OrderWizardQuantityField(state, this);
    field->setValue(quantity);
    build(field);
    connect(field, &OrderWizardQuantityField::quantityChanged, this, [this, field](double typed) {
        // Typing the current quantity again emits nothing, yet the text is still rewritten, which
        // restores the usual format.
        if (typed != m_quantity)
            Q_EMIT quantityEntered(typed);
        // What the cart made of it comes back through setQuantity.
        field->setText(OrderCreationDialogState::_formatQuantity(m_quantity));
    });
    connect(field, &OrderWizardQuantityField::removeRequested, this,
            &OrderWizardLineStepper::removeRequested);
}

void OrderWizardLineStepper::build(QLineEdit *field)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_minus = stepperButton(QStringLiteral("−"), QStringLiteral("Azalt"), this);
    m_field = field;
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMinimumWidth(44);
    m_field->setFixedHeight(30);
    m_field->setStyleSheet(QStringLiteral(
            "QLineEdit { background: white; border: 1px solid #BBF7D0; border-radius: 8px;"
            " font-weight: 700; color: #0F172A; padding: 0px 2px; min-height: 0px; }"));
    m_plus = stepperButton(QStringLiteral("+"), QStringLiteral("Artır"), this);
    row->addWidget(m_minus);
    row->addWidget(m_field, 1);
    row->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, &OrderWizardLineStepper::minusClicked);
    connect(m_plus, &QToolButton::clicked, this, &OrderWizardLineStepper::plusClicked);
}

void OrderWizardLineStepper::setQuantity(double quantity)
{
    if (quantity == m_quantity)
        return;
    // Stored even when the focused field keeps its text, since submit() compares with this value
    // and falls back to it.
    m_quantity = quantity;
    if (auto *inline_ = qobject_cast<OrderWizardQuantityField *>(m_field)) {
        inline_->setValue(quantity);
        return;
    }
    // While the user types, the text is theirs.
    if (!m_field->hasFocus())
        m_field->setText(OrderCreationDialogState::_formatQuantity(quantity));
}

void OrderWizardLineStepper::submit()
{
    const std::optional<double> typed = DecimalInput::read(m_field->text());
    // Text that cannot be read as a number is dropped and the last known quantity returns.
    if (!typed) {
        m_field->setText(OrderCreationDialogState::_formatQuantity(m_quantity));
        return;
    }
    // With a current quantity of 1, typing 2 emits quantityEntered(2), typing 1 emits nothing, and
    // typing 0 asks for removal.
    if (*typed > 0.0001) {
        if (*typed != m_quantity)
            Q_EMIT quantityEntered(*typed);
        m_field->setText(OrderCreationDialogState::_formatQuantity(m_quantity));
    } else {
        Q_EMIT removeRequested();
    }
}

} // namespace korvane
