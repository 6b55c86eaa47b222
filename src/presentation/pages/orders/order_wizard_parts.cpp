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
#include "presentation/pages/orders/order_wizard_product_step.h"

QWidget *korvane::OrderWizardParts::productStep(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardProductStep(state, parent);
}

// Cart step.
#include "presentation/pages/orders/order_wizard_cart_step.h"

QWidget *korvane::OrderWizardParts::cartStep(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardCartStep(state, parent);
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
#include "presentation/pages/orders/order_wizard_scan_input.h"

QObject *korvane::OrderWizardParts::scanInput(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardScanInput(state, parent);
}
