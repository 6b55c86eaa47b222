#pragma once

class QObject;
class QWidget;

namespace korvane {

class OrderCreationDialogState;

// The pieces the wizard's frame is assembled from, each built over the shared state. A piece
// that is not part of the build yet is an empty widget (or none), so the frame works without it.
struct OrderWizardParts
{
    static QWidget *customerStep(OrderCreationDialogState &state, QWidget *parent);
    static QWidget *productStep(OrderCreationDialogState &state, QWidget *parent);
    static QWidget *cartStep(OrderCreationDialogState &state, QWidget *parent);
    static QWidget *paymentStep(OrderCreationDialogState &state, QWidget *parent);
    static QWidget *actionBar(OrderCreationDialogState &state, QWidget *parent);
    // The keyboard-wedge scans of the product step, owned by `parent`; none when absent.
    static QObject *scanInput(OrderCreationDialogState &state, QWidget *parent);
};

} // namespace korvane
