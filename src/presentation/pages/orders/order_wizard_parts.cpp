/*
 * Creates the concrete pieces of the wizard and returns them as plain QWidget or QObject pointers,
 * so a caller needs none of their headers. The customer, cart and payment steps keep a reference
 * to the state passed in, which therefore has to outlive them.
 */
#include "presentation/pages/orders/order_wizard_parts.h"

#include <QWidget>

// Customer step.
#include "presentation/pages/orders/order_wizard_customer_step.h"

// The step passes the parent on to QWidget, so Qt deletes it with the parent; with a null parent
// the caller owns it.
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
#include "presentation/pages/orders/order_wizard_payment_step.h"

QWidget *korvane::OrderWizardParts::paymentStep(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardPaymentStep(state, parent);
}

// Action bar.
#include "presentation/pages/orders/order_wizard_action_bar.h"

QWidget *korvane::OrderWizardParts::actionBar(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardActionBar(state, parent);
}

// Scan input.
#include "presentation/pages/orders/order_wizard_scan_input.h"

QObject *korvane::OrderWizardParts::scanInput(OrderCreationDialogState &state, QWidget *parent)
{
    return new OrderWizardScanInput(state, parent);
}
