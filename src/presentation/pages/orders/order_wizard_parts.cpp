#include "presentation/pages/orders/order_wizard_parts.h"

#include <QWidget>

namespace korvane {

namespace {

QWidget *orderWizardEmptyPart(QWidget *parent, const char *name)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

} // namespace korvane

// Customer step.
#include "presentation/pages/orders/order_wizard_customer_step.h"

QWidget *korvane::OrderWizardParts::customerStep(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardCustomerStep(state, parent);
}

// Product step.

QWidget *korvane::OrderWizardParts::productStep(OrderCreationDialogState &, QWidget *parent)
{
    return orderWizardEmptyPart(parent, "orderWizardProductStep");
}

// Cart step.

QWidget *korvane::OrderWizardParts::cartStep(OrderCreationDialogState &, QWidget *parent)
{
    return orderWizardEmptyPart(parent, "orderWizardCartStep");
}

// Payment step.

QWidget *korvane::OrderWizardParts::paymentStep(OrderCreationDialogState &, QWidget *parent)
{
    return orderWizardEmptyPart(parent, "orderWizardPaymentStep");
}

// Action bar.

QWidget *korvane::OrderWizardParts::actionBar(OrderCreationDialogState &, QWidget *parent)
{
    return orderWizardEmptyPart(parent, "orderWizardActionBar");
}

// Scan input.

QObject *korvane::OrderWizardParts::scanInput(OrderCreationDialogState &, QWidget *)
{
    return nullptr;
}
